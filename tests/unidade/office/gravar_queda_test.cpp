// A save killed with SIGKILL, on the real file system: in the middle of writing, nothing of it is beside the file;
// killed at any moment, the file is whole (old or new) and what the kill could leave (the instant the new file has a
// name before its rename) goes at the next save of the file; leftovers of earlier runs go too, but never a live
// save's file nor another file's.
#include "office/arquivo_ponte.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "tests/comum/caminhos.hpp"
#include "tests/comum/pasta_temporaria.hpp"

namespace qel::office {
namespace {

constexpr std::size_t kTamanhoNaQueda = 4 * 1024 * 1024;

std::string conteudo_na_queda(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::set<std::string> nomes_na_pasta(const std::filesystem::path& pasta) {
    std::set<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(pasta)) r.insert(e.path().filename().string());
    return r;
}

struct GravadorMorto {
    pid_t pid = -1;
    int saida = -1;
};

GravadorMorto iniciar_gravador(const std::filesystem::path& arquivo, char letra, const char* modo) {
    int tubo[2];
    if (::pipe(tubo) != 0) return {};
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
    posix_spawn_file_actions_addclose(&acoes, tubo[0]);
    std::string programa = testes::caminho_do_ambiente("QEL_OFFICE_GRAVADOR");
    std::string caminho = arquivo.string(), tamanho = std::to_string(kTamanhoNaQueda), l(1, letra);
    char* argv[] = {programa.data(), caminho.data(), tamanho.data(), l.data(), const_cast<char*>(modo), nullptr};
    GravadorMorto g;
    if (posix_spawn(&g.pid, programa.c_str(), &acoes, nullptr, argv, environ) != 0) g.pid = -1;
    posix_spawn_file_actions_destroy(&acoes);
    ::close(tubo[1]);
    g.saida = tubo[0];
    return g;
}

std::string linha_do_gravador(int fd) {
    std::string r;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') r += c;
    return r;
}

void matar(GravadorMorto& g) {
    ::kill(g.pid, SIGKILL);
    int estado = 0;
    ::waitpid(g.pid, &estado, 0);
    ::close(g.saida);
}

// Regression: a save wrote "<name>.<12 hex>.qel-salvando" beside the file for its whole upload, and a kill left it
// there, a new one each time.
TEST(OfficeGravarQueda, KilledInTheMiddleOfASaveNothingIsLeftBesideTheFile) {
    testes::PastaTemporaria pasta("qel-office-queda");
    const auto carta = pasta.caminho() / "carta.docx";
    std::ofstream(carta) << "velho";
    for (int vez = 0; vez < 3; ++vez) {
        auto g = iniciar_gravador(carta, 'n', "metade");
        ASSERT_GT(g.pid, 0);
        ASSERT_EQ(linha_do_gravador(g.saida), "metade");
        matar(g);
        EXPECT_EQ(nomes_na_pasta(pasta.caminho()), std::set<std::string>{"carta.docx"}) << "vez " << vez;
        EXPECT_EQ(conteudo_na_queda(carta), "velho");
    }
}

TEST(OfficeGravarQueda, KilledAtAnyMomentTheFileIsWholeAndTheNextSaveLeavesNothing) {
    testes::PastaTemporaria pasta("qel-office-queda");
    const auto carta = pasta.caminho() / "carta.docx";
    std::ofstream(carta) << "velho";
    const std::string novo(kTamanhoNaQueda, 'n');
    std::mt19937 sorte(20260101);
    for (int vez = 0; vez < 12; ++vez) {
        auto g = iniciar_gravador(carta, 'n', "inteiro");
        ASSERT_GT(g.pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(sorte() % 40000));
        matar(g);
        const auto agora = conteudo_na_queda(carta);
        EXPECT_TRUE(agora == "velho" || agora == novo) << "vez " << vez << ": " << agora.size() << " bytes";
        std::mutex trava;
        ASSERT_TRUE(office_gravar_arquivo(carta, "velho", trava).has_value());
        EXPECT_EQ(nomes_na_pasta(pasta.caminho()), std::set<std::string>{"carta.docx"}) << "vez " << vez;
    }
}

TEST(OfficeGravarQueda, TheNextSaveRemovesDeadSavesFilesButNoLiveOneNorAnotherFiles) {
    testes::PastaTemporaria pasta("qel-office-queda");
    const auto p = pasta.caminho();
    std::ofstream(p / "carta.docx") << "velho";
    const std::vector<std::string> mortos = {"carta.docx.0123456789ab.qel-salvando", "carta.docx.ffffffffffff.qel-salvando"};
    for (const auto& m : mortos) std::ofstream(p / m) << "meio arquivo";
    // A live save (another process's, say) holds its file locked; other names are no save's of this file.
    const std::string vivo = "carta.docx.aaaaaaaaaaaa.qel-salvando";
    std::ofstream(p / vivo) << "em curso";
    const int fd = ::open((p / vivo).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const std::vector<std::string> alheios = {"outra.docx.0123456789ab.qel-salvando", "carta.docx.0123456789AB.qel-salvando",
                                              "carta.docx.0123.qel-salvando", "carta.docx.qel-salvando", "carta (original).docx"};
    for (const auto& a : alheios) std::ofstream(p / a) << "de outro";
    std::filesystem::create_directory(p / "carta.docx.bbbbbbbbbbbb.qel-salvando");

    std::mutex trava;
    ASSERT_TRUE(office_gravar_arquivo(p / "carta.docx", "novo", trava).has_value());
    EXPECT_EQ(conteudo_na_queda(p / "carta.docx"), "novo");
    std::set<std::string> esperados(alheios.begin(), alheios.end());
    esperados.insert({"carta.docx", vivo, "carta.docx.bbbbbbbbbbbb.qel-salvando"});
    EXPECT_EQ(nomes_na_pasta(p), esperados);
    ::close(fd);
}

}  // namespace
}  // namespace qel::office
