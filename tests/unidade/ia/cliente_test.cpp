/*
 * Exercises the two cloud model calls against a local server: the exact request each one sends,
 * how a reply becomes the model's text or an error text, and what a timeout, a redirect or a
 * closed port gives. A test sets the answer in `falsos`, calls `ia_gemini` or `ia_groq` with its
 * address table, then compares the result or the recorded requests. Error texts begin with the
 * model's name for Gemini and with `groq` for the other service. The `CorposIa` tests look at the
 * request before it is sent, so they need no server.
 */
#include "ia/cliente.hpp"

#include <gtest/gtest.h>

#include "base/http.hpp"
#include "modelos_falsos.hpp"

namespace qel::ia {
namespace {

using testes::ModelosFalsos;
using testes::RespostaFalsa;

// ErroNuncaLevaAChave writes this same value inside a service's message, so the two have to change
// together, or there would be nothing there to mask.
constexpr std::string_view kChave = "AIza-segredo-123";

struct ClienteIa : ::testing::Test {
    ModelosFalsos falsos;
    // A fatal failure here skips the test body, which would otherwise report connection errors
    // that say nothing about the client.
    void SetUp() override { ASSERT_TRUE(falsos.iniciado()); }
};

TEST(CorposIa, BytesExatos) {
    // Whole strings are compared, so the order of keys counts: it is alphabetical at each level.
    // Line breaks and quotes inside the texts come out escaped, while accented letters stay as
    // UTF-8.
    EXPECT_EQ(ia_corpo_gemini("siga\nisto", "olá \"x\""), R"({"contents":[{"parts":[{"text":"olá \"x\""}],"role":"user"}],)"
                                                          R"("generationConfig":{"responseMimeType":"application/json"},)"
                                                          R"("systemInstruction":{"parts":[{"text":"siga\nisto"}]}})");
    EXPECT_EQ(ia_corpo_groq("siga", "olá"), R"({"messages":[{"content":"siga","role":"system"},{"content":"olá","role":"user"}],)"
                                            R"("model":"openai/gpt-oss-120b","response_format":{"type":"json_object"}})");
}

TEST(CorposIa, ClienteSemIdentidadeNemDesvio) {
    const base::PedidoHttp p = ia_cliente_http(25);
    EXPECT_EQ(p.tempo_total, std::chrono::seconds(25));
    EXPECT_LE(p.tempo_conexao, p.tempo_total);  // the limit covers the connection too
    EXPECT_TRUE(p.agente_usuario.empty());
    EXPECT_TRUE(p.cabecalhos.empty());
    EXPECT_EQ(p.redirecionamento, base::Redirecionamento::nao_seguir);
    // 0 s is no time at all, never the client's "no limit".
    EXPECT_GT(ia_cliente_http(0).tempo_total.count(), 0);
}

TEST_F(ClienteIa, PedidoGemini) {
    falsos.gemini("gemini-3.5-flash", {200, ModelosFalsos::resposta_gemini(R"({"tipo":"documento"})")});
    // The model's text is itself JSON here, and it comes back as the plain string it was, not
    // parsed.
    EXPECT_EQ(ia_gemini(falsos.enderecos, "gemini-3.5-flash", kChave, "instrução", "PEDIDO: x", 5), R"({"tipo":"documento"})");
    const auto pedidos = falsos.pedidos();
    // Has to be fatal, since the next line indexes the list. It also shows that a successful call
    // sends one request and no more.
    ASSERT_EQ(pedidos.size(), 1u);
    const auto& p = pedidos[0];
    EXPECT_EQ(p.caminho, "/v1beta/models/gemini-3.5-flash:generateContent");
    EXPECT_EQ(p.corpo, ia_corpo_gemini("instrução", "PEDIDO: x"));
    EXPECT_EQ(p.cabecalhos.find("x-goog-api-key")->second, kChave);
    EXPECT_EQ(p.cabecalhos.find("Content-Type")->second, "application/json");
    EXPECT_EQ(p.cabecalhos.count("User-Agent"), 0u);
    EXPECT_EQ(p.cabecalhos.count("Authorization"), 0u);
    EXPECT_EQ(p.consulta.find(kChave), std::string::npos);  // the key never travels in the address
}

