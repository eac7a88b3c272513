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

// Each row is a whole argument vector with the program's name at index 0, which is why {"--help"}
// alone asks for nothing. An empty optional means there is nothing to print and the start goes on.
TEST(Ajuda, WhatTheCommandLineAsksToPrint) {
    struct Caso {
        const char* nome;
        std::vector<std::string> argumentos;
        std::optional<RespostaDaLinha> resposta;
    };
    const RespostaDaLinha ajuda{ajuda_texto(), 0};
    const RespostaDaLinha versao{versao_texto(), 0};
    // The message quotes the argument exactly as typed, so "--help=x" is reported with its "=x"
    // and not as "--help". Unknown options carry 2 beside the text, while help and version carry
    // 0.
    const auto desconhecida = [](const char* opcao) {
        return RespostaDaLinha{std::string("qel: opção desconhecida: ") + opcao + " (veja qel --help)\n", 2};
    };
    // The arguments count from left to right and the first one that calls for an answer decides:
    // in {"qel", "a.docx", "-x", "--help"} the unknown "-x" is reached before the help. File
    // names, a lone "-" and "--segundo-plano" are passed over, and "--" ends the search.
    const Caso casos[] = {
        {"no argument", {"qel"}, std::nullopt},
        {"a normal start", {"qel", "--segundo-plano", "https://a.example/"}, std::nullopt},
        {"help", {"qel", "--help"}, ajuda},
        {"the short help", {"qel", "-h"}, ajuda},
        {"version", {"qel", "--version"}, versao},
        {"among files", {"/usr/bin/qel", "a.docx", "--version"}, versao},
        {"the first one wins", {"qel", "--version", "--help"}, versao},
        {"the program's own name is not an option", {"--help"}, std::nullopt},
        // Before, each of these started Qel (or reached the running one) as if nothing had been typed.
        {"an unknown option", {"qel", "--bogus-option"}, desconhecida("--bogus-option")},
        {"a misspelt version", {"qel", "--versao"}, desconhecida("--versao")},
        {"a single dash word", {"qel", "-help"}, desconhecida("-help")},
        {"a value on a switch that takes none", {"qel", "--help=x"}, desconhecida("--help=x")},
        {"the first unknown one wins over a later help", {"qel", "a.docx", "-x", "--help"}, desconhecida("-x")},
        {"a lone dash is no option", {"qel", "-"}, std::nullopt},
        {"after --, a dash starts a file name", {"qel", "--", "-notas.docx", "--help"}, std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(resposta_da_linha(c.argumentos), c.resposta);
    }
}

TEST(Ajuda, TheOperandsAreWhatIsNotAnOption) {
    EXPECT_EQ(operandos_da_linha({"qel"}), std::vector<std::string>{});
    EXPECT_EQ(operandos_da_linha({"qel", "--segundo-plano", "a.docx", "https://a.example/"}),
              (std::vector<std::string>{"a.docx", "https://a.example/"}));
    // Only the first "--" is a separator and is dropped; the second one comes after it, so it is
    // kept as an operand like "-b.docx".
    EXPECT_EQ(operandos_da_linha({"qel", "-", "--", "-b.docx", "--"}), (std::vector<std::string>{"-", "-b.docx", "--"}));
}

TEST(Ajuda, TheVersionIsTheBuildsOne) {
    const std::string versao(atualizacao::versao_do_app());
    // regex_match has to cover the whole string, so "1.2.3" passes and "1.2.3-rc" would not.
    EXPECT_TRUE(std::regex_match(versao, std::regex(R"(\d+\.\d+\.\d+)"))) << versao;
    EXPECT_EQ(versao_texto(), "qel " + versao + "\n");
}

// The long options a text names, as written there ("\-\-help" in the manual's source).
std::set<std::string> opcoes_em(std::string texto) {
    // The escapes must go before the search, because "\-\-help" holds no two adjacent dashes for
    // the pattern to find.
    texto = std::regex_replace(texto, std::regex(R"(\\-)"), "-");
    std::set<std::string> r;
    // Group 1 demands the start of the text or a character that is neither a dash nor part of a
    // word, so "a--b" names no option. That character belongs to the match, hence only group 2 is
    // collected. The name must end in a letter and have at least two characters after the dashes.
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
    // Two empty sets would also compare equal above; this shows that the search really found
    // options in the manual.
    EXPECT_TRUE(do_manual.count(std::string(kOpcaoAjuda)) && do_manual.count(std::string(kOpcaoVersao)))
        << "the manual page names --help and --version";
}

}  // namespace
}  // namespace qel
