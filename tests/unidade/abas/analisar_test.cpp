// The page-message parser: every kind, the strict number fields and the boundaries between kinds.
#include "abas/analisar.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::abas::MensagemAba;
using qel::abas::mensagem_analisar;
using Tipo = MensagemAba::Tipo;

struct Caso {
    const char* nome;
    std::string mensagem;
    Tipo tipo;
    std::string evento;
    std::string texto;
    bool desce = false;
    std::int64_t y = 0;
    std::uint32_t numero = 0;
};

TEST(MensagemAnalisar, EveryKindAndItsFields) {
    const Caso casos[] = {
        // valid
        {"alvos", "qel-alvos:s1:[]", Tipo::dados, "aba-alvos", "s1:[]"},
        {"trad", "qel-trad:s:[[1,\"a\",0]]", Tipo::dados, "aba-trad", "s:[[1,\"a\",0]]"},
        {"texto", "qel-texto:{\"titulo\":\"t\"}", Tipo::dados, "aba-texto", "{\"titulo\":\"t\"}"},
        {"lingua", "qel-lingua:s:{}", Tipo::dados, "aba-lingua", "s:{}"},
        {"clique", "qel-clique", Tipo::fase, "aba-clique", ""},
        {"pintou", "qel-pintou", Tipo::pintou, "aba-pronta", "pintou"},
        {"rascunho", "qel-rascunho:1", Tipo::fase, "aba-rascunho", "1"},
        {"chamada", "qel-chamada:0", Tipo::fase, "aba-chamada", "0"},
        {"rolagem desce -5", "qel-rolagem:desce:-5", Tipo::rolagem, "aba-rolou", "desce:-5", true, -5},
        {"rolagem sobe +12", "qel-rolagem:sobe:+12", Tipo::rolagem, "aba-rolou", "sobe:+12", false, 12},
        {"3d", "qel-3d:7:https://a.b/c.jpg", Tipo::tres_d, "", "https://a.b/c.jpg", false, 0, 7},
        {"3d keeps later colons", "qel-3d:7:http://h:8080/x:y", Tipo::tres_d, "", "http://h:8080/x:y", false, 0, 7},
        {"3d plus sign", "qel-3d:+3:u", Tipo::tres_d, "", "u", false, 0, 3},
        {"3d max", "qel-3d:4294967295:u", Tipo::tres_d, "", "u", false, 0, 4294967295u},
        {"office", "qel-office:{\"id\":1}", Tipo::office, "", "{\"id\":1}"},
        // boundary: empty rests are events with empty text
        {"trad alone", "qel-trad:", Tipo::dados, "aba-trad", ""},
        {"rascunho empty", "qel-rascunho:", Tipo::fase, "aba-rascunho", ""},
        {"rolagem sobe abc", "qel-rolagem:sobe:abc", Tipo::rolagem, "aba-rolou", "sobe:abc", false, 0},
        {"rolagem desce alone", "qel-rolagem:desce", Tipo::rolagem, "aba-rolou", "desce", true, 0},
        {"rolagem fraction", "qel-rolagem:desce:3.5", Tipo::rolagem, "aba-rolou", "desce:3.5", true, 0},
        {"rolagem third field", "qel-rolagem:desce:3:4", Tipo::rolagem, "aba-rolou", "desce:3:4", true, 0},
        {"rolagem i64 max", "qel-rolagem:desce:9223372036854775807", Tipo::rolagem, "aba-rolou", "desce:9223372036854775807", true,
         INT64_MAX},
        {"rolagem i64 min", "qel-rolagem:sobe:-9223372036854775808", Tipo::rolagem, "aba-rolou", "sobe:-9223372036854775808", false,
         INT64_MIN},
        {"rolagem overflow", "qel-rolagem:desce:9223372036854775808", Tipo::rolagem, "aba-rolou", "desce:9223372036854775808", true, 0},
        {"rolagem blank", "qel-rolagem:desce: 5", Tipo::rolagem, "aba-rolou", "desce: 5", true, 0},
        // invalid: dropped or unknown
        {"clique with more", "qel-cliquex", Tipo::nenhuma, "", ""},
        {"pintou with colon", "qel-pintou:", Tipo::nenhuma, "", ""},
        {"teste", "qel-teste:abc", Tipo::nenhuma, "", ""},
        {"no prefix", "alvos:x", Tipo::nenhuma, "", ""},
        {"upper case", "QEL-TRAD:x", Tipo::nenhuma, "", ""},
        {"empty", "", Tipo::nenhuma, "", ""},
        {"3d letters", "qel-3d:x:u", Tipo::nenhuma, "", ""},
        {"3d negative", "qel-3d:-1:u", Tipo::nenhuma, "", ""},
        {"3d above u32", "qel-3d:4294967296:u", Tipo::nenhuma, "", ""},
        {"3d no colon", "qel-3d:7", Tipo::nenhuma, "", ""},
        {"3d empty number", "qel-3d::u", Tipo::nenhuma, "", ""},
        {"3d plus alone", "qel-3d:+:u", Tipo::nenhuma, "", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto m = mensagem_analisar(c.mensagem);
        EXPECT_EQ(m.tipo, c.tipo);
        if (c.tipo == Tipo::nenhuma) continue;
        EXPECT_EQ(m.evento, c.evento);
        EXPECT_EQ(m.texto, c.texto);
        EXPECT_EQ(m.desce, c.desce);
        EXPECT_EQ(m.y, c.y);
        EXPECT_EQ(m.numero, c.numero);
    }
}

TEST(MensagemAnalisar, NulInTheMiddleIsPartOfTheText) {
    // The platform cuts at the first NUL before the parser; a NUL that reaches it is plain payload.
    const std::string m("qel-texto:a\0b", 13);
    EXPECT_EQ(mensagem_analisar(m).texto, std::string_view("a\0b", 3));
}

}  // namespace
