// The page text scan: tags dropped (blocks leaving a blank, other tags nothing), skipped elements, comments up to
// their "-->", white space collapsed before references are decoded.
#include <gtest/gtest.h>

#include <span>

#include "crawler/texto.hpp"

namespace qel::crawler {
namespace {

// The name goes into the failure trace; the other two are the scan's input and its exact output,
// blanks included.
struct CasoTexto {
    const char* nome;
    const char* html;
    const char* texto;  // the page text
};

// Shared by the tables below. The span only points at the caller's local array, which is enough
// because the loop ends before the caller returns.
void conferir_texto(std::span<const CasoTexto> casos) {
    for (const CasoTexto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(crawler_texto_visivel(c.html), c.texto);
    }
}

// The order of the steps decides several rows. References are decoded once and last: "&amp;lt;"
// turns into "&lt;" and not into "<", and two "&nbsp;" leave two blanks because the collapsing is
// already over. Skipped elements are not counted by depth, so the first "</svg>" ends the skip and
// the "y" after it is kept.
TEST(CrawlerTexto, Varredura) {
    const CasoTexto casos[] = {
        {"inline tags", "a <b>b</b> c", "a b c"},
        {"an inline tag inside a word", "<b>P</b>alavra e <a href=x>li</a>nk<span>s</span>", "Palavra e links"},
        {"upper-case script", "<SCRIPT>x</SCRIPT>y", "y"},
        {"> inside a script", "<script>if (a > b) {}</script>z", "z"},
        {"only the same closing tag ends a skip", "<style>x</script>y</style>z", "z"},
        {"self-closing svg skips to the end", "a<svg/>b c", "a"},
        {"nested opening of the skipped element", "<svg><svg>x</svg>y</svg>z", "yz"},
        {"closing tag with attributes and blanks", "<script>x</script >y<noscript a=1>n</noscript\n>w", "yw"},
        {"template", "<template>t</template>v", "v"},
        {"stray > outside a tag", "a > b", "a b"},
        {"white space collapsed and trimmed", "  a \n\t b  ", "a b"},
        {"references after collapsing", "x &amp;lt; y&nbsp;&nbsp;z", "x &lt; y  z"},
        {"unicode blank ends a tag name", "<script\u00a0type=x>s</script>t", "t"},
        {"tag name with slash and case", "<ScRiPt/>a</SCRIPT>b", "b"},
        {"unclosed tag", "a<b", "a"},
        {"accented text kept", "<p>Ação</p> é", "Ação é"},
        {"empty", "", ""},
    };
    conferir_texto(casos);
}

// Regression: text of adjacent blocks was glued into one word ("noticiassociedad"), which spoilt keywords and
// summaries.
TEST(CrawlerTexto, BlocosSeparamPalavras) {
    // In "<p>a</p><p>b</p>" both the closing and the opening tag leave a blank. The collapsing
    // makes one of them, and the trimming removes those at the ends, giving "a b".
    const CasoTexto casos[] = {
        {"paragraphs", "<p>a</p><p>b</p>", "a b"},
        {"a menu of blocks", "<div>noticias</div><div>sociedad</div><div>política</div>", "noticias sociedad política"},
        {"list items", "<ul><li>mundo</li><li>opinión</li></ul>", "mundo opinión"},
        {"table cells and rows", "<table><tr><td>a</td><th>b</th></tr><tr><td>c</td></tr></table>", "a b c"},
        {"line breaks", "a<br>b<BR/>c<br />d", "a b c d"},
        {"headings and sections", "<h1>Título</h1><section>texto</section><footer>fim</footer>", "Título texto fim"},
        {"an opening block inside a word", "um<div>dois", "um dois"},
        {"upper-case block names", "<P>a</P><DIV>b</DIV>", "a b"},
        {"blocks inside a skipped element change nothing", "x<script><div>y</div></script>z", "xz"},
        {"an unknown tag still joins", "a<qualquer>b</qualquer>c", "abc"},
    };
    conferir_texto(casos);
}

// Regression: a comment ended at its first ">", so the text of a conditional comment entered the page text.
TEST(CrawlerTexto, ComentariosTerminamEmSetaDupla) {
    // The short forms "<!-->" and "<!--->" are complete, empty comments; reading on for a later
    // "-->" would swallow the text behind them. Inside a script comments are not recognised, or
    // the "</script>" there would be missed.
    const CasoTexto casos[] = {
        {"conditional comment",
         "<!--[if lt IE 9]><p>This site is optimised for modern web browsers</p><![endif]-->Olá", "Olá"},
        {"a > inside", "a<!-- x > b -->c", "ac"},
        {"dashes inside", "a<!-- b -- c --->d", "ad"},
        {"empty comments", "a<!---->b<!-->c<!--->d", "abcd"},
        {"unterminated runs to the end", "a<!-- x > b", "a"},
        {"a doctype is a tag", "<!DOCTYPE html>a", "a"},
        {"a comment inside a script does not hide its end", "<script><!-- x </script>y", "y"},
        {"text right after", "<p>a</p><!-- nota -->b", "a b"},
    };
    conferir_texto(casos);
}

// Page bytes may be in any encoding, so the scan has to get past bytes that are not UTF-8.
TEST(CrawlerTexto, BytesMalFormadosSaoCopiados) {
    // 0xff can start no UTF-8 character, and 0xc3 announces a second byte that does not come.
    // Taking the ">" for that second byte would leave the tag open and lose the "x".
    const std::string html = std::string("a\xff") + "<b\xc3>x";
    EXPECT_EQ(crawler_texto_cru(html), "a\xff" "x");
}

}  // namespace
}  // namespace qel::crawler