TEST_F(ClienteIa, PedidoGroq) {
    falsos.groq({200, ModelosFalsos::resposta_groq(R"({"tipo":"planilha"})")});
    // Neither a time limit nor a model is passed: the limit has a default, and the body builder
    // puts the model in by itself.
    EXPECT_EQ(ia_groq(falsos.enderecos, "gsk_segredo", "instrução", "PEDIDO: y"), R"({"tipo":"planilha"})");
    const auto pedidos = falsos.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    const auto& p = pedidos[0];
    EXPECT_EQ(p.caminho, "/openai/v1/chat/completions");
    EXPECT_EQ(p.corpo, ia_corpo_groq("instrução", "PEDIDO: y"));
    EXPECT_EQ(p.cabecalhos.find("Authorization")->second, "Bearer gsk_segredo");
    EXPECT_EQ(p.cabecalhos.find("Content-Type")->second, "application/json");
    EXPECT_EQ(p.cabecalhos.count("User-Agent"), 0u);
}

// `esperado` holds either outcome, so one comparison per case covers the returned text as well as
// the exact error.
struct CasoResposta {
    const char* nome;
    RespostaFalsa resposta;
    std::expected<std::string, std::string> esperado;
};

// Marks a table entry as a failure. A bare string in `esperado` would be taken as a successful
// text.
std::unexpected<std::string> erro(std::string s) { return std::unexpected(std::move(s)); }

TEST_F(ClienteIa, RespostasGemini) {
    const std::string html = "<html><body>Service Unavailable</body></html>";
    // With a 2xx status the text must be a string at candidates[0].content.parts[0].text: if it is
    // missing or of another type the result is `resposta vazia`, but an empty string there is a
    // valid answer. With an error status, `error.message` is used when it is text, otherwise the
    // number: a 429 without a message gives `m-teste: 429`.
    const CasoResposta casos[] = {
        {"texto", {200, ModelosFalsos::resposta_gemini("{\"a\":1}")}, "{\"a\":1}"},
        {"texto vazio é resposta", {200, ModelosFalsos::resposta_gemini("")}, ""},  // boundary
        {"só o primeiro candidato e a primeira parte",
         {200,
          R"({"candidates":[{"content":{"parts":[{"text":"um"},{"text":"dois"}]}},{"content":{"parts":[{"text":"tres"}]}}]})"},
         "um"},
        {"outro 2xx", {202, ModelosFalsos::resposta_gemini("ok")}, "ok"},
        {"sem candidatos", {200, R"({"candidates":[]})"}, erro("m-teste: resposta vazia")},
        {"texto não é texto", {200, R"({"candidates":[{"content":{"parts":[{"text":7}]}}]})"}, erro("m-teste: resposta vazia")},
        {"objeto vazio", {200, "{}"}, erro("m-teste: resposta vazia")},
        {"partes vazias", {200, R"({"candidates":[{"content":{"parts":[]}}]})"}, erro("m-teste: resposta vazia")},
        {"429 com mensagem", {429, R"({"error":{"code":429,"message":"Quota exceeded"}})"}, erro("m-teste: Quota exceeded")},
        {"429 sem mensagem", {429, R"({"error":{"code":429}})"}, erro("m-teste: 429")},
        {"mensagem não é texto", {500, R"({"error":{"message":["x"]}})"}, erro("m-teste: 500")},
        {"erro não é objeto", {400, R"({"error":"ruim"})"}, erro("m-teste: 400")},
    };
    for (const CasoResposta& c : casos) {
        SCOPED_TRACE(c.nome);
        falsos.gemini("m-teste", c.resposta);
        EXPECT_EQ(ia_gemini(falsos.enderecos, "m-teste", kChave, "i", "t", 5), c.esperado);
    }
    // A body that is not JSON fails at the reader whatever the status: the detail is the reader's, not 503.
    for (const int status : {503, 200}) {
        SCOPED_TRACE(status);
        falsos.gemini("m-teste", {status, html, "text/html"});
        const auto r = ia_gemini(falsos.enderecos, "m-teste", kChave, "i", "t", 5);
        // Fatal because calling error() on a result that holds a value is undefined.
        ASSERT_FALSE(r.has_value());
        // Just the beginning is compared, since what follows is the JSON reader's own detail.
        EXPECT_TRUE(r.error().starts_with("m-teste: JSON inválido")) << r.error();
    }
}

TEST_F(ClienteIa, TextoEmLatin1) {
    // E7 and E3 are `ç` and `ã` in ISO-8859-1, but side by side they are not valid UTF-8. The body
    // therefore has to be converted by the charset in its content type before it is read as JSON.
    falsos.gemini("m-teste", {200, "{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"a\xE7\xE3o\"}]}}]}",
                              "application/json; charset=ISO-8859-1"});
    EXPECT_EQ(ia_gemini(falsos.enderecos, "m-teste", kChave, "i", "t", 5), "ação");
}

