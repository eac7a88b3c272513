/*
 * Checks where a model service's key is read from: the process environment first, then the `.conf`
 * files in the user's `environment.d` folder. The fixture points XDG_CONFIG_HOME at a temporary
 * folder and unsets both key variables, so a test starts with no key and adds what it needs. One
 * test varies the variable against a fixed file, one varies the files with the variable unset, and
 * the last moves or removes the folder itself.
 */
#include "ia/chave.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "modelos_falsos.hpp"

namespace qel::ia {
namespace {

using testes::VariavelDeAmbiente;

struct ChaveIa : ::testing::Test {
    testes::ChavesDeTeste chaves;
    // Has to stay below `chaves`: members are initialised in order of declaration, and this path
    // is built from its temporary folder.
    std::filesystem::path pasta = chaves.config.caminho() / "environment.d";

    void SetUp() override { std::filesystem::create_directories(pasta); }
    void escrever(const std::string& nome, const std::string& conteudo) {
        std::ofstream(pasta / nome, std::ios::binary) << conteudo;
    }
};

TEST_F(ChaveIa, DoAmbienteDoProcesso) {
    // The file stays in place through all the cases, so `do-arquivo` in a result means the
    // variable was passed over.
    escrever("10-ia.conf", "GEMINI_API_KEY=do-arquivo\n");
    struct Caso {
        const char* nome;
        std::optional<std::string> variavel;
        std::optional<std::string> esperado;
    };
    const Caso casos[] = {
        {"valor simples", "abc123", "abc123"},
        {"aparado nas pontas", " \t abc123 \n", "abc123"},
        {"brancos no meio ficam", "abc 123", "abc 123"},
        {"só brancos vai ao arquivo", " \t ", "do-arquivo"},  // boundary
        {"vazio vai ao arquivo", "", "do-arquivo"},           // boundary
        {"não UTF-8 vai ao arquivo",
         "ab\xFF"
         "cd",
         "do-arquivo"},  // invalid
        {"ausente vai ao arquivo", std::nullopt, "do-arquivo"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        chaves.gemini.definir(c.variavel);
        EXPECT_EQ(ia_chave_ler(kChaveGemini), c.esperado);
    }
}

TEST_F(ChaveIa, DosArquivosDoUsuario) {
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> arquivos;
        std::optional<std::string> esperado;
    };
    // Files count in order of name, not of writing: 20-b.conf is written before 10-a.conf, yet `b`
    // is expected. A blank value that comes last wins too: `x` in a.conf followed by nothing in
    // b.conf gives no key, not `x`.
    const Caso casos[] = {
        {"sem arquivos", {}, std::nullopt},
        {"uma linha", {{"a.conf", "GROQ_API_KEY=gsk_1\n"}}, "gsk_1"},
        {"brancos em volta do nome e do valor", {{"a.conf", "  GROQ_API_KEY = gsk_1  \r\n"}}, "gsk_1"},
        {"aspas duplas", {{"a.conf", "GROQ_API_KEY=\"gsk 1\"\n"}}, "gsk 1"},
        {"aspas simples", {{"a.conf", "GROQ_API_KEY='gsk_1'"}}, "gsk_1"},
        {"aspas sem par ficam", {{"a.conf", "GROQ_API_KEY=\"gsk_1\n"}}, "\"gsk_1"},
        {"comentário não conta", {{"a.conf", "# GROQ_API_KEY=velha\nOUTRA=1\n"}}, std::nullopt},
        // A longer name that merely begins with the key's is another variable.
        {"nome mais longo", {{"a.conf", "GROQ_API_KEY_ANTIGA=velha\n"}}, std::nullopt},
        {"nome mais longo antes", {{"a.conf", "GROQ_API_KEY_ANTIGA=velha\nGROQ_API_KEY=nova\n"}}, "nova"},
        {"a última linha vale", {{"a.conf", "GROQ_API_KEY=1\nGROQ_API_KEY=2\n"}}, "2"},
        {"o último arquivo vale", {{"20-b.conf", "GROQ_API_KEY=b\n"}, {"10-a.conf", "GROQ_API_KEY=a\n"}}, "b"},
        {"só .conf", {{"a.conf.bak", "GROQ_API_KEY=b\n"}, {"chave", "GROQ_API_KEY=c\n"}}, std::nullopt},
        {"valor em branco", {{"a.conf", "GROQ_API_KEY=   \n"}}, std::nullopt},  // boundary
        {"em branco depois de um valor", {{"a.conf", "GROQ_API_KEY=x\n"}, {"b.conf", "GROQ_API_KEY=\n"}}, std::nullopt},
        {"valor não UTF-8", {{"a.conf", "GROQ_API_KEY=\xC3\n"}}, std::nullopt},  // invalid
        {"linha sem igual", {{"a.conf", "GROQ_API_KEY\n"}}, std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A file left from an earlier case would answer for a later one: 20-b.conf would give `b`
        // to the case after it, which expects no key.
        std::filesystem::remove_all(pasta);
        std::filesystem::create_directories(pasta);
        for (const auto& [nome, conteudo] : c.arquivos) escrever(nome, conteudo);
        EXPECT_EQ(ia_chave_ler(kChaveGroq), c.esperado);
        EXPECT_EQ(ia_ambiente_usuario_ler(pasta, kChaveGroq), c.esperado);
    }
}

TEST_F(ChaveIa, PastaDoAmbienteDoUsuario) {
    EXPECT_EQ(ia_pasta_ambiente_usuario(), pasta);
    {
        // Overrides the fixture's folder until the closing brace, where the destructors put it
        // back. A relative XDG_CONFIG_HOME is ignored, and `.config` under HOME is used.
        VariavelDeAmbiente sem_xdg("XDG_CONFIG_HOME", "relativo/nao");
        VariavelDeAmbiente casa("HOME", "/casa/ana");
        EXPECT_EQ(ia_pasta_ambiente_usuario(), std::filesystem::path("/casa/ana/.config/environment.d"));
    }
    {
        // With neither variable there is no folder to look in, and the key simply reads as absent.
        VariavelDeAmbiente sem_xdg("XDG_CONFIG_HOME", std::nullopt);
        VariavelDeAmbiente sem_casa("HOME", std::nullopt);
        EXPECT_EQ(ia_pasta_ambiente_usuario(), std::nullopt);
        EXPECT_EQ(ia_chave_ler(kChaveGroq), std::nullopt);
    }
    // A folder that does not exist reads as one without the key.
    EXPECT_EQ(ia_ambiente_usuario_ler(pasta / "nao-existe", kChaveGroq), std::nullopt);
}

}  // namespace
}  // namespace qel::ia
