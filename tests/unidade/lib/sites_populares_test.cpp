// The popular-domain list: parsing, normalisation and lookups on generated lists, and the form of the built-in one.
#include "lib/sites_populares.hpp"

#include "base/enderecos.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

using namespace qel;

// A stored text as the build writes it: the product first, then `n` generated domains, then the given lines.
std::string gerar(std::size_t n, std::initializer_list<std::string_view> extras = {}) {
    // The product holds position 0, so generated domain i sits at position i + 1 and the extra
    // lines start at n + 1. The expected positions in the tests below rest on this.
    std::string t = "qel.example\r\n";
    for (std::size_t i = 0; i < n; ++i) t += "dominio" + std::to_string(i) + ".com.br\r\n";
    for (auto e : extras) {
        t += e;
        t += "\r\n";
    }
    return t;
}

TEST(SitesPopulares, LookupsNormaliseTheHostTheWayEntriesAre) {
    // Three generated domains take positions 1 to 3, so the extra lines land on 4, 5 and 6.
    const ListaPopular lista(gerar(3, {"www.prefixo.org", "www.www.duplo.net", "semponto"}));
    struct Caso {
        std::string_view host;
        std::optional<std::size_t> posicao;
    };
    const Caso casos[] = {
        {"qel.example", 0},
        {"dominio0.com.br", 1},
        {"  WWW.www.Dominio2.COM.BR \t", 3},  // blanks, capitals and a doubled prefix
        {"prefixo.org", 4},
        {"www.prefixo.org", 4},
        {"duplo.net", 5},
        {"WWW.DUPLO.NET", 5},
        {"semponto", 6},
        {"https://dominio0.com.br", std::nullopt},  // a scheme, a port or a path is no domain of the list
        {"dominio0.com.br:443", std::nullopt},
        {"dominio0.com.br/", std::nullopt},
        {"outro.com", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"www.", std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.host));
        EXPECT_EQ(lista.posicao(c.host), c.posicao);
    }
}

TEST(SitesPopulares, EntriesLoseTheirPrefixAndNameTheirFirstLabel) {
    const ListaPopular lista(gerar(1, {"www.prefixo.org", "semponto"}));
    const auto& l = lista.lista();
    // Four entries: the product, one generated domain and the two extra lines, which are therefore
    // at indexes 2 and 3.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].dominio, "qel.example");
    EXPECT_EQ(l[0].nome, "qel");
    EXPECT_EQ(l[2].dominio, "prefixo.org");
    EXPECT_EQ(l[2].nome, "prefixo");
    EXPECT_EQ(l[3].dominio, "semponto");
    EXPECT_EQ(l[3].nome, "semponto");
}

TEST(SitesPopulares, BlankLinesAndLoneLineFeedsAreSkippedWithoutTakingAPosition) {
    const ListaPopular lista("a.com\r\n\r\n   \r\nwww.\nb.com\nc.com");
    const auto& l = lista.lista();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(lista.posicao("b.com"), 1u);
    EXPECT_EQ(lista.posicao("c.com"), 2u);  // the last line needs no line end
}

TEST(SitesPopulares, ALaterRepeatWouldTakeTheLaterPosition) {
    // Without its prefix the third line is a.com again. The lookup then answers 2 instead of 0,
    // yet the list still holds three entries, so positions keep matching the indexes of the list.
    const ListaPopular lista("a.com\r\nb.com\r\nwww.a.com\r\n");
    EXPECT_EQ(lista.posicao("a.com"), 2u);
    EXPECT_EQ(lista.lista().size(), 3u);
}

TEST(SitesPopulares, ConcurrentFirstUsesBuildOneList) {
    // Nothing is looked up before the threads start, so their eight calls compete to be the first
    // use.
    const ListaPopular lista(gerar(20000));
    std::vector<std::optional<std::size_t>> vistos(8);
    std::vector<std::thread> threads;
    // The vector already has its full size, so each thread writes its own element and needs no
    // lock; the elements are read only after every join.
    for (std::size_t i = 0; i < vistos.size(); ++i)
        threads.emplace_back([&, i] { vistos[i] = lista.posicao("dominio" + std::to_string(19990 + i) + ".com.br"); });
    for (auto& t : threads) t.join();
    // Domain 19990 + i is one place further on because of the product. An empty answer would also
    // fail, since an empty optional never equals a number.
    for (std::size_t i = 0; i < vistos.size(); ++i) EXPECT_EQ(vistos[i], 19991 + i);
    EXPECT_EQ(lista.lista().size(), 20001u);
}

TEST(SitesPopulares, TheProductSiteGoesFirstAndIsNotRepeated) {
    struct Caso {
        const char* nome;
        std::string_view ranking;
        std::string esperado;
    };
    // The ranking's own product line is dropped even when written with a prefix and capitals, and
    // the last line gains a CRLF if it lacked one.
    const Caso casos[] = {
        {"simples", "a.com\r\nb.com\r\n", "qel.example\r\na.com\r\nb.com\r\n"},
        {"produto no ranking", "a.com\r\nwww.QEL.example\r\nb.com\r\n", "qel.example\r\na.com\r\nb.com\r\n"},
        {"sem fim de linha", "a.com\r\nb.com", "qel.example\r\na.com\r\nb.com\r\n"},
        {"vazio", "", "qel.example\r\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(sites_populares_compor("qel.example", c.ranking), c.esperado);
    }
}

TEST(SitesPopulares, TheProductDomainComesFromItsAddressSetting) {
    base::Enderecos enderecos;
    enderecos.definir(base::Endereco::site_produto, "https://WWW.Produto.Example:8443/inicio");
    EXPECT_EQ(dominio_produto(enderecos), "www.produto.example");
    // A text that is no address gives the default, not the value set just before.
    enderecos.definir(base::Endereco::site_produto, "nao e endereco");
    EXPECT_EQ(dominio_produto(enderecos), "qel.com.br");  // the built-in default
}

// The built-in list: its form, not its size (the size is the package's business).
TEST(SitesPopulares, TheBuiltInTextHasTheStoredForm) {
    const std::string_view texto = sites_populares_texto();
    ASSERT_TRUE(texto.starts_with(dominio_produto(base::Enderecos()) + "\r\n"));
    ASSERT_TRUE(texto.ends_with("\r\n"));
    std::set<std::string> vistos;
    std::size_t linhas = 0;
    // Each step jumps past the two characters of the line end: for "a.com\r\n" at 0, the end is
    // found at 5 and the next line starts at 7.
    for (std::size_t i = 0; i < texto.size();) {
        const auto fim = texto.find("\r\n", i);
        ASSERT_NE(fim, std::string_view::npos);
        const auto linha = texto.substr(i, fim - i);
        SCOPED_TRACE(std::string(linha));
        ASSERT_FALSE(linha.empty());
        for (char c : linha) ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_');
        EXPECT_TRUE(vistos.insert(dominio_normalizar(linha)).second) << "repetido";
        i = fim + 2;
        ++linhas;
    }
    EXPECT_GT(linhas, 1u);
    // Equal counts mean the parser skipped no line of the stored text.
    EXPECT_EQ(sites_populares_lista().size(), linhas);
    EXPECT_EQ(posicao_site_popular(dominio_produto(base::Enderecos())), 0u);
    EXPECT_EQ(posicao_site_popular(sites_populares_lista()[1].dominio), 1u);
}

}  // namespace
