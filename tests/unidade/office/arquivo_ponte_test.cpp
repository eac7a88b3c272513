// Saving a registered file through a temporary one: what two saves at once, a failed save, the file's mode and
// owner, and a kept original leave on disk; and opening a file to be read, up to the bound.
#include "office/arquivo_ponte.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

#include "base/sha256.hpp"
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

mode_t modo_de(const std::filesystem::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The process's umask for one test: the application's own (077) masks what open() is asked for.
class Umask {
public:
    explicit Umask(mode_t m) : m_antes(::umask(m)) {}
    ~Umask() { ::umask(m_antes); }

private:
    mode_t m_antes;
};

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
        std::latch largada(2);
        std::expected<std::optional<std::string>, std::string> r_doc, r_planilha;
        std::thread a([&] {
            largada.arrive_and_wait();
            r_doc = office_gravar_arquivo(doc, bytes_doc, trava_doc);
        });
        std::thread b([&] {
            largada.arrive_and_wait();
            r_planilha = office_gravar_arquivo(planilha, bytes_planilha, trava_planilha);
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
    const auto r = office_gravar_arquivo(ocupado, "novo", trava);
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
    const auto r = office_gravar_arquivo(arquivo, "novo", trava, true);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(conteudo_salvo(arquivo), "novo");
    ASSERT_TRUE(r->has_value());
    EXPECT_LE((*r)->size(), static_cast<std::size_t>(NAME_MAX));
    EXPECT_EQ(conteudo_salvo(pasta.caminho() / **r), "velho");
    EXPECT_TRUE(temporarios(pasta.caminho()).empty());
}

// Regression: every save turned a 0644 file into 0600, as the temporary file was made with the old mode and the
// process's umask (077) masked it.
TEST(OfficeGravarArquivo, TheFileKeepsItsModeWhateverTheUmask) {
    testes::PastaTemporaria pasta("qel-office-gravar");
    const Umask umask(077);
    const mode_t modos[] = {0644, 0600, 0664, 0640, 0444, 0755};
    for (const mode_t modo : modos) {
        SCOPED_TRACE(modo);
        const auto arquivo = pasta.caminho() / "planilha.xlsx";
        std::filesystem::remove(arquivo);
        std::ofstream(arquivo) << "velho";
        ASSERT_EQ(::chmod(arquivo.c_str(), modo), 0);
        std::mutex trava;
        const auto r = office_gravar_arquivo(arquivo, "novo", trava, true);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(conteudo_salvo(arquivo), "novo");
        EXPECT_EQ(modo_de(arquivo), modo);
        // The kept original is the old file itself, with its mode.
        EXPECT_EQ(modo_de(pasta.caminho() / r->value()), modo);
        std::filesystem::remove(pasta.caminho() / r->value());
    }
}

// The owner stays where this user may set it: the group, when it is one of the user's other groups.
TEST(OfficeGravarArquivo, TheFileKeepsItsGroup) {
    gid_t grupos[256];
    const int n = ::getgroups(256, grupos);
    gid_t outro = static_cast<gid_t>(-1);
    for (int i = 0; i < n; ++i)
        if (grupos[i] != ::getegid()) outro = grupos[i];
    if (outro == static_cast<gid_t>(-1)) GTEST_SKIP() << "o usuário dos testes não tem outro grupo";
    testes::PastaTemporaria pasta("qel-office-gravar");
    const auto arquivo = pasta.caminho() / "carta.docx";
    std::ofstream(arquivo) << "velho";
    ASSERT_EQ(::chown(arquivo.c_str(), static_cast<uid_t>(-1), outro), 0);
    std::mutex trava;
    ASSERT_TRUE(office_gravar_arquivo(arquivo, "novo", trava).has_value());
    struct stat st{};
    ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, outro);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(OfficeGravarArquivo, TheOriginalIsKeptBesideUnderANewNumberEachTime) {
    testes::PastaTemporaria pasta("qel-office-gravar");
    const auto arquivo = pasta.caminho() / "relatorio.docx";
    std::ofstream(arquivo) << "v0";
    // A copy the person made earlier under the first name is never written over.
    std::ofstream(pasta.caminho() / "relatorio (original).docx") << "de antes";
    std::mutex trava;
    struct Caso {
        const char* bytes;
        bool guardar;
        std::optional<std::string> original;
    };
    const Caso casos[] = {
        {"v1", true, "relatorio (original 2).docx"},
        {"v2", false, std::nullopt},
        {"v3", true, "relatorio (original 3).docx"},
    };
    std::string antes = "v0";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.bytes);
        const auto r = office_gravar_arquivo(arquivo, c.bytes, trava, c.guardar);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(*r, c.original);
        EXPECT_EQ(conteudo_salvo(arquivo), c.bytes);
        if (c.original) EXPECT_EQ(conteudo_salvo(pasta.caminho() / *c.original), antes);
        antes = c.bytes;
    }
    EXPECT_EQ(conteudo_salvo(pasta.caminho() / "relatorio (original).docx"), "de antes");
    EXPECT_EQ(conteudo_salvo(pasta.caminho() / "relatorio (original 2).docx"), "v0");
    EXPECT_TRUE(temporarios(pasta.caminho()).empty());
}

