// The phonetic fold and the edit distance that spoken words are compared with.
#include "comandos/fonetica.hpp"

#include <gtest/gtest.h>

namespace {

using qel::comandos::comandos_fonetica;
using qel::comandos::comandos_similaridade;

TEST(ComandosFonetica, FoldsAsSpoken) {
    struct Caso {
        const char* palavra;
        const char* dobra;
    };
    const Caso casos[] = {
        {"youtube", "iautub"},   {"google", "gugl"},     {"whatsapp", "uatsap"}, {"three", "tri"},
        {"facebook", "facebuc"}, {"GOOGLE", "gugl"},     {"phone", "fon"},       {"quick", "cuic"},
        {"tea", "ti"},           {"show", "sau"},        {"thee", "ti"},          // "th" after "ee": order of the rules
        {"casa", "casa"},        {"cafe", "caf"},        {"ove", "ove"},          // a final e only from four bytes
        {"", ""},                {"aaabbb", "ab"},       {"Ééé", "é"},           // runs of one character, accents kept
        {"hhh", ""},             {"kk", "c"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.palavra);
        EXPECT_EQ(comandos_fonetica(c.palavra), c.dobra);
    }
}

TEST(ComandosSimilaridade, CountsEditsInCodePoints) {
    struct Caso {
        const char* a;
        const char* b;
        std::size_t distancia;
    };
    const Caso casos[] = {
        {"gugl", "gogl", 1}, {"", "", 0},          {"abc", "", 3},     {"", "ação", 4},  // code points, not bytes
        {"ação", "acao", 2}, {"kitten", "sitting", 3}, {"abc", "abc", 0}, {"ab", "ba", 2},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(comandos_similaridade(c.a, c.b), c.distancia);
        EXPECT_EQ(comandos_similaridade(c.b, c.a), c.distancia);
    }
}

}  // namespace
