// --help and --version: what each prints, that only they end the start, and that the usage names the options of the
// manual page and nothing it lacks.
#include "inicio/ajuda.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "../../comum/caminhos.hpp"
#include "atualizacao/atualizacao.hpp"

namespace qel {
namespace {

TEST(Ajuda, WhatTheCommandLineAsksToPrint) {
    struct Caso {
        const char* nome;
        std::vector<std::string> argumentos;
        std::optional<std::string> resposta;
    };
    const Caso casos[] = {
        {"no argument", {"qel"}, std::nullopt},
        {"a normal start", {"qel", "--segundo-plano", "https://a.example/"}, std::nullopt},
        {"help", {"qel", "--help"}, ajuda_texto()},
        {"version", {"qel", "--version"}, versao_texto()},
        {"among files", {"/usr/bin/qel", "a.docx", "--version"}, versao_texto()},
        {"the first one wins", {"qel", "--version", "--help"}, versao_texto()},
        {"the program's own name is not an option", {"--help"}, std::nullopt},
        {"a look-alike", {"qel", "-help", "--versao", "--help=x"}, std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(resposta_da_linha(c.argumentos), c.resposta);
    }
}

TEST(Ajuda, TheVersionIsTheBuildsOne) {
    const std::string versao(atualizacao::versao_do_app());
    EXPECT_TRUE(std::regex_match(versao, std::regex(R"(\d+\.\d+\.\d+)"))) << versao;
    EXPECT_EQ(versao_texto(), "qel " + versao + "\n");
}

// The long options a text names, as written there ("\-\-help" in the manual's source).
std::set<std::string> opcoes_em(std::string texto) {
    texto = std::regex_replace(texto, std::regex(R"(\\-)"), "-");
    std::set<std::string> r;
    const std::regex opcao(R"((^|[^-\w])(--[a-z][a-z-]*[a-z]))");
    for (std::sregex_iterator it(texto.begin(), texto.end(), opcao), fim; it != fim; ++it) r.insert((*it)[2]);
    return r;
}

TEST(Ajuda, TheUsageAndTheManualPageNameTheSameOptions) {
    std::ifstream f(testes::fonte() + "/pacote/qel.1");
    ASSERT_TRUE(f) << "pacote/qel.1";
    std::stringstream manual;
    manual << f.rdbuf();
    const auto do_manual = opcoes_em(manual.str());
    EXPECT_EQ(opcoes_em(ajuda_texto()), do_manual);
    EXPECT_TRUE(do_manual.count(std::string(kOpcaoAjuda)) && do_manual.count(std::string(kOpcaoVersao)))
        << "the manual page names --help and --version";
}

}  // namespace
}  // namespace qel