TEST(OfficeGravarArquivo, WhenTheOriginalCannotBeKeptNothingIsReplaced) {
    testes::PastaTemporaria pasta("qel-office-gravar");
    const auto arquivo = pasta.caminho() / "carta.docx";
    std::ofstream(arquivo) << "velho";
    // Every name a kept copy may take is taken.
    for (int i = 1; i <= 999; ++i) std::ofstream(pasta.caminho() / office_nome_do_original(arquivo, i)) << i;
    std::mutex trava;
    const auto r = office_gravar_arquivo(arquivo, "novo", trava, true);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "não consegui guardar o original ao lado (já há cópias demais do original na pasta), e por isso não "
                         "salvei por cima dele");
    EXPECT_EQ(conteudo_salvo(arquivo), "velho");
    EXPECT_EQ(conteudo_salvo(pasta.caminho() / "carta (original).docx"), "1");
    EXPECT_TRUE(temporarios(pasta.caminho()).empty());
}

TEST(OfficeGravarArquivo, NamesOfTheKeptOriginal) {
    // 301 bytes: a cut at 239 bytes would fall inside a "ç".
    std::string longo = "x";
    for (int i = 0; i < 50; ++i) longo += "ação";
    struct Caso {
        std::string nome;
        int tentativa;
        std::string esperado;
    };
    const Caso casos[] = {
        {"relatorio.docx", 1, "relatorio (original).docx"},
        {"relatorio.docx", 2, "relatorio (original 2).docx"},
        {"a.b.PPTX", 12, "a.b (original 12).PPTX"},
        // boundary: cut between two characters so that the mark and the extension fit.
        {longo + ".xlsx", 1, longo.substr(0, 238) + " (original).xlsx"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto nome = office_nome_do_original(std::filesystem::path("/pasta") / c.nome, c.tentativa);
        EXPECT_EQ(nome, c.esperado);
        EXPECT_LE(nome.size(), static_cast<std::size_t>(NAME_MAX));
    }
}

TEST(OfficeGravarArquivo, ASaveTakesExactlyTheAnnouncedBytes) {
    testes::PastaTemporaria pasta("qel-office-gravar");
    const auto arquivo = pasta.caminho() / "carta.docx";
    std::ofstream(arquivo) << "velho";
    std::mutex trava;
    {
        auto g = GravacaoOffice::comecar(arquivo, 4, base::sha256_hex("novo"));
        ASSERT_TRUE(g.has_value()) << g.error();
        ASSERT_TRUE((*g)->escrever("no").has_value());
        EXPECT_EQ((*g)->escrever("vos").error(), "chegaram mais bytes do que o anunciado");
        EXPECT_EQ((*g)->concluir(false, trava).error(), "o arquivo chegou incompleto (2 de 4 bytes)");
        // The new content has no name beside the file while the save goes on.
        EXPECT_TRUE(temporarios(pasta.caminho()).empty());
    }
    // Dropped unfinished: nothing of it stays, the file is as it was.
    EXPECT_TRUE(temporarios(pasta.caminho()).empty());
    EXPECT_EQ(conteudo_salvo(arquivo), "velho");
    const auto acima = GravacaoOffice::comecar(arquivo, kTamanhoMaximoOffice + 1, base::sha256_hex(""));
    ASSERT_FALSE(acima.has_value());
    EXPECT_EQ(acima.error(), "o arquivo ficou com 257 MB, e a Qel salva arquivos de até 256 MB no arquivo original");
    EXPECT_TRUE(temporarios(pasta.caminho()).empty());
}

TEST(OfficeAbrirParaLer, UpToTheBoundAndOnlyRegularFiles) {
    testes::PastaTemporaria pasta("qel-office-ler");
    // Sparse files: the size is what counts, not what they hold.
    const auto no_limite = pasta.caminho() / "no limite.pptx";
    const auto acima = pasta.caminho() / "acima.pptx";
    std::ofstream(no_limite).close();
    std::ofstream(acima).close();
    std::filesystem::resize_file(no_limite, kTamanhoMaximoOffice);
    std::filesystem::resize_file(acima, kTamanhoMaximoOffice + 1);
    std::filesystem::create_directory(pasta.caminho() / "pasta.docx");
    const auto r = office_abrir_para_ler(no_limite);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->tamanho, kTamanhoMaximoOffice);
    EXPECT_EQ(r->nome, "no limite.pptx");
    EXPECT_EQ(office_abrir_para_ler(acima).error(), "o arquivo tem 257 MB, e o escritório da Qel abre arquivos de até 256 MB");
    EXPECT_EQ(office_abrir_para_ler(pasta.caminho() / "pasta.docx").error(), "não é um arquivo comum");
    EXPECT_EQ(office_abrir_para_ler(pasta.caminho() / "sumiu.docx").error(), "o arquivo ou a pasta dele não existe mais");
}

}  // namespace
}  // namespace qel::office
