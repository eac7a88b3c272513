// The page text scan: tags dropped with nothing in their place, skipped elements, comments, white space
// collapsed before references are decoded.
#include <gtest/gtest.h>

#include "crawler/texto.hpp"

namespace qel::crawler {
namespace {

TEST(CrawlerTexto, Varredura) {
    struct Caso {
        const char* nome;
        const char* html;
        const char* texto;
    };
    const Caso casos[] = {
        {"adjacent cells join", "<p>a</p><p>b</p>", "ab"},
        {"inline tags", "a <b>b</b> c", "a b c"},
        {"upper-case script", "<SCRIPT>x</SCRIPT>y", "y"},
        {"> inside a script", "<script>if (a > b) {}</script>z", "z"},
        {"only the same closing tag ends a skip", "<style>x</script>y</style>z", "z"},
        {"self-closing svg skips to the end", "a<svg/>b c", "a"},
        {"nested opening of the skipped element", "<svg><svg>x</svg>y</svg>z", "yz"},
        {"closing tag with attributes and blanks", "<script>x</script >y<noscript a=1>n</noscript\n>w", "yw"},
        {"template", "<template>t</template>v", "v"},
        {"comment", "a<!-- x > b", "a b"},
        {"stray > outside a tag", "a > b", "a b"},
        {"white space collapsed and trimmed", "  a \n\t b  ", "a b"},
        {"references after collapsing", "x &amp;lt; y&nbsp;&nbsp;z", "x &lt; y  z"},
        {"unicode blank ends a tag name", "<script\u00a0type=x>s</script>t", "t"},
        {"tag name with slash and case", "<ScRiPt/>a</SCRIPT>b", "b"},
        {"unclosed tag", "a<b", "a"},
        {"accented text kept", "<p>Ação</p> é", "Ação é"},
        {"empty", "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(crawler_texto_visivel(c.html), c.texto);
    }
}

TEST(CrawlerTexto, BytesMalFormadosSaoCopiados) {
    const std::string html = std::string("a\xff") + "<b\xc3>x";
    EXPECT_EQ(crawler_texto_cru(html), "a\xff" "x");
}

}  // namespace
}  // namespace qel::crawler
