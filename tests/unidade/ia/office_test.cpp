/*
 * Runs the drafting of an Office recipe against the local fakes: models are tried in a fixed order
 * until one returns a usable recipe, and if none does their errors are joined in that same order.
 * A service without a key is passed over without a request. The `OfficeIa` tests call `ia_office`
 * directly with a table of short limits, while the `ComandoIaOffice` tests go through the app's
 * dispatcher with the JSON a page would send. The recorded requests are checked along with the
 * results, because who was asked, and in what order, matters as much as the answer.
 */
#include "ia/office.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../comum/app_falsa.hpp"
#include "base/http.hpp"
#include "ia/cliente.hpp"
#include "ia/receita.hpp"
#include "modelos_falsos.hpp"

namespace qel::ia {
namespace {

using testes::ModelosFalsos;
using testes::RespostaFalsa;

// The same recipe in two key orders. The fakes answer with this one, and the sorted one below is
// expected back, which shows that the text was parsed and written out again, not passed on as it
// came.
const std::string kReceita = R"({"tipo":"documento","titulo":"Carta","secoes":[{"titulo":"Oi"}]})";
const std::string kReceitaOrdenada = R"({"secoes":[{"titulo":"Oi"}],"tipo":"documento","titulo":"Carta"})";
const std::string kEsgotado(base::erro_http_texto(base::ErroHttp::tempo_esgotado));

// The production order with one-second limits, so a held reply costs a second instead of 25.
constexpr std::array<TentativaIa, 3> kTentativasRapidas = {{
    {Servico::gemini, "gemini-3.5-flash", 1},
    {Servico::gemini, "gemini-3.5-flash-lite", 1},
    {Servico::groq, "openai/gpt-oss-120b", 1},
}};

RespostaFalsa gemini_ok(const std::string& texto) { return {200, ModelosFalsos::resposta_gemini(texto)}; }
// Holds a good recipe on purpose: if the limit were not applied, the test would see a success from
// this model where it expects a timeout.
RespostaFalsa segura() { return {200, ModelosFalsos::resposta_gemini(kReceita), "application/json", true}; }

struct OfficeIa : ::testing::Test {
    testes::ChavesDeTeste chaves;
    ModelosFalsos falsos;

