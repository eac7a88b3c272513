// Reading one attribute of a tag, and an image's type from its first bytes.
#include "atalhos/link.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qel::atalhos;

// Pins how atalhos_ler_link finds a name: a blank, a tab, a form feed or the start of the text
// must come before it, and "=" must follow directly. A longer name that ends the same way does not
// stop the search, so with xhref="/x" href=/y the answer is /y. None and an empty string are
// different answers: href="" and href= x both give an empty value, the second because an unquoted
// value ends at the first blank, while a missing closing quote gives none.
TEST(AtalhosLerLink, Attributes) {
    struct Caso {
        const char* tag;
        const char* nome;
        std::optional<std::string> valor;
    };
    const Caso casos[] = {
        {R"(<link rel="icon" href="/a.png">)", "href", "/a.png"},
        {R"(<LINK REL=ICON HREF=/A.PNG>)", "href", "/A.PNG"},              // any case, value as written
        {R"(<link rel=icon href=/x.ico>)", "rel", "icon"},                 // unquoted: up to a blank
        {R"(<link href=/x.ico>)", "href", "/x.ico"},                       // ... or ">"
        {R"(<link href=/x.ico)", "href", "/x.ico"},                        // ... or the end
        {R"(<link data-href="/no" href="/sim">)", "href", "/sim"},         // the tail of a longer name is skipped
        {R"(<link href ="/a">)", "href", std::nullopt},                    // blank before "="
        {R"(<link href="">)", "href", ""},                                 // empty, not none
        {R"(<link href= x>)", "href", ""},
        {R"(<link href='/um' )", "href", "/um"},
        {R"(<link href="/sem-fim>)", "href", std::nullopt},                // no closing quote
        {R"(<link href=)", "href", std::nullopt},                          // "=" with nothing after
        {R"(<link rel="icon">)", "href", std::nullopt},
        {"<link\thref=\"/tab\">", "href", "/tab"},
        {"<link\fhref=/ff>", "href", "/ff"},
        {R"(<link xhref="/x" href=/y>)", "href", "/y"},
        {R"(<link sizes="32x32" href="/s">)", "sizes", "32x32"},
        {R"(href="/no-inicio")", "href", "/no-inicio"},                    // at the very start
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(atalhos_ler_link(c.tag, c.nome), c.valor);
    }
}

TEST(IconeTipoMime, Signatures) {
    using namespace std::string_literals;
    // The bytes are std::string values written with the s suffix because several signatures hold
    // zero bytes. Built from a plain literal, the ico case would end at its first zero and be
    // tested as an empty text.
    struct Caso {
        const char* nome;
        std::string bytes;
        std::optional<std::string> tipo;
    };
    // The svg pair marks the edge of the search window: after 396 blanks the four bytes of "<svg"
    // end exactly at byte 400 and are found, after 400 blanks they start past it. The webp pair
    // does the same for length, as 12 bytes are refused and 13 accepted.
    const Caso casos[] = {
        {"png", "\x89PNG\r\n\x1a\n\0\0"s, "image/png"},
        {"png signature cut", "\x89PNG\r\n\x1a"s, std::nullopt},
        {"ico", "\0\0\1\0\1\0"s, "image/x-icon"},
        {"jpeg, 3 bytes", "\xFF\xD8\xFF"s, "image/jpeg"},
        {"jpeg", "\xFF\xD8\xFF\xE0rest"s, "image/jpeg"},
        {"gif", "GIF89a"s, "image/gif"},
        {"webp, 13 bytes", "RIFF\0\0\0\0WEBPV"s, "image/webp"},
        {"webp, bare 12-byte header", "RIFF\0\0\0\0WEBP"s, std::nullopt},
        {"riff but wave", "RIFF\0\0\0\0WAVEfmt "s, std::nullopt},
        {"svg after blanks, capitals", "  <SVG xmlns='http://www.w3.org/2000/svg'>"s, "image/svg+xml"},
        {"svg past 400 bytes", std::string(400, ' ') + "<svg>", std::nullopt},
        {"svg within 400 bytes", std::string(396, ' ') + "<svg>", "image/svg+xml"},
        {"html", "<html><body>oi</body></html>"s, std::nullopt},
        {"empty", ""s, std::nullopt},
        {"invalid utf-8 then svg", "\xC3\x28<svg/>"s, "image/svg+xml"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(icone_tipo_mime(c.bytes), c.tipo);
    }
}

}  // namespace
