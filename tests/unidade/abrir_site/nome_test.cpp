// Cleaning a spoken site name, sounding alike, the exact first label and the order of numbered answers.
#include "abrir_site/nome.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qel::abrir_site;

TEST(AbrirSiteLimparNome, SpokenPhrasesBecomeNames) {
    struct Caso {
        const char* falado;
        const char* limpo;
    };
    const Caso casos[] = {
        {"o Google", "google"},
        {"site do Google!", "google"},
        {"o site da Amazon", "amazon"},
        {"Mercado Livre", "mercadolivre"},
        {"para o mercado livre", "mercadolivre"},        // one word without spaces
        {"abre o google", "abreogoogle"},               // only leading prefixes go
        {"uol ponto com ponto br", "uol.com.br"},
        {"example dot org", "example.org"},
        {"https://www.Globo.com/", "globo.com"},
        {"http://g1.globo.com//", "g1.globo.com"},
        {"o ¿", ""},                                     // a prefix, then nothing a name may hold
        {"?!", ""},
        {"www.", "www"},                                 // the trailing dot goes first
        {"  \"Página do Zé\"  ", "ze"},                  // accents folded before the prefixes
        {"a o os as no na", "na"},                       // passes repeat until nothing changes
        {"the verge", "verge"},
        {"le monde.fr", "monde.fr"},
        {"pro twitter ponto com", "twitter.com"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.falado);
        EXPECT_EQ(abrir_site_limpar_nome(c.falado), c.limpo);
    }
}

TEST(AbrirSiteFonetica, SoundsAlike) {
    struct Caso {
        const char* a;
        const char* b;
        bool parecidos;
    };
    const Caso casos[] = {
        {"google", "gugou", false},        // gugl / gugau: two edits
        {"google", "gugle", true},         // equal folds
        {"tradutor", "tradutorr", true},   // runs collapse
        {"youtube", "iutube", true},       // one edit, five or more characters
        {"mapa", "mapo", false},           // four letters: only equal folds count
        {"taxi", "tacsi", true},           // x is spelled cs
        {"facebook", "feicebuk", false},
        {"netflix", "netflics", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(abrir_site_fonetica(c.a, c.b), c.parecidos);
    }
}

TEST(AbrirSiteRotuloExato, FirstCandidateWhoseFirstLabelIsTheName) {
    EXPECT_EQ(abrir_site_rotulo_exato({"globoesporte.com", "www.globo.com", "globo.com"}, "globo"), "www.globo.com");
    EXPECT_EQ(abrir_site_rotulo_exato({"www.www.uol.com.br"}, "uol"), "www.www.uol.com.br");
    EXPECT_EQ(abrir_site_rotulo_exato({"globoplay.com"}, "globo"), std::nullopt);
    EXPECT_EQ(abrir_site_rotulo_exato({"localhost"}, "localhost"), "localhost");
    EXPECT_EQ(abrir_site_rotulo_exato({}, "x"), std::nullopt);
}

TEST(AbrirSiteOrdenar, ByPositionThenAddressBytes) {
    std::vector<RespostaNumerada> r{{3, "c.tv"}, {0, "b.com"}, {1, "b.com.br"}, {0, "a.com"}, {1, "b.com"}};
    abrir_site_ordenar(r);
    EXPECT_EQ(r, (std::vector<RespostaNumerada>{{0, "a.com"}, {0, "b.com"}, {1, "b.com"}, {1, "b.com.br"}, {3, "c.tv"}}));
}

}  // namespace