    void SetUp() override { ASSERT_TRUE(falsos.iniciado()); }
    // Sets both keys on each call, so a case cannot inherit one from the case before. `false`
    // removes the variable, and the user's folder is empty unless a test writes to it, so that
    // service then has no key at all.
    void com_chaves(bool gemini, bool groq) {
        chaves.gemini.definir(gemini ? std::optional<std::string>("AIza-teste") : std::nullopt);
        chaves.groq.definir(groq ? std::optional<std::string>("gsk-teste") : std::nullopt);
    }
    // Requests are recorded on arrival, before a reply is held back, so a model that timed out is
    // listed too.
    std::vector<std::string> caminhos() {
        std::vector<std::string> c;
        for (const auto& p : falsos.pedidos()) c.push_back(p.caminho);
        return c;
    }
};

// Gemini's model is part of the path, so the path alone tells the first two attempts apart. Groq
// has one path, and its model travels in the body.
constexpr const char* kFlash = "/v1beta/models/gemini-3.5-flash:generateContent";
constexpr const char* kLite = "/v1beta/models/gemini-3.5-flash-lite:generateContent";
constexpr const char* kGroq = "/openai/v1/chat/completions";

// Pins the production table, which the direct tests replace with `kTentativasRapidas`: a new order
// or model has to be carried over to both. The attempts run one after the other, so with both keys
// set and no service answering, the limits add up to 25 + 30 + 60 = 115 seconds.
TEST(TentativasOffice, OrdemEPrazos) {
    ASSERT_EQ(kTentativasOffice.size(), 3u);
    EXPECT_EQ(kTentativasOffice[0].servico, Servico::gemini);
    EXPECT_EQ(kTentativasOffice[0].modelo, "gemini-3.5-flash");
    EXPECT_EQ(kTentativasOffice[0].segundos, 25u);
    EXPECT_EQ(kTentativasOffice[1].servico, Servico::gemini);
    EXPECT_EQ(kTentativasOffice[1].modelo, "gemini-3.5-flash-lite");
    EXPECT_EQ(kTentativasOffice[1].segundos, 30u);
    EXPECT_EQ(kTentativasOffice[2].servico, Servico::groq);
    EXPECT_EQ(kTentativasOffice[2].modelo, kModeloGroq);
    EXPECT_EQ(kTentativasOffice[2].segundos, kTempoGroqSegundos);
    EXPECT_EQ(kTempoGroqSegundos, 60u);
}

TEST_F(OfficeIa, PrimeiraReceitaEncerra) {
    com_chaves(true, true);
    // A Markdown code fence around the recipe is accepted and removed before the text is parsed.
    falsos.gemini("gemini-3.5-flash", gemini_ok("```json\n" + kReceita + "\n```"));
    EXPECT_EQ(ia_office(falsos.enderecos, "carta", "Base", kTentativasRapidas), kReceitaOrdenada);
    // Both keys are set, yet a single path is expected: a usable recipe ends the sequence.
    EXPECT_EQ(caminhos(), std::vector<std::string>{kFlash});
    // Every attempt sends the drafting instruction and the request text.
    const auto p = falsos.pedidos().at(0);
    EXPECT_EQ(p.corpo, ia_corpo_gemini(ia_instrucao_office(), ia_pedido_texto("carta", "Base")));
}

TEST_F(OfficeIa, Sequencias) {
    struct Caso {
        const char* nome;
        bool gemini, groq;
        RespostaFalsa flash, lite, groq_resposta;
        std::expected<std::string, std::string> esperado;
        std::vector<std::string> caminhos;
    };
    // Unlike a code fence, prose in front of a valid recipe makes the answer unusable. It counts
    // as `resposta fora do formato`, and the next model is tried.
    const RespostaFalsa prosa = gemini_ok("Claro! Aqui vai: " + kReceita);
    const RespostaFalsa cota = {429, R"({"error":{"message":"Quota exceeded"}})"};
    const RespostaFalsa groq_ok = {200, ModelosFalsos::resposta_groq(kReceita)};
    const RespostaFalsa groq_prosa = {200, ModelosFalsos::resposta_groq("não sei")};
    const RespostaFalsa groq_cota = {429, R"({"error":{"message":"Rate limit"}})"};
    // Each failed attempt adds `name: reason`, joined by ` | `, and a service without a key adds
    // nothing: with the Groq key alone the text is just `groq: Rate limit`. In the last case Groq
    // has a good recipe ready, but without its key it is never asked. A `{}` reply belongs to a
    // model the case should not reach, and the list of paths would show it if it did.
    const Caso casos[] = {
        {"sem chave nenhuma", false, false, {}, {}, {}, std::unexpected(std::string(kSemChaveIa)), {}},
        {"fora do formato, depois receita", true, false, prosa, gemini_ok(kReceita), {}, kReceitaOrdenada, {kFlash, kLite}},
        {"Gemini falha, Groq responde", true, true, cota, prosa, groq_ok, kReceitaOrdenada, {kFlash, kLite, kGroq}},
        {"tudo falha, erros em ordem",
         true,
         true,
         cota,
         prosa,
         groq_prosa,
         std::unexpected(std::string("gemini-3.5-flash: Quota exceeded | gemini-3.5-flash-lite: resposta fora do formato | "
                                     "groq: resposta fora do formato")),
         {kFlash, kLite, kGroq}},
        {"só a chave do Groq: o próprio erro",
         false,
         true,
         {},
         {},
         groq_cota,
         std::unexpected(std::string("groq: Rate limit")),
         {kGroq}},
        {"só a chave do Gemini",
         true,
         false,
         cota,
         cota,
         groq_ok,
         std::unexpected(std::string("gemini-3.5-flash: Quota exceeded | gemini-3.5-flash-lite: Quota exceeded")),
         {kFlash, kLite}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        com_chaves(c.gemini, c.groq);
        falsos.gemini("gemini-3.5-flash", c.flash);
        falsos.gemini("gemini-3.5-flash-lite", c.lite);
        falsos.groq(c.groq_resposta);
        // `falsos` lives through the whole loop, so the list has to be emptied for `caminhos()` to
        // hold this case's requests alone.
        falsos.esquecer_pedidos();
        EXPECT_EQ(ia_office(falsos.enderecos, "pedido", std::nullopt, kTentativasRapidas), c.esperado);
        EXPECT_EQ(caminhos(), c.caminhos);
    }
}

// A key found only in the user's environment files counts like one in the process environment.
TEST_F(OfficeIa, ChaveDoArquivoDoUsuario) {
    com_chaves(false, false);
    const auto pasta = chaves.config.caminho() / "environment.d";
    std::filesystem::create_directories(pasta);
    // The stream is a temporary, closed at the end of this statement, so the line is on disk
    // before `ia_office` looks for the key.
    std::ofstream(pasta / "ia.conf") << "GROQ_API_KEY=gsk-do-arquivo\n";
    falsos.groq({200, ModelosFalsos::resposta_groq(kReceita)});
    EXPECT_EQ(ia_office(falsos.enderecos, "pedido", std::nullopt, kTentativasRapidas), kReceitaOrdenada);
    // The first request recorded is already Groq's, so the Gemini attempts were passed over for
    // lack of a key.
    EXPECT_EQ(falsos.pedidos().at(0).cabecalhos.find("Authorization")->second, "Bearer gsk-do-arquivo");
}

TEST_F(OfficeIa, PrimeiroModeloEsgotaOSegundoResponde) {
    com_chaves(true, true);
    // A timeout is a failure like the others: after its one second the next model is asked.
    falsos.gemini("gemini-3.5-flash", segura());
    falsos.gemini("gemini-3.5-flash-lite", gemini_ok(kReceita));
    EXPECT_EQ(ia_office(falsos.enderecos, "pedido", std::nullopt, kTentativasRapidas), kReceitaOrdenada);  // no error reported
    EXPECT_EQ(caminhos(), (std::vector<std::string>{kFlash, kLite}));
}

// The limit belongs to each attempt and is not shared, so Groq is still asked after two timeouts
// and the test takes about three seconds.
TEST_F(OfficeIa, TodosEsgotam) {
    com_chaves(true, true);
    falsos.gemini("gemini-3.5-flash", segura());
    falsos.gemini("gemini-3.5-flash-lite", segura());
    falsos.groq({200, ModelosFalsos::resposta_groq(kReceita), "application/json", true});
    EXPECT_EQ(
        ia_office(falsos.enderecos, "pedido", std::nullopt, kTentativasRapidas),
        std::unexpected("gemini-3.5-flash: " + kEsgotado + " | gemini-3.5-flash-lite: " + kEsgotado + " | groq: " + kEsgotado));
}

// The command through the dispatcher, as a page calls it: the arguments by key, the recipe as a JSON string.
struct ComandoIaOffice : qel::testes::AppFalsa {
    testes::ChavesDeTeste chaves;
    ModelosFalsos falsos;
    void SetUp() override {
        AppFalsa::SetUp();
        ASSERT_TRUE(falsos.iniciado());
        // The command receives no addresses from the page, so the app's own table has to point at
        // the fake before a test calls it.
        enderecos_app() = falsos.enderecos;
    }
};

TEST_F(ComandoIaOffice, ReceitaComoTexto) {
    chaves.gemini.definir("AIza-teste");
    falsos.gemini("gemini-3.5-flash", gemini_ok(kReceita));
    // The blanks around the context are there to be trimmed: the request body compared below has
    // `Texto da página` without them.
    const auto r = chamar("ia_office", R"({"pedido":"uma carta","contexto":"  Texto da página  "})");
    ASSERT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json) << r.texto;
    // The recipe is JSON text sent as a JSON string, so dump() adds the outer quotes and escapes
    // the inner ones. The page receives a string, not an object.
    EXPECT_EQ(r.texto, base::Json(kReceitaOrdenada).dump());
    EXPECT_EQ(falsos.pedidos().at(0).corpo,
              ia_corpo_gemini(ia_instrucao_office(), ia_pedido_texto("uma carta", "Texto da página")));
}

TEST_F(ComandoIaOffice, ContextoNuloOuAusente) {
    // With this key alone no Gemini attempt comes first, so request 0 is the one to Groq.
    chaves.groq.definir("gsk-teste");
    falsos.groq({200, ModelosFalsos::resposta_groq(kReceita)});
    // A missing context and a null one mean the same: the prompt is `PEDIDO: p` alone, with no
    // context part.
    for (const char* corpo : {R"({"pedido":"p"})", R"({"pedido":"p","contexto":null})"}) {
        SCOPED_TRACE(corpo);
        falsos.esquecer_pedidos();
        const auto r = chamar("ia_office", corpo);
        ASSERT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json) << r.texto;
        EXPECT_EQ(falsos.pedidos().at(0).corpo, ia_corpo_groq(ia_instrucao_office(), "PEDIDO: p"));
    }
}

TEST_F(ComandoIaOffice, ErrosDoComando) {
    chaves.gemini.definir("AIza-teste");
    falsos.gemini("gemini-3.5-flash", {429, R"({"error":{"message":"Quota exceeded"}})"});
    falsos.gemini("gemini-3.5-flash-lite", {503, "<html></html>", "text/html"});
    struct Caso {
        const char* corpo;
        std::string inicio;  // the error text starts with this
    };
    // `pedido` is required and must be text. `contexto` may be left out, but a number or an array
    // is refused. The last case gets as far as the models and ends with two errors, as Groq has no
    // key here; its text stops at `JSON inválido` because the reader's own detail follows.
    const Caso casos[] = {
        {R"({"contexto":"x"})", "argumento `pedido` inválido no comando `ia_office`"},
        {R"({"pedido":7})", "argumento `pedido` inválido no comando `ia_office`"},
        {R"({"pedido":"p","contexto":3})", "argumento `contexto` inválido no comando `ia_office`"},
        {R"({"pedido":"p","contexto":["x"]})", "argumento `contexto` inválido no comando `ia_office`"},
        {R"({"pedido":"p"})", "gemini-3.5-flash: Quota exceeded | gemini-3.5-flash-lite: JSON inválido"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.corpo);
        falsos.esquecer_pedidos();
        const auto r = chamar("ia_office", c.corpo);
        ASSERT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::erro) << r.texto;
        EXPECT_TRUE(r.texto.starts_with(c.inicio)) << r.texto;
        EXPECT_EQ(r.texto.find("AIza-teste"), std::string::npos);
        // An argument error makes no attempt.
        if (c.inicio.starts_with("argumento")) {
            EXPECT_TRUE(falsos.pedidos().empty());
        }
    }
    // Groq's key was not set in this test, so removing this one leaves none, and the command's
    // error is the fixed text with no service name in front.
    chaves.gemini.definir(std::nullopt);
    const auto r = chamar("ia_office", R"({"pedido":"p"})");
    EXPECT_EQ(r.texto, kSemChaveIa);
}

}  // namespace
}  // namespace qel::ia
