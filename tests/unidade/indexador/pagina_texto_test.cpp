// A crawled page turned into an index entry and a search result: the index text (description, title taken off
// the body), the host, the summary, and pages that give nothing.
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/unidade/indexador/comum.hpp"

#include "indexador/pagina_texto.hpp"

namespace qel::indexador {
namespace {

TEST(IndexadorPaginaTexto, TextoDoIndice) {
    // 42 characters. Each case that uses it expects it in front of the body and followed by one
    // space, even when the body itself gives nothing.
    const std::string desc40 = "Uma descrição com bem mais de vinte letras";
    struct Caso {
        const char* nome;
        std::string html;
        std::string titulo;
        // No value means that the page has no visible text at all; an empty string means that the
        // title was the only visible text, as in the scripts-only case.
        std::optional<std::string> texto;
    };
    const Caso casos[] = {
        {"title removed from the front", "<title>Preço &amp; cia</title><p>resto</p>", "Preço & cia", "resto"},
        {"description first", "<meta name=\"description\" content=\"" + desc40 + "\"><title>T</title>corpo", "T", desc40 + " corpo"},
        {"only scripts: the title is all the text", "<title>T</title><script>x</script><style>y</style><svg>z</svg>", "T", ""},
        {"only scripts with a description", "<meta property=\"og:description\" content=\"" + desc40 + "\"><title>T</title><script>x</script>", "T",
         desc40 + " "},
        {"title with a line break stays in the body", "<title>A\nB</title> texto", "A\nB", "A B texto"},
        {"blocks separate words", "<title>T</title><p>a</p><p>b</p>", "T", "a b"},
        {"inline tags join", "<title>T</title><p>a<b>b</b></p>", "T", "ab"},
        {"no visible text", "<script>x</script>  <style>y</style>", "", std::nullopt},
        {"blank after decoding", "&nbsp;", "", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(crawler_texto_indice(c.html, c.titulo), c.texto);
    }
}

TEST(IndexadorPaginaTexto, PaginaAdicionadaDaOResultado) {
    qel::testes::PastaTemporaria dados;
    auto i = testes::abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    std::string longo;
    // "palavra0 " to "palavra9 " take 9 characters each and "palavra10 " to "palavra29 " take 10,
    // so the text has 90 + 200 = 290, enough for the summary to be cut.
    for (int n = 0; n < 30; ++n) longo += "palavra" + std::to_string(n) + " ";
    const std::string html = "<html><head><title>Página Boa</title></head><body><p>" + longo + "</p></body></html>";
    // The result has two layers: the outer one holds an error or a value, and the value is itself
    // empty when the page gives no entry. That is why two assertions come before the fields are
    // read.
    const auto lida = crawler_pagina_texto(*i, dados, "https://www.site.exemplo/a/b?x=1", html);
    ASSERT_TRUE(lida.has_value()) << lida.error();
    const auto& r = *lida;
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->url, "https://www.site.exemplo/a/b?x=1");
    EXPECT_EQ(r->titulo, "Página Boa");
    EXPECT_EQ(r->dominio, "site.exemplo");
    // The text is plain ASCII, so 200 bytes are 200 characters. The cut falls right after
    // "palavra20 " (90 + 11 * 10), and the trailing blank is kept.
    EXPECT_EQ(r->resumo, longo.substr(0, 200));
    testes::recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 1u);
}

TEST(IndexadorPaginaTexto, PaginasQueNaoDaoNada) {
    qel::testes::PastaTemporaria dados;
    auto i = testes::abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    // value() opens the outer layer, so a failed call does not pass for a page that gave nothing;
    // what EXPECT_FALSE tests is the inner optional.
    EXPECT_FALSE(crawler_pagina_texto(*i, dados, "https://a.exemplo/", "").value());
    EXPECT_FALSE(crawler_pagina_texto(*i, dados, "https://a.exemplo/", "<script>só script</script>").value());
    EXPECT_FALSE(crawler_pagina_texto(*i, dados, "https://a.exemplo/porno", "<p>texto</p>").value());
    // The folder of a newly opened index already takes more than this cap, so a page that would
    // otherwise be good is refused.
    i->teto.store(1);
    EXPECT_FALSE(crawler_pagina_texto(*i, dados, "https://a.exemplo/cheio", "<p>texto</p>").value());
    testes::recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 0u);
}

}  // namespace
}  // namespace qel::indexador
