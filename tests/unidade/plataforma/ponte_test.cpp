// The command bridge's text form and the policy every back end applies to it, on the fake back end: what is a
// message, who may call, emit, listen or operate a window, and the exact answer and error texts a page gets.
#include "plataforma/falsa/falsa.hpp"
#include "plataforma/ponte.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using plataforma::MensagemPonte;
using plataforma::falsa::PlataformaFalsa;
using plataforma::falsa::Recebido;
using Tipo = MensagemPonte::Tipo;

// Each text goes through ponte_ler and is compared field by field, or by its error. What follows
// the last header line break is the body, kept byte for byte. A call or an event needs a name line
// ended by a break, an event to one window has the window's line before the name, and a window
// operation or a listen is a name with nothing after it.
TEST(PonteLer, EachFormAndEveryMalformedText) {
    struct Caso {
        const char* nome;
        std::string texto;
        std::optional<MensagemPonte> esperado;  // none: "mensagem inválida"
    };
    // A call that stops right after the break ending its name is valid and has an empty body;
    // without that break it is refused. In the row for one window, `main` lands in janela and
    // `qel-tema` in nome, while the type is still emitir.
    const Caso casos[] = {
        {"call", "invocar\nbusca_sugerir\n{\"q\":\"a\"}", MensagemPonte{Tipo::invocar, "busca_sugerir", {}, "{\"q\":\"a\"}"}},
        {"call body keeps its line breaks", "invocar\nx\n{\"a\":\n1}\n", MensagemPonte{Tipo::invocar, "x", {}, "{\"a\":\n1}\n"}},
        {"call with an empty body", "invocar\nx\n", MensagemPonte{Tipo::invocar, "x", {}, ""}},
        {"event", "emitir\nqel-tema\n\"escuro\"", MensagemPonte{Tipo::emitir, "qel-tema", {}, "\"escuro\""}},
        {"event to one window", "emitir_para\nmain\nqel-tema\nnull", MensagemPonte{Tipo::emitir, "qel-tema", "main", "null"}},
        {"window operation", "janela\nminimizar", MensagemPonte{Tipo::janela, "minimizar", {}, ""}},
        {"listen", "ouvir\nqel-tema", MensagemPonte{Tipo::ouvir, "qel-tema", {}, ""}},
        {"empty", "", std::nullopt},
        {"kind alone", "invocar", std::nullopt},
        {"call without a body line", "invocar\nx", std::nullopt},
        {"event to a window without a name line", "emitir_para\nmain\nqel-tema", std::nullopt},
        {"unknown kind", "apagar\nx\n{}", std::nullopt},
        {"kind is case-sensitive", "INVOCAR\nx\n{}", std::nullopt},
        {"window operation with a second line", "janela\nminimizar\nfechar", std::nullopt},
        {"listen with a second line", "ouvir\na\nb", std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = plataforma::ponte_ler(c.texto);
        if (!c.esperado) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), "mensagem inválida");
            // An error holds no message, so the field checks below must not be reached.
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->tipo, c.esperado->tipo);
        EXPECT_EQ(r->nome, c.esperado->nome);
        EXPECT_EQ(r->janela, c.esperado->janela);
        EXPECT_EQ(r->corpo, c.esperado->corpo);
    }
}

// The first letter tells how to read the rest: j for JSON passed on unchanged, e for an error
// text, b for bytes in Base64. An empty text or no bytes leaves the letter alone.
TEST(PonteResposta, OneLetterThenTheTextOrTheBytesInBase64) {
    EXPECT_EQ(plataforma::ponte_resposta_json(R"({"a":[1,2]})"), R"(j{"a":[1,2]})");
    EXPECT_EQ(plataforma::ponte_resposta_erro("comando `x` não encontrado"), "ecomando `x` não encontrado");
    EXPECT_EQ(plataforma::ponte_resposta_erro(""), "e");
    // The length is given because the first byte is zero and a plain literal would end there. The
    // 24 bits of 00 FF 01 split into 0, 15, 60 and 1, which Base64 writes as AP8B.
    EXPECT_EQ(plataforma::ponte_resposta_bytes(std::string("\x00\xff\x01", 3)), "bAP8B");
    EXPECT_EQ(plataforma::ponte_resposta_bytes(""), "b");
}

