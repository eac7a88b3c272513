// A save killed with SIGKILL, on the real file system: in the middle of writing, nothing of it is beside the file;
// killed at any moment, the file is whole (old or new) and what the kill could leave (the instant the new file has a
// name before its rename) goes at the next save into the folder, of any file, and at the next start, through the
// notes the save keeps in the profile; leftovers of earlier runs go too, but never a live save's file nor a name of
// another form.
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

TEST(OfficeGravarQueda, TheNextSaveRemovesDeadSavesFilesOfTheFolderButNoLiveOneNorOtherNames) {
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
    // A dead save of another file of the folder goes too; names of no save's form stay.
    std::ofstream(p / "outra.docx.0123456789ab.qel-salvando") << "meio arquivo de outro";
    const std::vector<std::string> alheios = {"carta.docx.0123456789AB.qel-salvando", "carta.docx.0123.qel-salvando",
                                              "carta.docx.qel-salvando", ".0123456789ab.qel-salvando", "carta (original).docx"};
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

// regression: a kill between naming the new file and its rename left "<name>.<12 hex>.qel-salvando" beside the
// file, and only a later save of that same file removed it.
TEST(OfficeGravarQueda, KilledRightBeforeTheRenameTheLeftoverGoesAtTheNextSaveIntoTheFolderOrTheNextStart) {
    testes::PastaTemporaria pasta("qel-office-queda");
    const auto p = pasta.caminho() / "docs";
    const auto q = pasta.caminho() / "outros";
    const auto notas = pasta.caminho() / "perfil" / "office-salvando";
    std::filesystem::create_directories(p);
    std::filesystem::create_directories(q);
    ::setenv("QEL_OFFICE_NOTAS", notas.c_str(), 1);
    const auto sobras = [&] {
        std::set<std::string> r;
        for (const auto& d : {p, q})
            for (const auto& n : nomes_na_pasta(d))
                if (n.ends_with(".qel-salvando")) r.insert(n);
        return r;
    };
    const auto matar_no_nome = [&](const std::filesystem::path& arquivo) {
        auto g = iniciar_gravador(arquivo, 'n', "nomeado");
        ASSERT_GT(g.pid, 0);
        ASSERT_EQ(linha_do_gravador(g.saida), "nomeado");
        matar(g);
    };
    std::ofstream(p / "carta.docx") << "velho";
    std::ofstream(p / "planilha.xlsx") << "outra";
    std::ofstream(q / "slides.pptx") << "mais uma";
    office_notas_definir(notas);

    // The next save into the folder, of another file.
    ASSERT_NO_FATAL_FAILURE(matar_no_nome(p / "carta.docx"));
    ASSERT_EQ(sobras().size(), 1u) << "the kill at that step leaves the named file";
    EXPECT_EQ(conteudo_na_queda(p / "carta.docx"), "velho");
    std::mutex trava;
    ASSERT_TRUE(office_gravar_arquivo(p / "planilha.xlsx", "nova", trava).has_value());
    EXPECT_TRUE(sobras().empty()) << *sobras().begin();

    // The next start, with no save into those folders since.
    ASSERT_NO_FATAL_FAILURE(matar_no_nome(p / "carta.docx"));
    ASSERT_NO_FATAL_FAILURE(matar_no_nome(q / "slides.pptx"));
    ASSERT_EQ(sobras().size(), 2u);
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(notas), std::filesystem::directory_iterator()), 2);
    office_sobras_anotadas_limpar();
    EXPECT_TRUE(sobras().empty());
    EXPECT_TRUE(std::filesystem::is_empty(notas)) << "the notes go with their files";
    EXPECT_EQ(nomes_na_pasta(p), (std::set<std::string>{"carta.docx", "planilha.xlsx"}));
    EXPECT_EQ(nomes_na_pasta(q), (std::set<std::string>{"slides.pptx"}));
    EXPECT_EQ(conteudo_na_queda(q / "slides.pptx"), "mais uma");

    // A save that ends well leaves no note; a note that names no temporary file of ours removes nothing.
    ASSERT_TRUE(office_gravar_arquivo(p / "carta.docx", "novo", trava).has_value());
    EXPECT_TRUE(std::filesystem::is_empty(notas));
    std::ofstream(notas / "0123456789ab") << (p / "carta.docx").string();
    std::ofstream(notas / "ffffffffffff") << "carta.docx.ffffffffffff.qel-salvando";  // not absolute
    office_sobras_anotadas_limpar();
    EXPECT_EQ(conteudo_na_queda(p / "carta.docx"), "novo");
    EXPECT_TRUE(std::filesystem::is_empty(notas));
    office_notas_definir(std::nullopt);
    ::unsetenv("QEL_OFFICE_NOTAS");
}

}  // namespace
}  // namespace qel::office
