// The voice log: the line's form, the 1,000,000-byte rule and the file's mode.
#include "voz/voz.hpp"

#include "plataforma/falsa/falsa.hpp"
#include "tests/comum/pasta_temporaria.hpp"
#include "voz_teste.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qel::voz {
namespace {

namespace fs = std::filesystem;

// Writes through a real Voz into a temporary folder and reads voz.log back from disk. Making the
// state creates the voz folder; each log call then adds one stamped line, with the time passed in
// by the test. Members initialise in declaration order, so tmp and plat must stay above v.
struct VozLog : ::testing::Test {
    qel::testes::PastaTemporaria tmp{"qel-voz-log"};
    plataforma::falsa::PlataformaFalsa plat;
    std::shared_ptr<Voz> v = voz_novo(tmp.caminho(), plat.sistema());
    fs::path arquivo = tmp.caminho() / "voz" / "voz.log";
};

TEST_F(VozLog, TheStateMakesItsFolder) { EXPECT_TRUE(fs::is_directory(tmp.caminho() / "voz")); }

// Milliseconds are cut, not rounded, so 999 adds nothing, and times before 1970 become 0.
TEST_F(VozLog, LinesAreStampedInWholeSeconds) {
    v->log("tela: oi", 1'700'000'000'999);
    v->log("antes de 1970", -5'000);
    v->log("", 0);
    EXPECT_EQ(testes::ler_arquivo(arquivo), "[1700000000] tela: oi\n[0] antes de 1970\n[0] \n");
}

TEST_F(VozLog, CreatedReadableByItsOwnerAlone) {
    // The umask belongs to the whole process, so it's restored before any assertion can leave the
    // test.
    const mode_t antes = ::umask(0);  // even a permissive umask
    v->log("x", 0);
    ::umask(antes);
    struct stat st {};
    ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Size is checked before writing: a file of exactly 1,000,000 bytes is kept and grows to
// 1,000,009.
TEST_F(VozLog, RestartedOnlyOncePastAMillionBytes) {
    struct Caso {
        std::uintmax_t tamanho;
        bool mantido;
    };
    for (const Caso c : {Caso{999'999, true}, Caso{1'000'000, true}, Caso{1'000'001, false}}) {
        SCOPED_TRACE(c.tamanho);
        const std::string antigo(c.tamanho, 'a');
        testes::escrever_arquivo(arquivo, antigo);
        v->log("nova", 2'000);
        const std::string depois = testes::ler_arquivo(arquivo);
        EXPECT_EQ(depois, c.mantido ? antigo + "[2] nova\n" : std::string("[2] nova\n"));
    }
}

TEST_F(VozLog, AFolderThatCannotBeWrittenIsSkipped) {
    fs::remove_all(tmp.caminho() / "voz");
    testes::escrever_arquivo(tmp.caminho() / "voz", "um arquivo no lugar da pasta");
    v->log("perdida", 0);  // no crash, no exception
    EXPECT_EQ(testes::ler_arquivo(tmp.caminho() / "voz"), "um arquivo no lugar da pasta");
}

}  // namespace
}  // namespace qel::voz
