// Ranking a popular-domain list against a site name.
#include "abrir_site/sites_por_nome.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qel;
using abrir_site::sites_por_nome;

// A list of `n` entries: the given domains first, then filler that matches nothing.
ListaPopular lista(std::vector<std::string> primeiros, std::size_t n = 100) {
    std::string texto;
    for (const auto& d : primeiros) texto += d + "\r\n";
    for (std::size_t i = primeiros.size(); i < n; ++i) texto += "zz" + std::to_string(i) + "q.com\r\n";
    return ListaPopular(std::move(texto));
}

TEST(SitesPorNome, TwoWordsJoinAndAStrongResultDropsWeakCandidates) {
    const auto l = lista({"mercadolivre.com", "mercadolivre.com.br", "mercadolivreblog.com", "livre.org"});
    // 100 − 10·1/100 + 3 = 102.9 for the .br, 100 for the .com, 80 for the prefix match (dropped: strong).
    EXPECT_EQ(sites_por_nome(l.lista(), "Mercado Livre", 10), (std::vector<std::string>{"mercadolivre.com.br", "mercadolivre.com"}));
}

TEST(SitesPorNome, ScoresAndOrder) {
    struct Caso {
        const char* nome;
        std::vector<std::string> esperado;
    };
    const auto l = lista({"globo.com", "globoplay.com", "oglobo.com.br", "uol.com.br", "ge.globo", "ab.com", "www.folha.com"});
    const Caso casos[] = {
        {"globo", {"globo.com"}},                                   // 100: strong, the 80 and 60 go
        {"glob", {"globo.com", "globoplay.com", "oglobo.com.br"}},   // 80, 80, 60 (+3): no strong result
        {"a b", {}},                                                // every word shorter than 3 bytes
        {"jornal globo", {"globo.com"}},                             // 45: one word of the two equals a base name
        {"jornal uol", {}},                                          // ... but only a word of at least 4 bytes
        {"ge", {}},                                                  // base names under 3 bytes are never candidates
        {"ção", {}},                                                 // folded to "cao": no entry
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(sites_por_nome(l.lista(), c.nome, 10), c.esperado);
    }
}

TEST(SitesPorNome, AtMostTwoDomainsPerFirstLabelAndTheLimit) {
    const auto l = lista({"exemplo.com", "exemplo.com.br", "exemplo.net", "outro.com"});
    EXPECT_EQ(sites_por_nome(l.lista(), "exemplo", 10), (std::vector<std::string>{"exemplo.com.br", "exemplo.com"}));
    const auto m = lista({"casas.com", "casasbahia.com", "casasnovas.com", "casaseca.com"});
    // No candidate reaches 90: any score is kept, up to the limit.
    EXPECT_EQ(sites_por_nome(m.lista(), "casa", 2), (std::vector<std::string>{"casas.com", "casasbahia.com"}));
    EXPECT_EQ(sites_por_nome(m.lista(), "casa", 0), std::vector<std::string>{});
}

TEST(SitesPorNome, OneWordMatchNeedsTwoWordsAndFourBytes) {
    const auto l = lista({"folha.com", "bbc.com"});
    EXPECT_EQ(sites_por_nome(l.lista(), "jornal folha", 5), std::vector<std::string>{"folha.com"});
    EXPECT_EQ(sites_por_nome(l.lista(), "noticias bbc", 5), std::vector<std::string>{});  // "bbc" has 3 bytes
    EXPECT_EQ(sites_por_nome(l.lista(), "folhas", 5), std::vector<std::string>{});
}

TEST(SitesPorNome, AccentedLettersFoldToOneByteOthersSplitWords) {
    const auto l = lista({"sao.com", "muller.de"});
    EXPECT_EQ(sites_por_nome(l.lista(), "SÃO", 5), std::vector<std::string>{"sao.com"});
    EXPECT_EQ(sites_por_nome(l.lista(), "MÜL", 5), std::vector<std::string>{"muller.de"});  // "mül" folds to the 3-byte "mul"
    EXPECT_EQ(sites_por_nome(l.lista(), "mu\u0142ler", 5), std::vector<std::string>{});  // ł splits: "mu", "ler"
}

TEST(SitesPorNome, PositionPenaltyOrdersEqualMatches) {
    // Both score 80 before the penalty: the earlier entry loses less.
    const auto l = lista({"zzzz.com", "abcdx.com", "abcdy.com"}, 10);
    EXPECT_EQ(sites_por_nome(l.lista(), "abcd", 5), (std::vector<std::string>{"abcdx.com", "abcdy.com"}));
}

TEST(AbrirSitePorSom, FirstSoundingEntryAmongTheFirstThirtyThousand) {
    const auto l = lista({"gugl.net", "goo.gl", "google.com", "gugle.com"});
    EXPECT_EQ(abrir_site::abrir_site_por_som(l.lista(), "gugle"), "gugl.net");
    std::string texto;
    for (std::size_t i = 0; i < abrir_site::kPorSomMaximo; ++i) texto += "zz" + std::to_string(i) + "q.com\r\n";
    texto += "netflix.com\r\n";
    const ListaPopular longa(texto);
    EXPECT_EQ(abrir_site::abrir_site_por_som(longa.lista(), "netflics"), std::nullopt);
}

}  // namespace
