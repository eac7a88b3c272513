// The page-message parser: every kind, the strict number fields and the boundaries between kinds.
#include "abas/analisar.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::abas::MensagemAba;
using qel::abas::mensagem_analisar;
using TipoMensagem = MensagemAba::Tipo;

// Feeds page messages to mensagem_analisar and compares the kind and fields it returns with what
// each table row expects. One row holds the input message and the expected result, so covering a
// new form of message takes a new row and no new code. A second test uses a message with a NUL
// inside, built with an explicit length. The tests share no state, and each call to the parser
// stands alone.
struct Caso {
    const char* nome;
    std::string mensagem;
    TipoMensagem tipo;
    std::string evento;
    std::string texto;
    // Rows that leave out the last three fields still check them: the parser must return false, 0
    // and 0 for a kind that does not use them, as with "qel-clique".
    bool desce = false;
    std::int64_t y = 0;
    std::uint32_t numero = 0;
};

// A bad number ends differently by kind. In a scroll message it costs only the number:
// "qel-rolagem:desce:3.5" stays a rolagem with its whole text and desce true, and y is 0. In a 3d
// message the number is required, so "qel-3d:-1:u" and 4294967296, one above the 32-bit maximum,
// turn the whole message into nenhuma. The 3d-fotos kind takes just the texts "0" and "1", which
// is why "01" is refused although its value would fit.
TEST(MensagemAnalisar, EveryKindAndItsFields) {
    const Caso casos[] = {
        // valid
        {"alvos", "qel-alvos:s1:[]", TipoMensagem::dados, "aba-alvos", "s1:[]"},
        {"trad", "qel-trad:s:[[1,\"a\",0]]", TipoMensagem::dados, "aba-trad", "s:[[1,\"a\",0]]"},
        {"texto", "qel-texto:{\"titulo\":\"t\"}", TipoMensagem::dados, "aba-texto", "{\"titulo\":\"t\"}"},
        {"lingua", "qel-lingua:s:{}", TipoMensagem::dados, "aba-lingua", "s:{}"},
        {"clique", "qel-clique", TipoMensagem::fase, "aba-clique", ""},
        {"pintou", "qel-pintou", TipoMensagem::pintou, "aba-pronta", "pintou"},
        {"rascunho", "qel-rascunho:1", TipoMensagem::fase, "aba-rascunho", "1"},
        {"chamada", "qel-chamada:0", TipoMensagem::fase, "aba-chamada", "0"},
        {"rolagem desce -5", "qel-rolagem:desce:-5", TipoMensagem::rolagem, "aba-rolou", "desce:-5", true, -5},
        {"rolagem sobe +12", "qel-rolagem:sobe:+12", TipoMensagem::rolagem, "aba-rolou", "sobe:+12", false, 12},
        {"3d", "qel-3d:7:https://a.b/c.jpg", TipoMensagem::tres_d, "", "https://a.b/c.jpg", false, 0, 7},
        {"3d keeps later colons", "qel-3d:7:http://h:8080/x:y", TipoMensagem::tres_d, "", "http://h:8080/x:y", false, 0, 7},
        {"3d plus sign", "qel-3d:+3:u", TipoMensagem::tres_d, "", "u", false, 0, 3},
        {"3d max", "qel-3d:4294967295:u", TipoMensagem::tres_d, "", "u", false, 0, 4294967295u},
        {"office", "qel-office:{\"id\":1}", TipoMensagem::office, "", "{\"id\":1}"},
        {"3d fotos 1", "qel-3d-fotos:1", TipoMensagem::tres_d_fotos, "", "1", false, 0, 1},
        {"3d fotos 0", "qel-3d-fotos:0", TipoMensagem::tres_d_fotos, "", "0", false, 0, 0},
        // boundary: empty rests are events with empty text
        {"trad alone", "qel-trad:", TipoMensagem::dados, "aba-trad", ""},
        {"rascunho empty", "qel-rascunho:", TipoMensagem::fase, "aba-rascunho", ""},
        {"rolagem sobe abc", "qel-rolagem:sobe:abc", TipoMensagem::rolagem, "aba-rolou", "sobe:abc", false, 0},
        {"rolagem desce alone", "qel-rolagem:desce", TipoMensagem::rolagem, "aba-rolou", "desce", true, 0},
        {"rolagem fraction", "qel-rolagem:desce:3.5", TipoMensagem::rolagem, "aba-rolou", "desce:3.5", true, 0},
        {"rolagem third field", "qel-rolagem:desce:3:4", TipoMensagem::rolagem, "aba-rolou", "desce:3:4", true, 0},
        {"rolagem i64 max", "qel-rolagem:desce:9223372036854775807", TipoMensagem::rolagem, "aba-rolou", "desce:9223372036854775807", true,
         INT64_MAX},
        {"rolagem i64 min", "qel-rolagem:sobe:-9223372036854775808", TipoMensagem::rolagem, "aba-rolou", "sobe:-9223372036854775808", false,
         INT64_MIN},
        {"rolagem overflow", "qel-rolagem:desce:9223372036854775808", TipoMensagem::rolagem, "aba-rolou", "desce:9223372036854775808", true, 0},
        {"rolagem blank", "qel-rolagem:desce: 5", TipoMensagem::rolagem, "aba-rolou", "desce: 5", true, 0},
        // invalid: dropped or unknown
        {"clique with more", "qel-cliquex", TipoMensagem::nenhuma, "", ""},
        {"pintou with colon", "qel-pintou:", TipoMensagem::nenhuma, "", ""},
        {"teste", "qel-teste:abc", TipoMensagem::nenhuma, "", ""},
        {"no prefix", "alvos:x", TipoMensagem::nenhuma, "", ""},
        {"upper case", "QEL-TRAD:x", TipoMensagem::nenhuma, "", ""},
        {"empty", "", TipoMensagem::nenhuma, "", ""},
        {"3d letters", "qel-3d:x:u", TipoMensagem::nenhuma, "", ""},
        {"3d negative", "qel-3d:-1:u", TipoMensagem::nenhuma, "", ""},
        {"3d above u32", "qel-3d:4294967296:u", TipoMensagem::nenhuma, "", ""},
        {"3d no colon", "qel-3d:7", TipoMensagem::nenhuma, "", ""},
        {"3d empty number", "qel-3d::u", TipoMensagem::nenhuma, "", ""},
        {"3d plus alone", "qel-3d:+:u", TipoMensagem::nenhuma, "", ""},
        {"3d fotos 2", "qel-3d-fotos:2", TipoMensagem::nenhuma, "", ""},
        {"3d fotos empty", "qel-3d-fotos:", TipoMensagem::nenhuma, "", ""},
        {"3d fotos 01", "qel-3d-fotos:01", TipoMensagem::nenhuma, "", ""},
        {"3d fotos no colon", "qel-3d-fotos", TipoMensagem::nenhuma, "", ""},
    };
    // One loop serves the accepted and the refused rows, and a failed EXPECT does not stop it, so
    // a single run shows every row that broke.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto m = mensagem_analisar(c.mensagem);
        EXPECT_EQ(m.tipo, c.tipo);
        // For a refused message the kind is the whole answer; the test sets no rule for what the
        // other fields hold then.
        if (c.tipo == TipoMensagem::nenhuma) continue;
        EXPECT_EQ(m.evento, c.evento);
        EXPECT_EQ(m.texto, c.texto);
        EXPECT_EQ(m.desce, c.desce);
        EXPECT_EQ(m.y, c.y);
        EXPECT_EQ(m.numero, c.numero);
    }
}

// The count 13 is the 10 characters of "qel-texto:" plus 'a', NUL and 'b'. Without it the string
// constructor would stop at the NUL and the parser would get a message ending in 'a'.
TEST(MensagemAnalisar, NulInTheMiddleIsPartOfTheText) {
    // The platform cuts at the first NUL before the parser; a NUL that reaches it is plain payload.
    const std::string m("qel-texto:a\0b", 13);
    // The expected view needs its length 3 for the same reason: built from the bare literal it
    // would be "a", and a parser that cut the text at the NUL would pass.
    EXPECT_EQ(mensagem_analisar(m).texto, std::string_view("a\0b", 3));
}

}  // namespace
