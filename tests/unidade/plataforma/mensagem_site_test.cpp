// What a site's message must be to reach the application, whatever the back end: UTF-8 text of at most 256 KiB.
// The text is read a word at a time where it is ASCII, so the cases put each fault before, at and after the
// eight-byte boundaries.
#include "plataforma/falsa/falsa.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MensagemSite, SoTextoUtf8ChegaAoAplicativo) {
    plataforma::falsa::PlataformaFalsa plat;
    std::vector<std::string> chegaram;
    plat.webviews().ao_mensagem([&](const plataforma::MensagemSite& m) { chegaram.push_back(m.texto); });
    const std::string oito = "qel-trad";  // eight ASCII bytes: one word
    struct Caso {
        const char* nome;
        std::string texto;
        bool chega;
    };
    const Caso casos[] = {
        {"empty", "", true},
        {"ASCII shorter than a word", "qel", true},
        {"ASCII of whole words", oito + oito, true},
        {"two, three and four bytes", "qel-trad:ã€😀", true},
        {"a sequence across a word's end", "qel-tra\xC3\xA3" + oito, true},
        {"only non-ASCII", "ãããããããããã", true},
        {"the longest text", std::string(plataforma::kMensagemSiteMaxima, 'a'), true},
        {"one byte too long", std::string(plataforma::kMensagemSiteMaxima + 1, 'a'), false},  // boundary
        {"a stray continuation byte after a word", oito + "\x80", false},
        {"a stray byte in the first word", "qel\xFFtrad", false},
        {"a stray byte at the end of a word", "qel-tra\xFF" + oito, false},
        {"a sequence cut by ASCII", oito + "\xE2\x82" "a\xAC", false},
        {"a sequence cut at the end", oito + oito + "\xF0\x9F\x98", false},
        {"an overlong form", oito + "\xC0\xAF", false},
        {"a surrogate", oito + "\xED\xA0\x80", false},
        {"past the last code point", oito + "\xF4\x90\x80\x80", false},
        {"valid, then invalid far on", oito + "ã" + std::string(100, 'b') + "\xFE", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        chegaram.clear();
        plat.mensagem_de_site("site-1-0000", c.texto);
        EXPECT_EQ(chegaram.size(), c.chega ? 1u : 0u);
    }
}

}  // namespace