TEST_F(ClienteIa, RespostasGroq) {
    // Null content counts as an empty reply, like a missing choice. The 503 body is valid JSON
    // without an `error` object, so the number stands in for the message.
    const CasoResposta casos[] = {
        {"texto", {200, ModelosFalsos::resposta_groq("{\"b\":2}")}, "{\"b\":2}"},
        {"sem escolhas", {200, R"({"choices":[]})"}, erro("groq: resposta vazia")},
        {"conteúdo nulo", {200, R"({"choices":[{"message":{"content":null}}]})"}, erro("groq: resposta vazia")},
        {"429 com mensagem", {429, R"({"error":{"message":"Rate limit reached"}})"}, erro("groq: Rate limit reached")},
        {"503 sem mensagem", {503, R"({"detalhe":"x"})"}, erro("groq: 503")},
    };
    for (const CasoResposta& c : casos) {
        SCOPED_TRACE(c.nome);
        falsos.groq(c.resposta);
        EXPECT_EQ(ia_groq(falsos.enderecos, "gsk", "i", "t"), c.esperado);
    }
    // Same rule as for Gemini: a body that is not JSON is reported as such, and the 502 does not
    // show.
    falsos.groq({502, "Bad Gateway", "text/plain"});
    const auto r = ia_groq(falsos.enderecos, "gsk", "i", "t");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("groq: JSON inválido")) << r.error();
}

// A service that repeats the key in its error message (some do, on a malformed key) gets it masked.
TEST_F(ClienteIa, ErroNuncaLevaAChave) {
    // The key is replaced in the middle of the text here and at its end for Groq below, and the
    // rest of the message is kept.
    falsos.gemini("m-teste", {400, R"({"error":{"message":"API key AIza-segredo-123 not valid"}})"});
    EXPECT_EQ(ia_gemini(falsos.enderecos, "m-teste", kChave, "i", "t", 5), erro("m-teste: API key [chave] not valid"));
    falsos.groq({401, R"({"error":{"message":"Invalid API Key gsk_segredo"}})"});
    EXPECT_EQ(ia_groq(falsos.enderecos, "gsk_segredo", "i", "t"), erro("groq: Invalid API Key [chave]"));
}

// The key is sent in a header: a redirect is answered as the status it is and never followed to where it points.
TEST_F(ClienteIa, DesvioNaoESeguido) {
    // The Location is a route of the same server that records whatever reaches it, so a followed
    // redirect would show up in the list of requests. This body has a message to report; the Groq
    // one is `{}`, so its error is the bare 302.
    falsos.gemini("m-teste", {307, R"({"error":{"message":"movido"}})", "application/json", false, falsos.url("/desvio")});
    EXPECT_EQ(ia_gemini(falsos.enderecos, "m-teste", kChave, "i", "t", 5), erro("m-teste: movido"));
    falsos.groq({302, "{}", "application/json", false, falsos.url("/desvio")});
    EXPECT_EQ(ia_groq(falsos.enderecos, "gsk", "i", "t"), erro("groq: 302"));
    for (const auto& p : falsos.pedidos()) EXPECT_NE(p.caminho, "/desvio");
}

TEST_F(ClienteIa, TempoEsgotado) {
    // The fake holds a reply until it is destroyed or 30 seconds have passed, so a limit of one
    // second runs out first. If the limit were not applied, `tarde` would come back as a success.
    falsos.gemini("m-lento", {200, ModelosFalsos::resposta_gemini("tarde"), "application/json", true});
    falsos.groq({200, ModelosFalsos::resposta_groq("tarde"), "application/json", true});
    const std::string esgotado(base::erro_http_texto(base::ErroHttp::tempo_esgotado));
    EXPECT_EQ(ia_gemini(falsos.enderecos, "m-lento", kChave, "i", "t", 1), erro("m-lento: " + esgotado));
    EXPECT_EQ(ia_groq(falsos.enderecos, "gsk", "i", "t", 1), erro("groq: " + esgotado));
}

TEST_F(ClienteIa, ServicoFora) {
    // Starting a server and stopping it gives a local address where nothing listens any more. The
    // address is taken while the server still runs.
    falsos::ServidorLocal fechado;
    ASSERT_TRUE(fechado.iniciar());
    const std::string base_fechada = fechado.base();
    fechado.parar();
    base::Enderecos fora;
    fora.definir(base::Endereco::gemini, base_fechada);
    fora.definir(base::Endereco::groq, base_fechada);
    const std::string conexao(base::erro_http_texto(base::ErroHttp::conexao));
    EXPECT_EQ(ia_gemini(fora, "m-teste", kChave, "i", "t", 5), erro("m-teste: " + conexao));
    EXPECT_EQ(ia_groq(fora, "gsk", "i", "t"), erro("groq: " + conexao));
}

}  // namespace
}  // namespace qel::ia