// One window holds two webviews, an internal page and a site, so a test can send the same text
// from either side and compare the answers.
struct Ponte : ::testing::Test {
    PlataformaFalsa plat;
    std::vector<std::string> chamadas;  // "<command> <origin> <interna> <body>"
    void SetUp() override {
        ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 900, 620, true, false}));
        plataforma::OpcoesWebview interna;
        interna.url = "qel://app/index.html";
        interna.interna = true;
        ASSERT_TRUE(plat.webviews().criar("main", "main", interna));
        plataforma::OpcoesWebview site;
        site.url = "https://exemplo.com/";
        ASSERT_TRUE(plat.webviews().criar("site-1-aaaa", "main", site));
        // The call is noted before it is judged, so commands nobody knows show up in chamadas too.
        // Returning false leaves the answer to the bridge, which gives the not found error; eco
        // answers with its own body.
        plat.app().definir_despachante([this](plataforma::Chamada& c) {
            chamadas.push_back(c.nome + " " + c.origem + " " + (c.interna ? "interna" : "site") + " " + c.corpo);
            if (c.nome != "eco") return false;
            c.resposta->json(c.corpo);
            return true;
        });
    }
    // Posts a text as the given webview and waits for the answer. An error gets the prefix `erro:
    // `, so one string comparison checks both the kind and the text.
    std::string enviar(const std::string& webview, const std::string& texto) {
        auto v = plat.esperar(plat.mensagem_da_ponte(webview, texto));
        if (!v) return "(sem resposta)";
        return (v->tipo == Recebido::Tipo::erro ? "erro: " : "") + v->texto;
    }
};

TEST_F(Ponte, CallsReachTheDispatcherWithTheirOriginAndUnknownOnesAreNotFound) {
    EXPECT_EQ(enviar("main", "invocar\neco\n{\"a\":1}"), "{\"a\":1}");
    EXPECT_EQ(enviar("main", "invocar\nnenhum\n{}"), "erro: comando `nenhum` não encontrado");
    // A site's call still reaches the dispatcher, which refuses calls that are not ours.
    EXPECT_EQ(enviar("site-1-aaaa", "invocar\neco\n{}"), "{}");
    EXPECT_EQ(chamadas, (std::vector<std::string>{"eco main interna {\"a\":1}", "nenhum main interna {}",
                                                  "eco site-1-aaaa site {}"}));
}

TEST_F(Ponte, WhoMayEmitListenAndOperateTheWindow) {
    struct Caso {
        const char* nome;
        const char* webview;
        const char* texto;
        const char* resposta;
    };
    // The rows share one fixture and run in order, so what the accepted ones leave behind can be
    // checked after the loop.
    const Caso casos[] = {
        {"internal page emits", "main", "emitir\nqel-tema\n\"escuro\"", "null"},
        {"internal page emits to its window", "main", "emitir_para\nmain\nqel-tema\n{\"x\":1}", "null"},
        {"payload that is no JSON travels as null", "main", "emitir\nqel-quebrado\n{nao", "null"},
        {"site may not emit", "site-1-aaaa", "emitir\nqel-tema\n1", "erro: eventos só podem ser emitidos pelas páginas internas do Qel"},
        {"internal page asks its window", "main", "janela\nmaximizada", "false"},
        {"unknown window operation", "main", "janela\nvoar", "erro: operação de janela desconhecida"},
        {"site may not operate the window", "site-1-aaaa", "janela\nminimizar", "erro: só as páginas internas do Qel operam a janela"},
        {"internal page listens", "main", "ouvir\nqel-tema", "null"},
        {"site may not listen", "site-1-aaaa", "ouvir\nqel-tema", "erro: eventos só chegam às páginas internas do Qel"},
        {"unknown webview counts as not ours", "nenhuma", "janela\nminimizar", "erro: só as páginas internas do Qel operam a janela"},
        {"malformed", "main", "{\"tipo\":\"invocar\"}", "erro: mensagem inválida"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(enviar(c.webview, c.texto), c.resposta);
    }
    // Three emits were accepted, all from the internal page; the site's must be absent. The count
    // is asserted because the elements are indexed next.
    const auto e = plat.eventos_emitidos();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].nome, "qel-tema");
    EXPECT_EQ(e[0].payload, "\"escuro\"");
    EXPECT_FALSE(e[0].janela.has_value());
    EXPECT_EQ(e[1].janela, std::optional<std::string>("main"));
    EXPECT_EQ(e[1].payload, "{\"x\":1}");
    // The text `{nao` does not parse, so the event is still sent but its payload is replaced.
    EXPECT_EQ(e[2].payload, "null");
    EXPECT_EQ(plat.webview("main")->ouvidos, (std::set<std::string, std::less<>>{"qel-tema"}));
    // What a webview listens to is kept per webview, so the refused request must leave the site's
    // own set empty.
    EXPECT_TRUE(plat.webview("site-1-aaaa")->ouvidos.empty());
    EXPECT_FALSE(plat.janela("main")->minimizada) << "the refused operation did nothing";
}

}  // namespace
