// Saving a registered file through a temporary one: what two saves at once and a failed save leave on disk.
#include "office/arquivo_ponte.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

#include "base/base64.hpp"
#include "tests/comum/pasta_temporaria.hpp"

namespace qel::office {
namespace {

std::string conteudo_salvo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Names in the folder that a save writes first, and leaves only when it could not finish.
std::vector<std::string> temporarios(const std::filesystem::path& pasta) {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(pasta))
        if (e.path().filename().string().find(kExtensaoSalvando) != std::string::npos) r.push_back(e.path().filename());
    return r;
}

// Regression: "relatorio.docx" and "relatorio.xlsx" were both written through "relatorio.qel-salvando", each save
// under its own file's lock, so two saves at once could swap or lose each other's bytes and still answer ok.
TEST(OfficeGravarArquivo, TwoFilesWithTheSameStemSavedAtOnceKeepEachItsOwnBytes) {
    testes::PastaTemporaria pasta("qel-office-gravar");
    const auto doc = pasta.caminho() / "relatorio.docx";
    const auto planilha = pasta.caminho() / "relatorio.xlsx";
    std::ofstream(doc) << "d";
    std::ofstream(planilha) << "p";
    std::mutex trava_doc, trava_planilha;  // what the registry hands out: one lock per file
    constexpr int kRodadas = 50;
    int erradas = 0;
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        // Big enough that the two writes overlap.
        const std::string bytes_doc = "DOC" + std::to_string(rodada) + std::string(16 * 1024, 'd');
        const std::string bytes_planilha = "XLS" + std::to_string(rodada) + std::string(16 * 1024, 'x');
        const std::string b64_doc = base::base64_codificar(bytes_doc), b64_planilha = base::base64_codificar(bytes_planilha);
        std::latch largada(2);
        std::expected<base::Json, std::string> r_doc, r_planilha;
        std::thread a([&] {
            largada.arrive_and_wait();
            r_doc = office_gravar_arquivo(doc, b64_doc, trava_doc);
        });
        std::thread b([&] {
            largada.arrive_and_wait();
            r_planilha = office_gravar_arquivo(planilha, b64_planilha, trava_planilha);
        });
        a.join();
        b.join();
        const bool certa = r_doc && r_planilha && conteudo_salvo(doc) == bytes_doc && conteudo_salvo(planilha) == bytes_planilha;
        if (!certa) ++erradas;
    }
    EXPECT_EQ(erradas, 0) << "of " << kRodadas << " rounds";
    EXPECT_TRUE(temporarios(pasta.caminho()).empty()) << ::testing::PrintToString(temporarios(pasta.caminho()));
}

TEST(OfficeGravarArquivo, AFailedSaveLeavesTheFileAndNoTemporaryBehind) {
    testes::PastaTemporaria pasta("qel-office-gravar");
    // A folder that is not empty under the file's name: the rename over it fails.
    const auto ocupado = pasta.caminho() / "carta.docx";
    std::filesystem::create_directories(ocupado / "dentro");
    std::mutex trava;
    const auto r = office_gravar_arquivo(ocupado, base::base64_codificar("novo"), trava);
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
    EXPECT_TRUE(std::filesystem::is_directory(ocupado / "dentro"));
    EXPECT_TRUE(temporarios(pasta.caminho()).empty()) << ::testing::PrintToString(temporarios(pasta.caminho()));
}

TEST(OfficeGravarArquivo, ALongNameStillSaves) {
    testes::PastaTemporaria pasta("qel-office-gravar");
    // 251 bytes, near the longest name a folder takes: no room to add anything to it for the temporary name,
    // which must then be cut between two characters.
    std::string nome;
    for (int i = 0; i < 41; ++i) nome += "ação";
    nome += ".docx";
    const auto arquivo = pasta.caminho() / nome;
    std::ofstream(arquivo) << "velho";
    ASSERT_TRUE(std::filesystem::exists(arquivo));
    std::mutex trava;
    const auto r = office_gravar_arquivo(arquivo, base::base64_codificar("novo"), trava);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(conteudo_salvo(arquivo), "novo");
    EXPECT_TRUE(temporarios(pasta.caminho()).empty());
}

}  // namespace
}  // namespace qel::office
