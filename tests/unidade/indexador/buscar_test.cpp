// The local index's search: query words, every word required across title and keywords, and the filters
// (adult pages, repeated keys, repeated titles of one domain).
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/unidade/indexador/comum.hpp"

#include "fendra/src/schema/value.hpp"
#include "indexador/buscar.hpp"

#include <algorithm>
#include <set>

namespace qel::indexador {
namespace {

using testes::abrir_ou_falhar;
using testes::adicionar;
using testes::recarregar;

TEST(IndexadorBuscar, PalavrasDaConsulta) {
    struct Caso {
        const char* nome;
        const char* termo;
        std::vector<std::string> palavras;
    };
    // Words come out without accents, in lower case and in the order typed. Anything that is
    // neither letter nor digit separates them, so "15-Pro" gives "15" and "pro". Question and
    // definition words vanish, which can leave the list empty, but "não" must survive as "nao".
    const Caso casos[] = {
        {"question words", "O que é fotossíntese?", {"fotossintese"}},
        {"definition words", "Qual a definição de fotossíntese", {"fotossintese"}},
        {"não is a word once folded", "não", {"nao"}},
        {"punctuation only", "  ?!... -- ", {}},
        {"repeats kept, case folded", "Casa CASA", {"casa", "casa"}},
        {"other stop words", "significado de eh oq sao oque quem quais significa", {}},
        {"digits and letters", "iPhone 15-Pro", {"iphone", "15", "pro"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(indexador_palavras_consulta(c.termo), c.palavras);
    }
}

// The folder is declared before the index because members are initialised in that order and the
// opening needs the path. Destruction runs in reverse, so the fixture lets go of the index before
// the folder.
struct BuscaLocal : ::testing::Test {
    qel::testes::PastaTemporaria dados;
    std::shared_ptr<Indexador> i = abrir_ou_falhar(dados);

    std::vector<busca::ResultadoBusca> buscar(const std::string& termo, std::size_t limite = kLimiteBusca) {
        auto r = indexador_buscar_no_indice(*i, termo, limite);
        // A search error is recorded here without stopping the test; the caller then gets an empty
        // list, so its own expectations will usually fail as well.
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
        return r.value_or(std::vector<busca::ResultadoBusca>{});
    }
    // A set ignores ranking, so tests can name the expected hits without depending on scores. It
    // also hides repeated addresses, so tests about duplicates check the list's size first.
    static std::set<std::string> urls(const std::vector<busca::ResultadoBusca>& rs) {
        std::set<std::string> s;
        for (const auto& r : rs) s.insert(r.url);
        return s;
    }
};

TEST_F(BuscaLocal, FoldedWordsMatchAccentedPages) {
    adicionar(*i, dados, "https://bio.exemplo/foto", "Fotossíntese das plantas", "luz e clorofila", "bio.exemplo");
    adicionar(*i, dados, "https://musica.exemplo/nao", "Não me deixe", "canção", "musica.exemplo");
    // The reader keeps showing its earlier snapshot until it is reloaded, so each test reloads
    // after its last write and before its first search.
    recarregar(*i);
    const auto r = buscar("O que é fotossíntese?");
    ASSERT_EQ(r.size(), 1u);
    // Folding serves only the matching: the result carries title and summary with the accents they
    // were added with.
    EXPECT_EQ(r[0], (busca::ResultadoBusca{"https://bio.exemplo/foto", "Fotossíntese das plantas", "luz e clorofila", "bio.exemplo"}));
    EXPECT_EQ(urls(buscar("não")), std::set<std::string>{"https://musica.exemplo/nao"});
    EXPECT_EQ(urls(buscar("Qual a definição de FOTOSSINTESE")), std::set<std::string>{"https://bio.exemplo/foto"});
}

TEST_F(BuscaLocal, EveryWordRequiredInEitherField) {
    // "alfa" in the title and "omega" only in the keywords (from the text) of one page; the other has only alfa.
    adicionar(*i, dados, "https://a.exemplo/ambos", "Alfa", "omega omega omega", "a.exemplo");
    adicionar(*i, dados, "https://a.exemplo/um", "Alfa sozinho", "sol e mar", "a.exemplo");
    recarregar(*i);
    // Each word may match in either field, but none may be missing: the first page has "alfa" by
    // title and "omega" by keywords, while the second lacks "omega".
    EXPECT_EQ(urls(buscar("alfa omega")), std::set<std::string>{"https://a.exemplo/ambos"});
    EXPECT_EQ(urls(buscar("alfa")), (std::set<std::string>{"https://a.exemplo/ambos", "https://a.exemplo/um"}));
    // The summary (here without keywords: its words are too short) and the domain are not searched.
    EXPECT_TRUE(buscar("sol").empty());
    EXPECT_TRUE(buscar("exemplo").empty());
}

TEST_F(BuscaLocal, TermsWithoutContentGiveNothing) {
    adicionar(*i, dados, "https://a.exemplo/", "Que de para", "texto", "a.exemplo");
    recarregar(*i);
    // The page's title is made of the same stop words as one of the queries, so keeping them could
    // produce a hit. A query left without words must succeed with an empty list, neither failing
    // nor matching every page.
    for (const char* termo : {"", "   ", "?!", "o que é", "que de para", "porno alfa"}) {
        SCOPED_TRACE(termo);
        auto r = indexador_buscar_no_indice(*i, termo, kLimiteBusca);
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->empty());
    }
}

TEST_F(BuscaLocal, RepeatedTitlesOfOneDomainGoTheSameTitleElsewhereStays) {
    adicionar(*i, dados, "https://a.exemplo/1", "Receita de Bolo", "bolo", "a.exemplo");
    adicionar(*i, dados, "https://a.exemplo/2", "RECEITA DE BOLO", "bolo", "a.exemplo");
    adicionar(*i, dados, "https://b.exemplo/1", "Receita de Bolo", "bolo", "b.exemplo");
    adicionar(*i, dados, "https://a.exemplo/3", "", "bolo bolo", "a.exemplo");
    adicionar(*i, dados, "https://a.exemplo/4", "", "bolo bolo", "a.exemplo");
    recarregar(*i);
    const auto r = buscar("bolo");
    // Five pages give four hits. Pages 1 and 2 of a.exemplo differ only in the title's case, so
    // one goes; the same title on b.exemplo stays. Pages 3 and 4 have no title, and an empty title
    // must not count as a repeat.
    ASSERT_EQ(r.size(), 4u);
    std::size_t de_a_com_titulo = 0;
    for (const auto& x : r) de_a_com_titulo += x.dominio == "a.exemplo" && !x.titulo.empty();
    // Which of the two titled pages survives is left open, since that depends on their ranking.
    EXPECT_EQ(de_a_com_titulo, 1u);
    EXPECT_TRUE(urls(r).contains("https://b.exemplo/1"));
    EXPECT_TRUE(urls(r).contains("https://a.exemplo/3"));
    EXPECT_TRUE(urls(r).contains("https://a.exemplo/4"));
}

TEST_F(BuscaLocal, StoredAdultHitsAndRepeatedKeysAreSkipped) {
    // Written past the add's own checks, as an older version could have stored them.
    {
        // The writer is shared state, so its lock is held from the first document until the
        // commit.
        std::lock_guard t(i->trava_escrita);
        auto por = [&](const char* url, const char* resumo) {
            fendra::Document d;
            d.add_text(i->campos.url, url);
            d.add_text(i->campos.titulo, "Carro");
            d.add_text(i->campos.palavras_chave, "");
            d.add_text(i->campos.resumo, resumo);
            d.add_text(i->campos.dominio, std::string(url).substr(8, 9));
            ASSERT_TRUE(i->escritor.add_document(std::move(d)).has_value());
        };
        por("https://c.exemplo/xxx", "limpo");
        por("https://d.exemplo/1", "um resumo porn");
        por("https://e.exemplo/z/", "primeiro");
        por("https://www.e.exemplo/z", "segundo");
        ASSERT_TRUE(i->escritor.commit().has_value());
    }
    recarregar(*i);
    const auto r = buscar("carro");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].url == "https://e.exemplo/z/" || r[0].url == "https://www.e.exemplo/z") << r[0].url;  // as stored
}

TEST_F(BuscaLocal, LimitCutsTheList) {
    // The pages share one domain, so each title carries its number; with equal titles the
    // repeated-title filter would leave a single page and the limit would go untested.
    for (int n = 0; n < 20; ++n)
        adicionar(*i, dados, "https://s" + std::to_string(n) + ".exemplo/", "Sapato " + std::to_string(n), "sapato", "s.exemplo");
    recarregar(*i);
    // The default limit, kLimiteBusca, is 12, below the 20 matching pages; a limit of 0 is valid
    // and gives an empty list.
    EXPECT_EQ(buscar("sapato").size(), 12u);
    EXPECT_EQ(buscar("sapato", 5).size(), 5u);
    EXPECT_TRUE(buscar("sapato", 0).empty());
}

}  // namespace
}  // namespace qel::indexador
