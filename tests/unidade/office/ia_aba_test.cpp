/*
 * Checks the assistant behind the office tab: the texts it sends, how it reads what the models
 * answer, and the order in which models are tried. The first tests call the text builders and
 * parsers directly, with no network. Those on the `IaAba` fixture run real requests against a fake
 * model server: a test sets the keys, then the answer for each model, makes the call, and finally
 * compares the result, the streamed pieces and the requests the server recorded. Keys come before
 * the call because a service without one is passed over.
 */
#include "office/ia_aba.hpp"

#include <gtest/gtest.h>

#include "../ia/modelos_falsos.hpp"
#include "ia/cliente.hpp"
#include "ia/gemini_fluxo.hpp"
#include "ia/receita.hpp"

namespace qel::office {
namespace {

using ia::testes::ModelosFalsos;
using ia::testes::RespostaFalsa;

// One server-sent event per text, each carrying its text split over two parts.
std::string eventos(const std::vector<std::string>& textos) {
    std::string corpo;
    for (const auto& t : textos) {
        // For `"ção"}` (8 bytes) the middle is byte 4, the second half of "ã", so k steps back to
        // 3 and the parts are `"ç` and `ão"}`. Without the step back, dump() would throw on
        // invalid UTF-8. A one-byte text gives k = 0 and an empty first part.
        std::size_t k = t.size() / 2;  // split on a character boundary: each part is a JSON string of its own
        while (k > 0 && (static_cast<unsigned char>(t[k]) & 0xC0) == 0x80) --k;
        const std::string meio = t.substr(0, k), fim = t.substr(k);
        // The nested braces make one candidate whose `parts` is an array of two objects. Lines end
        // in CRLF here, while the hand-written events in the tests below end in a bare LF, so the
        // reader meets both.
        corpo +=
            "data: " + nlohmann::json{{"candidates", {{{"content", {{"parts", {{{"text", meio}}, {{"text", fim}}}}}}}}}}.dump() +
            "\r\n\r\n";
    }
    return corpo;
}
RespostaFalsa sse(const std::vector<std::string>& textos) { return {200, eventos(textos), "text/event-stream"}; }

const std::string kReceita = R"({"tipo":"planilha","abas":[{"nome":"Gastos"}]})";
// A draft's recipe comes back with its keys in alphabetical order, so the expected text differs
// from what the model sent. An edit's answer keeps the model's order.
const std::string kReceitaOrdenada = R"({"abas":[{"nome":"Gastos"}],"tipo":"planilha"})";

// An instruction is 372 bytes shared by every kind, a blank line, then the kind's own part: 372 +
// 2 + 787 = 1161 bytes for a document. The counts are bytes, so an accented letter counts as two,
// and any change to the wording must update them.
TEST(InstrucoesEditar, TextosPorTipo) {
    struct Caso {
        base::Json tipo;
        std::string_view normal;
        std::size_t bytes_proprios;
        std::string_view inicio_proprio;
    };
    // Kinds match exactly. Whatever is not "planilha" or "apresentacao", be it missing, a number
    // or capitalised, falls back to a document instead of failing.
    const Caso casos[] = {
        {"doc", "documento", 787, "Arquivo: DOCUMENTO."},
        {"documento", "documento", 787, "Arquivo: DOCUMENTO."},
        {nullptr, "documento", 787, "Arquivo: DOCUMENTO."},  // missing
        {7, "documento", 787, "Arquivo: DOCUMENTO."},        // not a text
        {"Planilha", "documento", 787, "Arquivo: DOCUMENTO."},
        {"planilha", "planilha", 905, "Arquivo: PLANILHA."},
        {"apresentacao", "apresentacao", 691, "Arquivo: APRESENTAÇÃO."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo.dump());
        EXPECT_EQ(office_tipo_ia(c.tipo), c.normal);
        const std::string i = office_instrucao_editar(office_tipo_ia(c.tipo));
        EXPECT_EQ(i.size(), 372 + 2 + c.bytes_proprios);
        EXPECT_TRUE(i.starts_with("Você edita o arquivo que a pessoa está com aberto."));
        EXPECT_EQ(i.substr(372, 2), "\n\n");
        EXPECT_TRUE(i.substr(374).starts_with(c.inicio_proprio));
        EXPECT_FALSE(i.ends_with("\n"));
    }
    // Three blanks stand before each note after an action.
    EXPECT_NE(office_instrucao_editar("documento").find("]}   (i = -1 insere no começo)\n"), std::string::npos);
}

TEST(TextosEditarCriar, FormaDosTextos) {
    EXPECT_EQ(office_texto_editar("deixe em negrito", {{"paragrafos", {{{"i", 0}, {"texto", "Oi"}}}}}),
              "PEDIDO: deixe em negrito\n\nESTADO:\n{\"paragrafos\":[{\"i\":0,\"texto\":\"Oi\"}]}");
    EXPECT_EQ(office_texto_editar("p", nullptr), "PEDIDO: p\n\nESTADO:\nnull");       // missing state
    EXPECT_EQ(office_texto_editar("p", "a\"b"), "PEDIDO: p\n\nESTADO:\n\"a\\\"b\"");  // a string arrives quoted
    // A state past the cap arrives as its first 120,000 bytes at a character boundary, with no marker.
    const std::string cabeca = "PEDIDO: p\n\nESTADO:\n";
    // The JSON text is a quote and 119,998 letters, then "ç" in bytes 120,000 and 120,001 (counting from 1).
    const base::Json grande = std::string(kMaxBytesEstado - 2, 'a') + "ção";
    const std::string t = office_texto_editar("p", grande);
    // Cutting at exactly 120,000 bytes would keep only the first half of "ç", so the cut moves
    // back one byte, to 119,999.
    EXPECT_EQ(t.size() - cabeca.size(), kMaxBytesEstado - 1);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 120 KB each.
    EXPECT_TRUE(t.substr(cabeca.size()) == base::json_texto(grande).substr(0, kMaxBytesEstado - 1));

    // With no base content the whole section goes, heading included. When there is one, its outer
    // blanks are trimmed.
    EXPECT_EQ(office_texto_criar("gastos", std::nullopt, "planilha"), "PEDIDO: gastos\n\nTIPO OBRIGATÓRIO: \"planilha\"");
    EXPECT_EQ(office_texto_criar("gastos", "  base  ", "documento"),
              "PEDIDO: gastos\n\nCONTEÚDO DE BASE (a página que a pessoa está vendo):\nbase\n\nTIPO OBRIGATÓRIO: \"documento\"");
}

TEST(AcoesLer, AceitaERecusa) {
    struct Caso {
        const char* nome;
        std::string resposta;
        // Empty when the answer must be refused; otherwise the exact JSON text handed on, with any
        // code fence removed.
        std::optional<std::string> aceito;
    };
    // What decides is an `acoes` array at the top level: it may be empty, and `resposta` may be
    // missing. The fence's language tag is matched in lower case only.
    const Caso casos[] = {
        {"resposta e ações", R"({"resposta":"Feito.","acoes":[{"tipo":"apagar","i":3}]})",
         R"({"resposta":"Feito.","acoes":[{"tipo":"apagar","i":3}]})"},
        {"ações vazias são sucesso", R"({"resposta":"Não dá.","acoes":[]})", R"({"resposta":"Não dá.","acoes":[]})"},
        {"cerca", "```json\n{\"acoes\":[]}\n```", R"({"acoes":[]})"},
        {"cerca em maiúsculas", "```JSON\n{\"acoes\":[]}\n```", std::nullopt},
        {"sem ações", R"({"resposta":"Feito."})", std::nullopt},
        {"ações como objeto", R"({"acoes":{"tipo":"apagar"}})", std::nullopt},
        {"não é objeto", R"([{"acoes":[]}])", std::nullopt},
        {"prosa antes", R"(Pronto: {"acoes":[]})", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(office_acoes_ler(c.resposta), c.aceito);
    }
}

TEST(LeitorEventos, PedacosPartidosEmQualquerByte) {
    // Only the first two events carry text. The comment, the `event:` line, the broken JSON, the
    // empty data, the empty candidates and the numeric `text` must each be skipped without a call
    // and without ending the stream. The last 20 bytes stop right after `"candidates":` with no
    // line end, so that line is never complete.
    const std::string corpo = ": comentário\nevent: x\n" + eventos({"{\"a\":", "\"ção\"}"}) + "data: {nao json}\n\ndata:\n" +
                              "data: {\"candidates\":[]}\n" +
                              "data: " + R"({"candidates":[{"content":{"parts":[{"text":7}]}}]})" + "\n" +
                              eventos({"fim"}).substr(0, 20);  // a partial line at the end is ignored
    // With pieces of 1 byte, each accented letter and each CRLF is split between calls; the other
    // sizes move the cuts to other places. A new reader and list each round keep one size from
    // affecting the next.
    for (std::size_t corte = 1; corte <= 7; ++corte) {
        SCOPED_TRACE(corte);
        std::vector<std::string> vistos;
        ia::LeitorEventosGemini leitor([&](const std::string& t) { vistos.push_back(t); });
        for (std::size_t i = 0; i < corpo.size(); i += corte) leitor.receber(std::string_view(corpo).substr(i, corte));
        // One call per event that carried text, each with everything so far (both parts of the event together).
        EXPECT_EQ(vistos, (std::vector<std::string>{"{\"a\":", "{\"a\":\"ção\"}"}));
        EXPECT_EQ(leitor.texto(), "{\"a\":\"ção\"}");
    }
}

// The callback adds to `pedacos` and nothing clears it within a test, so it holds the pieces of
// every model tried, in order. Each test gets a fixture of its own.
struct IaAba : ::testing::Test {
    ia::testes::ChavesDeTeste chaves;
    ModelosFalsos falsos;
    std::vector<std::string> pedacos;
    std::function<void(const std::string&)> progresso = [this](const std::string& t) { pedacos.push_back(t); };

    // A fatal failure here keeps the test body from running, so no request is made without the
    // server.
    void SetUp() override { ASSERT_TRUE(falsos.iniciado()); }
    std::vector<std::string> caminhos() {
        std::vector<std::string> c;
        for (const auto& p : falsos.pedidos()) c.push_back(p.caminho + (p.consulta.empty() ? "" : "?" + p.consulta));
        return c;
    }
};

TEST_F(IaAba, FluxoGemini) {
    falsos.gemini_fluxo("m-teste", sse({"{\"tipo\":", "\"documento\"}"}));
    EXPECT_EQ(ia::ia_gemini_fluxo(falsos.enderecos, "m-teste", "AIza-x", "instr", "texto", 5, progresso),
              R"({"tipo":"documento"})");
    EXPECT_EQ(pedacos, (std::vector<std::string>{"{\"tipo\":", "{\"tipo\":\"documento\"}"}));
    // at() throws when no request arrived, which fails the test instead of reading past the end.
    const auto p = falsos.pedidos().at(0);
    EXPECT_EQ(p.caminho, "/v1beta/models/m-teste:streamGenerateContent");
    EXPECT_EQ(p.consulta, "alt=sse&");
    EXPECT_EQ(p.cabecalhos.find("x-goog-api-key")->second, "AIza-x");
    EXPECT_EQ(p.corpo, ia::ia_corpo_gemini("instr", "texto"));

    struct Caso {
        const char* nome;
        RespostaFalsa resposta;
        std::string erro;
    };
    // The error is the model's name and a reason: the service's own message if the body has one,
    // else the status line. A 200 whose text is missing or blank counts as an empty answer. A
    // message that quotes the key has it replaced, so "key AIza-x bad" becomes "key [chave] bad".
    const Caso casos[] = {
        {"503 sem JSON", {503, "<html>fora</html>", "text/html"}, "m-teste: 503 Service Unavailable"},
        {"429 com mensagem", {429, R"({"error":{"message":"Quota exceeded"}})"}, "m-teste: Quota exceeded"},
        {"mensagem com a chave", {400, R"({"error":{"message":"key AIza-x bad"}})"}, "m-teste: key [chave] bad"},
        {"fluxo sem texto", {200, "data: {\"candidates\":[]}\n\n", "text/event-stream"}, "m-teste: resposta vazia"},
        {"só brancos", sse({" \n "}), "m-teste: resposta vazia"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        falsos.gemini_fluxo("m-teste", c.resposta);
        EXPECT_EQ(ia::ia_gemini_fluxo(falsos.enderecos, "m-teste", "AIza-x", "i", "t", 5, progresso), std::unexpected(c.erro));
    }
}

TEST_F(IaAba, CriarComGeminiEmFluxo) {
    chaves.gemini.definir("AIza-teste");
    chaves.groq.definir("gsk-teste");
    // The first model answers well but in prose, which is no recipe, so the second is asked. The
    // prose has already been streamed by then, so whoever receives the pieces must accept a text
    // that is not a continuation of the last one. Groq has a key too but is not reached.
    falsos.gemini_fluxo("gemini-3.5-flash", sse({"Não sei", " fazer isso."}));
    falsos.gemini_fluxo("gemini-3.5-flash-lite", sse({kReceita.substr(0, 10), kReceita.substr(10)}));
    const auto r = office_ia_criar(falsos.enderecos, "gastos do mês", "planilha", std::nullopt, progresso);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(base::json_texto(*r), kReceitaOrdenada);
    // The second model's text starts again from nothing.
    EXPECT_EQ(pedacos, (std::vector<std::string>{"Não sei", "Não sei fazer isso.", kReceita.substr(0, 10), kReceita}));
    EXPECT_EQ(caminhos(), (std::vector<std::string>{"/v1beta/models/gemini-3.5-flash:streamGenerateContent?alt=sse&",
                                                    "/v1beta/models/gemini-3.5-flash-lite:streamGenerateContent?alt=sse&"}));
    EXPECT_EQ(falsos.pedidos().at(0).corpo,
              ia::ia_corpo_gemini(ia::ia_instrucao_office(), office_texto_criar("gastos do mês", std::nullopt, "planilha")));
}

TEST_F(IaAba, CriarSoComGroqNaoMandaPedacos) {
    // No Gemini key is set, so Groq's is the first request. Its answer arrives whole, hence no
    // pieces.
    chaves.groq.definir("gsk-teste");
    // A recipe of another kind than the one asked for is accepted: the kind is only asked for in the text.
    falsos.groq({200, ModelosFalsos::resposta_groq(R"({"tipo":"documento","secoes":[1]})")});
    const auto r = office_ia_criar(falsos.enderecos, "x", "apresentacao", "base", progresso);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(base::json_texto(*r), R"({"secoes":[1],"tipo":"documento"})");
    EXPECT_TRUE(pedacos.empty());
    EXPECT_EQ(falsos.pedidos().at(0).corpo,
              ia::ia_corpo_groq(ia::ia_instrucao_office(), office_texto_criar("x", "base", "apresentacao")));
}

TEST_F(IaAba, EditarNaOrdemDosModelos) {
    const std::string acoes = R"({"resposta":"Pronto.","acoes":[{"tipo":"apagar","i":1}]})";
    struct Caso {
        const char* nome;
        bool gemini, groq;
        RespostaFalsa flash, lite, groq_resposta;
        std::expected<std::string, std::string> esperado;
    };
    // Valid JSON but no `acoes`: it counts as a failure of that model, and the next one is tried.
    const RespostaFalsa sem_acoes = {200, ModelosFalsos::resposta_gemini(R"({"resposta":"Feito."})")};
    const RespostaFalsa cota = {429, R"({"error":{"message":"Quota exceeded"}})"};
    // When all fail, the reasons are joined with " | " in the order asked, and a service without a
    // key adds none. With no key at all the error is a fixed message.
    const Caso casos[] = {
        {"sem acoes, depois o segundo",
         true,
         true,
         sem_acoes,
         {200, ModelosFalsos::resposta_gemini("```json\n" + acoes + "\n```")},
         {},
         acoes},
        {"só Gemini, os dois falham",
         true,
         false,
         cota,
         sem_acoes,
         {},
         std::unexpected(std::string("gemini-3.5-flash: Quota exceeded | gemini-3.5-flash-lite: resposta fora do formato"))},
        {"só Groq", false, true, {}, {}, {200, ModelosFalsos::resposta_groq(acoes)}, acoes},
        {"nenhuma chave", false, false, {}, {}, {}, std::unexpected(std::string(ia::kSemChaveIa))},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Setting nullopt removes the key, so a case does not inherit the one before it.
        chaves.gemini.definir(c.gemini ? std::optional<std::string>("AIza-teste") : std::nullopt);
        chaves.groq.definir(c.groq ? std::optional<std::string>("gsk-teste") : std::nullopt);
        falsos.gemini("gemini-3.5-flash", c.flash);
        falsos.gemini("gemini-3.5-flash-lite", c.lite);
        falsos.groq(c.groq_resposta);
        // Forgetting the requests before each case is what lets the check after the loop speak for
        // the last case alone.
        falsos.esquecer_pedidos();
        const auto r = office_ia_editar(falsos.enderecos, "apague o 1", "doc", {{"paragrafos", base::Json::array()}});
        if (c.esperado) {
            ASSERT_TRUE(r.has_value()) << r.error();
            EXPECT_EQ(base::json_texto(*r), *c.esperado);
        } else {
            EXPECT_EQ(r, std::unexpected(c.esperado.error()));
        }
    }
    EXPECT_TRUE(falsos.pedidos().empty());  // the last case, with no key, asked nobody
}

TEST(TentativasAba, OrdemEPrazos) {
    for (const auto& lista :
         {std::span<const ia::TentativaIa>(kTentativasEditar), std::span<const ia::TentativaIa>(kTentativasCriar)}) {
        // Fatal, because the fixed indexes below would read outside a shorter list.
        ASSERT_EQ(lista.size(), 3u);
        EXPECT_EQ(lista[0].modelo, "gemini-3.5-flash");
        EXPECT_EQ(lista[1].modelo, "gemini-3.5-flash-lite");
        EXPECT_EQ(lista[2].servico, ia::Servico::groq);
        EXPECT_EQ(lista[2].segundos, ia::kTempoGroqSegundos);
    }
    // Attempts run one after another, so these limits add up: 80 s of Gemini for an edit, 120 s
    // for a draft, before Groq's turn.
    EXPECT_EQ(kTentativasEditar[0].segundos, 40u);
    EXPECT_EQ(kTentativasEditar[1].segundos, 40u);
    EXPECT_EQ(kTentativasCriar[0].segundos, 60u);
    EXPECT_EQ(kTentativasCriar[1].segundos, 60u);
}

}  // namespace
}  // namespace qel::office
