// Pages entering the local index: the page key, the keyword choice, the crawl position file and the add itself
// (replacement by key, refusals, the stored values).
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/unidade/indexador/comum.hpp"

#include "fendra/src/schema/term.hpp"

#include <fstream>

namespace qel::indexador {
namespace {

using testes::abrir_ou_falhar;
using testes::adicionar;
using testes::recarregar;

TEST(IndexadorChave, Normalizar) {
    struct Caso {
        const char* nome;
        const char* url;
        const char* chave;
    };
    const Caso casos[] = {
        {"already a key", "https://a.exemplo/x?p=1", "https://a.exemplo/x?p=1"},
        {"www, slash, utm before ordinary, fragment", "https://www.a.exemplo/x/?utm_source=f&p=1#topo", "https://a.exemplo/x?p=1"},
        {"only tracking parameters", "https://a.exemplo/x?utm_medium=e&gclid=1&fbclid=2", "https://a.exemplo/x"},
        {"ordinary, empty, upper-case FBCLID, empty name", "https://a.exemplo/?a=1&&FBCLID=xyz&=v", "https://a.exemplo?a=1&=v"},
        {"UTM_ name in capitals is tracking too", "https://a.exemplo/?UTM_Campaign=x&b", "https://a.exemplo?b"},
        {"name only parameter kept", "https://a.exemplo/?gclidx&p", "https://a.exemplo?gclidx&p"},
        {"scheme differs: http", "http://a.exemplo/", "http://a.exemplo"},
        {"scheme differs: https", "https://a.exemplo/", "https://a.exemplo"},
        {"WWW in capitals stays", "https://WWW.a.exemplo/", "https://WWW.a.exemplo"},
        {"only the first ://www. shortened", "https://www.a.exemplo/r?u=https://www.b", "https://a.exemplo/r?u=https://www.b"},
        {"every trailing slash goes", "https:///////", "https:"},
        {"fragment before ? cuts the query", "https://a.exemplo/#x?p=1", "https://a.exemplo"},
        {"empty query", "https://a.exemplo/x?", "https://a.exemplo/x"},
        {"case kept", "https://A.exemplo/X?P=Q", "https://A.exemplo/X?P=Q"},
        {"empty", "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(indexador_normalizar_url(c.url), c.chave);
    }
}

// Words are counted after lower-casing, so three spellings of Brasil make one word. A hyphen is
// taken out without splitting the word, and punctuation around a word is dropped. With the limit
// at 2, beta (3 uses) comes before alfa (2) and zeta (1) is cut.
TEST(IndexadorPalavrasChave, Escolha) {
    // One word in three cases, a hyphenated compound, then words of one to three letters.
    EXPECT_EQ(indexador_palavras_chave("Brasil BRASIL brasil guarda-chuva a de sol mar", 15),
              (std::vector<std::string>{"brasil", "guardachuva"}));
    // Stop words never count; "não" has three letters anyway.
    EXPECT_TRUE(indexador_palavras_chave("PARA Quando this não para quando", 15).empty());
    // Most frequent first; the limit cuts.
    EXPECT_EQ(indexador_palavras_chave("zeta alfa beta beta alfa beta", 2), (std::vector<std::string>{"beta", "alfa"}));
    // A limit of zero means no words, not an unlimited list.
    EXPECT_EQ(indexador_palavras_chave("zeta alfa beta beta alfa beta", 0), std::vector<std::string>{});
    // Letters of any script count as characters, after lower-casing.
    EXPECT_EQ(indexador_palavras_chave("ÁRVORE, árvore! (Ação)", 15), (std::vector<std::string>{"árvore", "ação"}));
    EXPECT_TRUE(indexador_palavras_chave("", 15).empty());
}

// Blanks around the number and one leading plus are accepted. Whatever does not read as a whole
// unsigned 64-bit number gives 0, the same as a missing file, so a caller cannot tell a damaged
// file from a crawl at its start.
TEST(IndexadorProgresso, Ler) {
    struct Caso {
        const char* nome;
        std::optional<std::string> conteudo;  // none: no file
        std::uint64_t valor;
    };
    const Caso casos[] = {
        {"line end", "42\n", 42},
        {"plus between blanks", "  +7  ", 7},
        {"minus", "-1", 0},
        {"digit then letter", "5a", 0},
        {"empty", "", 0},
        {"lone sign", "+", 0},
        {"two signs", "++3", 0},
        {"maximum", "18446744073709551615", 18446744073709551615ull},
        {"above the maximum", "18446744073709551616", 0},
        {"invalid UTF-8", std::string("1\xff"), 0},
        {"no file", std::nullopt, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new folder for each case, so that the case without a file does not find the one
        // written by the case before it.
        qel::testes::PastaTemporaria dados;
        // Binary mode keeps the bytes exactly as given. The stream is a temporary, closed at the
        // end of the statement, so the content is on file before it is read back.
        if (c.conteudo) std::ofstream(dados.caminho() / kArquivoProgresso, std::ios::binary) << *c.conteudo;
        EXPECT_EQ(indexador_progresso_ler(dados), c.valor);
    }
}

TEST(IndexadorProgresso, SalvarSoOsDigitos) {
    qel::testes::PastaTemporaria dados;
    // The old content is longer than the new one on purpose: a write that did not truncate the
    // file would leave "123499 antigo".
    std::ofstream(dados.caminho() / kArquivoProgresso) << "999999 antigo\n";
    indexador_progresso_salvar(dados, 1234);
    std::ifstream f(dados.caminho() / kArquivoProgresso, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string conteudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(conteudo, "1234");
    EXPECT_EQ(indexador_progresso_ler(dados), 1234u);
}

TEST(IndexadorProgresso, FalhaAoSalvarSoLoga) {
    qel::testes::PastaTemporaria dados;
    testes::LogCapturado log;
    // The folder does not exist, so the file cannot be created. The function returns nothing,
    // which leaves the log line as the only sign of the failure.
    indexador_progresso_salvar(dados.caminho() / "nao-existe", 5);
    EXPECT_TRUE(log.tem("[app_lib::indexador] [indexador] não consegui salvar o progresso do crawl: ")) << ::testing::PrintToString(log.linhas());
}

// The stored document of the only page with that key.
fendra::Document documento_da_chave(const Indexador& i, const std::string& chave) {
    // The lookup goes through the index's reader, so the tests call recarregar after adding pages
    // and before coming here.
    const fendra::Searcher s = i.leitor.searcher();
    std::optional<fendra::Document> achado;
    // A document's address is its segment plus its number inside that segment, so each segment has
    // to be walked on its own.
    for (std::uint32_t seg = 0; seg < s.segment_readers().size(); ++seg) {
        const auto& leitor = *s.segment_readers()[seg];
        leitor.for_each_alive([&](std::uint32_t doc) {
            auto d = s.doc(fendra::DocAddress{seg, doc});
            // If two live documents had the same key, the last one visited would be returned
            // without complaint. That a key stays unique is checked by the count in
            // MesmaChaveSubstitui.
            if (d && d->get_first(i.campos.url)->as_str() && *d->get_first(i.campos.url)->as_str() == chave) achado = std::move(*d);
        });
    }
    // A missing page fails the test here without stopping it; the caller goes on with an empty
    // document.
    EXPECT_TRUE(achado.has_value()) << chave;
    return achado.value_or(fendra::Document{});
}

std::string campo(const fendra::Document& d, fendra::Field f) {
    const auto* v = d.get_first(f);
    // The marker keeps a field that is absent or not text apart from one stored as an empty
    // string, which some tests expect.
    return v && v->as_str() ? *v->as_str() : "<nenhum>";
}

TEST(IndexadorAdicionar, ValoresGravados) {
    qel::testes::PastaTemporaria dados;
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    std::string texto;
    // n % 3 gives three distinct words with ten uses each. They tie in frequency, and the expected
    // keyword order is palavra0, palavra1, palavra2.
    for (int n = 0; n < 30; ++n) texto += "palavra" + std::to_string(n % 3) + " ";  // 270 characters
    // The two-byte letter goes at the front so that counting bytes and counting characters give
    // different cuts. Neither "ç" nor "fim" is long enough to be a keyword.
    texto = "ç " + texto + "fim";
    adicionar(*i, dados, "https://www.a.exemplo/pag/?utm_x=1#f", "Título Original", texto, "www.a.exemplo");
    recarregar(*i);
    const fendra::Document d = documento_da_chave(*i, "https://a.exemplo/pag");
    EXPECT_EQ(campo(d, i->campos.titulo), "Título Original");
    EXPECT_EQ(campo(d, i->campos.dominio), "www.a.exemplo");
    // 200 characters, not bytes ("ç" is two bytes), cut mid-word.
    EXPECT_EQ(campo(d, i->campos.resumo), texto.substr(0, 201));
    EXPECT_EQ(campo(d, i->campos.palavras_chave), "palavra0 palavra1 palavra2");
    // The four values above and the key; the full text is not among the stored values.
    EXPECT_EQ(d.len(), 5u);
}

TEST(IndexadorAdicionar, TextoCurtoInteiroEVazioSemPalavras) {
    qel::testes::PastaTemporaria dados;
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    // The longest word has three letters, so no keyword comes out. The summary keeps the blanks at
    // both ends.
    adicionar(*i, dados, "https://a.exemplo/", "", "  um sol ", "a.exemplo");
    recarregar(*i);
    const fendra::Document d = documento_da_chave(*i, "https://a.exemplo");
    EXPECT_EQ(campo(d, i->campos.resumo), "  um sol ");
    // The field is there and empty: an absent one would read "<nenhum>".
    EXPECT_EQ(campo(d, i->campos.palavras_chave), "");
    EXPECT_EQ(campo(d, i->campos.titulo), "");
}

TEST(IndexadorAdicionar, MesmaChaveSubstitui) {
    qel::testes::PastaTemporaria dados;
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    adicionar(*i, dados, "https://www.a.exemplo/x/", "Antes", "texto antigo", "a.exemplo");
    adicionar(*i, dados, "https://a.exemplo/x?utm_source=y", "Depois", "texto novo", "a.exemplo");
    recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 1u);
    EXPECT_EQ(campo(documento_da_chave(*i, "https://a.exemplo/x"), i->campos.titulo), "Depois");
    // The scheme is part of the key, so the same host and path over http make a second page.
    adicionar(*i, dados, "http://a.exemplo/x", "Outro esquema", "texto", "a.exemplo");
    recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 2u);
}

TEST(IndexadorAdicionar, Recusas) {
    qel::testes::PastaTemporaria dados;
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    struct Caso {
        const char* nome;
        const char *url, *titulo, *texto, *dominio;
        bool aceita;
    };
    const Caso casos[] = {
        {"adult address", "https://a.exemplo/porno", "T", "texto", "a.exemplo", false},
        {"adult title", "https://a.exemplo/1", "Pornografia", "texto", "a.exemplo", false},
        {"adult text", "https://a.exemplo/2", "T", "um texto porno aqui", "a.exemplo", false},
        {"the domain is not tested", "https://a.exemplo/3", "T", "texto", "porno.exemplo", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto r = indexador_adicionar_pagina(*i, dados, c.url, c.titulo, c.texto, c.dominio);
        // A refusal is not an error: the call succeeds and its value is false.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.aceita);
    }
    recarregar(*i);
    // Only the page with the adult word in its domain got in; the three refused ones left nothing
    // behind.
    EXPECT_EQ(indexador_contagem(*i), 1u);
}

TEST(IndexadorAdicionar, Teto) {
    qel::testes::PastaTemporaria dados;
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    // A cap below the folder's size refuses every page.
    i->teto.store(indexador_tamanho_em_disco(dados));
    // The cap equals the folder's current size, and that is already enough to refuse: a page is
    // taken only while the size is below the cap.
    auto r = indexador_adicionar_pagina(*i, dados, "https://a.exemplo/1", "T", "texto", "a.exemplo");
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(*r);
    // Just above it, one page is admitted (the cap is soft) and the next one is refused.
    i->teto.store(indexador_tamanho_em_disco(dados) + 1);
    adicionar(*i, dados, "https://a.exemplo/2", "T", "texto", "a.exemplo");
    // The page just added made the folder grow by at least the one byte that was left, so the cap
    // is now reached.
    r = indexador_adicionar_pagina(*i, dados, "https://a.exemplo/3", "T", "texto", "a.exemplo");
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(*r);
    // No cap: whatever the size.
    i->teto.store(0);
    adicionar(*i, dados, "https://a.exemplo/4", "T", "texto", "a.exemplo");
    recarregar(*i);
    // Pages 2 and 4; the refused 1 and 3 are not counted.
    EXPECT_EQ(indexador_contagem(*i), 2u);
}

}  // namespace
}  // namespace qel::indexador
