/*
 * Exercises command dispatch end to end: finding a name, reading its arguments, fetching shared
 * state, running the body and turning its result into an answer. A call enters through the fake
 * platform, reaches comando_despachar by way of the dispatcher that SetUp installs, and comes back
 * as a Recebido whose tipo and texto the tests compare. Bodies are registered in the fixture's
 * Tabela before the call, under names that the fixed command table must already contain. The
 * thread that runs the test plays the main thread, which is what the synchronous and asynchronous
 * tests measure against.
 */
#include "base/json.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/despachar.hpp"
#include "lib/despacho/nomes.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/principal_esperar.hpp"
#include "plataforma/falsa/falsa.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>

namespace {

using plataforma::falsa::PlataformaFalsa;
using plataforma::falsa::Recebido;
using namespace qel;
using namespace qel::despacho;

// A state type for lookup by type. The default 7 tells the first registered object from the later
// one that carries 99.
struct MotorTeste {
    int n = 7;
};
// Stays out of app.estados in these tests, so it serves as the state that is still missing once
// MotorTeste is there.
struct PastaDadosTeste {
    std::string caminho = "/dados";
};

// A record argument that decodes itself: ler_json gives either the record or a text saying which
// key failed.
struct PosicaoTeste {
    std::string rotulo;
    double x = 0;
    static std::expected<PosicaoTeste, std::string> ler_json(const base::Json& j) {
        auto r = j.find("rotulo");
        auto x = j.find("x");
        // The end() test must come first, since an end iterator cannot be dereferenced. A key of
        // the wrong type gets the same text as an absent one, and a value that is not an object
        // also ends here because find then gives end().
        if (r == j.end() || !r->is_string()) return std::unexpected("falta rotulo");
        if (x == j.end() || !x->is_number()) return std::unexpected("falta x");
        return PosicaoTeste{r->get<std::string>(), x->get<double>()};
    }
};

// Member order matters: app is built from plat, runtime and relogio, so they are declared before
// it and destroyed after it. The lambdas set in SetUp capture this and reach the members through
// it.
struct Fixture : ::testing::Test {
    PlataformaFalsa plat;
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::RelogioFalso relogio;
    Aplicacao app{plat, runtime, relogio, {}, {}};
    Tabela tabela;
    std::vector<std::string> ordem;  // bodies that ran, in order

    void SetUp() override {
        // Has to run on the test's own thread, as that is the one marked as main.
        runtime.marcar_thread_principal();
        // Work meant for the main thread is posted to the fake platform's application instead of
        // running where it was requested.
        runtime.definir_principal([this](std::function<void()> fn) { plat.app().postar(std::move(fn)); });
        // The table is looked at when a call arrives, so a test can register its bodies after
        // SetUp has finished.
        plat.app().definir_despachante([this](plataforma::Chamada& c) { return comando_despachar(app, tabela, c); });
    }

    // Sends one call and waits for its answer, whichever mode the command has. A missing answer is
    // recorded as a failure and replaced by an error value, so the caller can still read tipo and
    // texto. EXPECT is used because the ASSERT macros need a function that returns void.
    Recebido chamar(const std::string& nome, const std::string& corpo) {
        auto r = plat.chamar(nome, corpo);
        auto v = plat.esperar(r);
        EXPECT_TRUE(v.has_value()) << nome << " sem resposta";
        return v.value_or(Recebido{Recebido::Tipo::erro, "sem resposta"});
    }
};

// Checks the order of the table between neighbours, which is enough to prove it for the whole
// table. Shorter names come first: aba_url (7 bytes) goes before aba_criar (9). Equal lengths are
// settled by bytes: aba_dormir goes before aba_voltar, both 10 long, because d sorts before v.
TEST(NomesComandos, TableHasEveryNameOnceSortedByLengthThenBytes) {
    std::set<std::string_view> vistos;
    for (std::size_t i = 0; i < kNumComandos; ++i) {
        const auto& c = comando(i);
        // insert gives false in second when the name was already there, which catches a duplicate.
        EXPECT_TRUE(vistos.insert(c.nome).second) << c.nome;
        // Looking up a name must lead back to the position it was read from.
        EXPECT_EQ(comando_indice(c.nome), i) << c.nome;
        if (i > 0) {
            const auto& a = comando(i - 1);
            EXPECT_TRUE(a.nome.size() < c.nome.size() || (a.nome.size() == c.nome.size() && a.nome < c.nome)) << c.nome;
        }
    }
    // Adding or removing a command means changing this number too.
    EXPECT_EQ(vistos.size(), 119u);
    // The mode belongs to the name in the table, not to the registration: the tests below call
    // registrar without giving one, and the name alone decides whether the body runs on the
    // calling thread.
    EXPECT_EQ(comando(*comando_indice("perfil_guardados")).modo, Modo::sincrono);
    EXPECT_EQ(comando(*comando_indice("aba_criar")).modo, Modo::assincrono);
    EXPECT_EQ(comando(*comando_indice("aba_dormir")).modo, Modo::sincrono);
    EXPECT_EQ(comando(*comando_indice("traducao_modelo")).modo, Modo::assincrono);
}

// Near misses of a real name: another case, a space after or before, one letter short, one letter
// too many, and nothing at all.
TEST(NomesComandos, OnlyExactNamesMatch) {
    const char* casos[] = {"Aba_voltar", "aba_voltar ", " aba_voltar", "aba_volta", "aba_voltarr", ""};
    for (const char* c : casos) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(comando_indice(c).has_value());
    }
    // The explicit length 11 keeps the NUL after the 10 letters. Built from the bare literal, the
    // view would stop at the NUL and match the real name.
    EXPECT_FALSE(comando_indice(std::string_view("aba_voltar\0", 11)).has_value());
    EXPECT_TRUE(comando_indice("aba_voltar").has_value());
}

TEST_F(Fixture, UnknownNameIsNotHandledAndNothingRuns) {
    bool rodou = false;
    // A real body is registered so that the refusals below come from the name and not from an
    // empty table.
    tabela.registrar("aba_voltar", [&](std::string) { rodou = true; }, arg<std::string>("label"));
    for (const char* nome : {"Aba_voltar", "aba_voltar ", "aba_volta"}) {
        SCOPED_TRACE(nome);
        const auto r = chamar(nome, R"({"label":"x"})");
        EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
        EXPECT_EQ(r.texto, erro_nao_encontrado(nome));
    }
    EXPECT_FALSE(rodou);
    // The exact name does reach the body, which shows the earlier calls failed by their spelling
    // alone. A body that returns void answers null.
    EXPECT_EQ(chamar("aba_voltar", R"({"label":"x"})").texto, "null");
    EXPECT_TRUE(rodou);
}

// The name is in the command table but nothing was registered for it here. That is a different
// error from an unknown name, and its text must say which command is unavailable.
TEST_F(Fixture, KnownNameWithoutBodyIsRejectedClearly) {
    const auto r = chamar("trilha_montar", R"({"assunto":"x"})");
    EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
    EXPECT_NE(r.texto.find("trilha_montar"), std::string::npos);
    EXPECT_NE(r.texto.find("não está disponível"), std::string::npos);
}

TEST_F(Fixture, ArgumentsAreReadInOrderAndTheFirstFailureNamesKeyAndCommand) {
    int chamadas = 0;
    // The descriptors after the body match its parameters by position. p_app supplies the
    // application and takes no key from the call, so rotulo is the first key read and dormir the
    // second.
    tabela.registrar("aba_dormir", [&](Aplicacao&, std::string, bool) { ++chamadas; }, p_app, arg<std::string>("rotulo"),
                     arg<bool>("dormir"));
    auto r = chamar("aba_dormir", R"({"rotulo":"site-1"})");
    EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
    EXPECT_NE(r.texto.find("`dormir`"), std::string::npos) << r.texto;
    EXPECT_NE(r.texto.find("`aba_dormir`"), std::string::npos) << r.texto;
    // rotulo missing too: the first declared key is the one reported
    r = chamar("aba_dormir", R"({"label":"site-1"})");
    EXPECT_NE(r.texto.find("`rotulo`"), std::string::npos) << r.texto;
    // Neither refused call ran the body: all arguments must be read before it starts.
    EXPECT_EQ(chamadas, 0);
    // extra keys are ignored
    r = chamar("aba_dormir", R"({"rotulo":"site-1","dormir":true,"extra":[1,2]})");
    EXPECT_EQ(r.tipo, Recebido::Tipo::json);
    EXPECT_EQ(r.texto, "null");
    EXPECT_EQ(chamadas, 1);
}

// One row of the argument table. corpo is a JSON pair, the command name followed by the arguments
// object, and aceito says whether the body should run.
struct CasoArg {
    const char* nome;
    const char* corpo;
    bool aceito;
};

TEST_F(Fixture, ArgumentKindsAndRanges) {
    std::string visto;
    // Each body in this test leaves a trace of what it received in visto, which is how the loop
    // below notices a body that ran with a refused argument.
    tabela.registrar("download_abrir", [&](std::uint64_t id) { visto = std::to_string(id); }, arg<std::uint64_t>("id"));
    tabela.registrar("tres_d_cabeca", [&](float x, float y) { visto = std::to_string(x + y); }, arg<float>("x"), arg<float>("y"));
    tabela.registrar("trilha_contexto", [&](std::string, std::uint32_t s) { visto = std::to_string(s); }, arg<std::string>("artigo"),
                     arg<std::uint32_t>("secao"));
    tabela.registrar("gesto_rolar_tela", [&](std::int32_t x, std::int32_t, std::int32_t) { visto = std::to_string(x); },
                     arg<std::int32_t>("x"), arg<std::int32_t>("y"), arg<std::int32_t>("delta"));
    tabela.registrar("dados_limpar", [&](std::int64_t d, bool, bool, bool, bool, bool) { visto = std::to_string(d); },
                     arg<std::int64_t>("desdeMs"), arg<bool>("sites"), arg<bool>("buscas"), arg<bool>("cookies"), arg<bool>("cache"),
                     arg<bool>("senhas"));
    // An absent colour writes "sem", so an accepted call without cor still differs from a body
    // that did not run.
    tabela.registrar("aba_criar", [&](std::optional<Cor> cor) { visto = cor ? std::to_string(cor->r + cor->g + cor->b) : "sem"; },
                     arg<std::optional<Cor>>("cor"));
    tabela.registrar("historico_visitados", [&](std::vector<std::string> v) { visto = std::to_string(v.size()); },
                     arg<std::vector<std::string>>("urls"));
    tabela.registrar("aba_traducao_aplicar",
                     [&](std::vector<std::pair<std::uint64_t, std::string>> v) { visto = v.empty() ? "" : v[0].second; },
                     arg<std::vector<std::pair<std::uint64_t, std::string>>>("itens"));
    tabela.registrar("janelas_mover", [&](std::vector<PosicaoTeste> v) { visto = v.empty() ? "" : v[0].rotulo; },
                     arg<std::vector<PosicaoTeste>>("itens"));
    tabela.registrar("tres_d_definir", [&](std::uint8_t f) { visto = std::to_string(f); }, arg<std::uint8_t>("forca"));

    // Most rows sit on a limit or one step past it: 4294967296 is one more than a uint32 holds,
    // -2147483649 one less than an int32, 256 one more than a byte. Integer kinds refuse 3.0,
    // while float kinds accept a whole number such as 0.
    const CasoArg casos[] = {
        {"u64 inteiro", R"(["download_abrir", {"id":3}])", true},
        {"u64 com fração", R"(["download_abrir", {"id":3.0}])", false},  // a fraction is not an integer
        {"u64 negativo", R"(["download_abrir", {"id":-1}])", false},
        {"u64 texto", R"(["download_abrir", {"id":"3"}])", false},
        {"u64 máximo", R"(["download_abrir", {"id":18446744073709551615}])", true},
        {"u64 null", R"(["download_abrir", {"id":null}])", false},
        {"f32 de inteiro", R"(["tres_d_cabeca", {"x":0,"y":1}])", true},
        {"f32 texto", R"(["tres_d_cabeca", {"x":"0","y":1}])", false},
        {"u32 acima", R"(["trilha_contexto", {"artigo":"a","secao":4294967296}])", false},
        {"u32 zero", R"(["trilha_contexto", {"artigo":"a","secao":0}])", true},
        {"i32 mínimo", R"(["gesto_rolar_tela", {"x":-2147483648,"y":0,"delta":0}])", true},
        {"i32 abaixo", R"(["gesto_rolar_tela", {"x":-2147483649,"y":0,"delta":0}])", false},
        {"i64 falta flag", R"(["dados_limpar", {"desdeMs":0,"sites":true,"buscas":true,"cookies":true,"cache":true}])", false},
        {"i64 completo", R"(["dados_limpar", {"desdeMs":0,"sites":false,"buscas":false,"cookies":false,"cache":true,"senhas":false}])", true},
        {"cor ausente", R"(["aba_criar", {}])", true},
        {"cor null", R"(["aba_criar", {"cor":null}])", true},
        {"cor ok", R"(["aba_criar", {"cor":[1,2,255]}])", true},
        {"cor curta", R"(["aba_criar", {"cor":[1,2]}])", false},
        {"cor fora", R"(["aba_criar", {"cor":[1,2,256]}])", false},
        {"lista ok", R"(["historico_visitados", {"urls":["a","b"]}])", true},
        {"lista com número", R"(["historico_visitados", {"urls":["a",1]}])", false},
        {"lista não lista", R"(["historico_visitados", {"urls":"a"}])", false},
        {"pares ok", R"(["aba_traducao_aplicar", {"itens":[[1,"um"]]}])", true},
        {"par curto", R"(["aba_traducao_aplicar", {"itens":[[1]]}])", false},
        {"registro ok", R"(["janelas_mover", {"itens":[{"rotulo":"a","x":1}]}])", true},
        {"registro sem chave", R"(["janelas_mover", {"itens":[{"rotulo":"a"}]}])", false},
        {"u8 255", R"(["tres_d_definir", {"forca":255}])", true},
        {"u8 256", R"(["tres_d_definir", {"forca":256}])", false},
        {"u8 -1", R"(["tres_d_definir", {"forca":-1}])", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // value() throws on malformed text, so a typing mistake in a row fails the test instead of
        // passing as a refusal.
        const auto j = base::json_ler(c.corpo).value();
        // Without this, the trace of an earlier accepted row would look like a refused body having
        // run.
        visto.clear();
        // Splits the pair and writes the arguments back as text: the row for "u8 256" calls
        // tres_d_definir with {"forca":256}. A 3.0 keeps its point on the way, so the fraction row
        // still tests a fraction.
        const auto r = chamar(j[0].get<std::string>(), base::json_texto(j[1]));
        EXPECT_EQ(r.tipo == Recebido::Tipo::json, c.aceito) << r.texto;
        if (!c.aceito) {
            EXPECT_TRUE(visto.empty()) << "o corpo rodou com argumento recusado";
        }
    }
}

TEST_F(Fixture, OptionalFlagAbsentOrNullIsNone) {
    std::vector<std::string> cliques;
    tabela.registrar("gesto_clicar_tela",
                     [&](std::int32_t, std::int32_t, std::optional<bool> direito, std::optional<bool>) {
                         // Absent and null both arrive as an empty optional and count as false
                         // here, giving "esquerdo".
                         cliques.push_back(direito.value_or(false) ? "direito" : "esquerdo");
                     },
                     arg<std::int32_t>("x"), arg<std::int32_t>("y"), arg<std::optional<bool>>("direito"),
                     arg<std::optional<bool>>("voltar"));
    chamar("gesto_clicar_tela", R"({"x":1,"y":2})");
    chamar("gesto_clicar_tela", R"({"x":1,"y":2,"direito":null})");
    chamar("gesto_clicar_tela", R"({"x":1,"y":2,"direito":false})");
    chamar("gesto_clicar_tela", R"({"x":1,"y":2,"direito":true})");
    // Optional does not mean lenient: a present value of the wrong type is an error, and this call
    // adds nothing to cliques, which ends with four entries for five calls.
    EXPECT_EQ(chamar("gesto_clicar_tela", R"({"x":1,"y":2,"direito":"sim"})").tipo, Recebido::Tipo::erro);
    EXPECT_EQ(cliques, (std::vector<std::string>{"esquerdo", "esquerdo", "esquerdo", "direito"}));

    std::optional<std::uint64_t> limite_visto;
    tabela.registrar("historico_listar",
                     [&](std::string, std::optional<std::uint64_t> limite) {
                         // The default of 300 is the body's own; the argument reader hands over an
                         // empty optional for null.
                         limite_visto = limite.value_or(300);
                         return std::vector<int>{};
                     },
                     arg<std::string>("filtro"), arg<std::optional<std::uint64_t>>("limite"));
    EXPECT_EQ(chamar("historico_listar", R"({"filtro":"","limite":null})").texto, "[]");
    EXPECT_EQ(limite_visto, 300u);
    EXPECT_EQ(chamar("historico_listar", R"({"filtro":"","limite":"10"})").tipo, Recebido::Tipo::erro);
}

// States are found by type. The name given to estado appears in the error text, which is why
// MotorTeste can be called "estado" in one command and "motor" in another and a single
// registration serves both.
TEST_F(Fixture, StatesAreLookedUpInDeclarationOrder) {
    tabela.registrar("indexador_rotas_restantes", [](std::shared_ptr<MotorTeste>, std::shared_ptr<PastaDadosTeste>) { return 1u; },
                     estado<MotorTeste>("estado"), estado<PastaDadosTeste>("dirDados"));
    tabela.registrar("motor_estado", [](std::shared_ptr<MotorTeste> m) { return m->n; }, estado<MotorTeste>("motor"));
    auto r = chamar("indexador_rotas_restantes", "{}");
    EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
    EXPECT_NE(r.texto.find("`estado`"), std::string::npos) << r.texto;  // the first missing one, though both are
    r = chamar("motor_estado", "{}");
    EXPECT_EQ(r.texto, erro_estado("motor_estado", "motor"));
    // Registered after the commands and after a failed call, yet the next call finds it: the
    // lookup happens on each call, not at registration.
    app.estados.registrar(std::make_shared<MotorTeste>());
    EXPECT_EQ(chamar("motor_estado", "{}").texto, "7");
    // With MotorTeste present, the first lookup passes and the error moves on to the second state.
    r = chamar("indexador_rotas_restantes", "{}");
    EXPECT_NE(r.texto.find("`dirDados`"), std::string::npos) << r.texto;
    // A second registration of the same type keeps the first object.
    auto outro = std::make_shared<MotorTeste>();
    // A different number makes a replaced object visible: the answer would become 99 instead of
    // staying 7.
    outro->n = 99;
    EXPECT_FALSE(app.estados.registrar(outro));
    EXPECT_EQ(chamar("motor_estado", "{}").texto, "7");
}

TEST_F(Fixture, ResultKinds) {
    tabela.registrar("bloqueio_ligado", [] { return true; });
    // The value side is answered as JSON text, quotes included, and the error side as an error
    // with its plain text.
    tabela.registrar("aba_url", [](std::string l) -> std::expected<std::string, std::string> {
        if (l == "x") return std::unexpected("aba não encontrada");
        return "https://a/" + l;
    }, arg<std::string>("label"));
    // An empty optional answers null and a pair becomes a two-element array, so 812 and 433 give
    // [812,433].
    tabela.registrar("gesto_cursor_ir", [](std::int32_t x, std::int32_t y) -> std::optional<std::pair<std::int32_t, std::int32_t>> {
        if (x < 0) return std::nullopt;
        return std::pair{x, y};
    }, arg<std::int32_t>("x"), arg<std::int32_t>("y"));
    // The length 2 is needed because the data starts with a NUL, where a C string would end. With
    // url "m" the answer is three bytes, sent as bytes and not as JSON.
    tabela.registrar("traducao_modelo", [](std::string u) { return BytesBrutos{std::string("\x00\x01", 2) + u}; }, arg<std::string>("url"));
    // With no value to send, success answers null, the same as a void body.
    tabela.registrar("bloqueio_definir", [](bool l) -> std::expected<void, std::string> {
        if (!l) return std::unexpected("não deu");
        return {};
    }, arg<bool>("ligado"));

    EXPECT_EQ(chamar("bloqueio_ligado", "{}").texto, "true");
    EXPECT_EQ(chamar("aba_url", R"({"label":"y"})").texto, R"("https://a/y")");
    const auto erro = chamar("aba_url", R"({"label":"x"})");
    EXPECT_EQ(erro.tipo, Recebido::Tipo::erro);
    EXPECT_EQ(erro.texto, "aba não encontrada");  // the body's text, unchanged
    EXPECT_EQ(chamar("gesto_cursor_ir", R"({"x":812,"y":433})").texto, "[812,433]");
    EXPECT_EQ(chamar("gesto_cursor_ir", R"({"x":-1,"y":433})").texto, "null");
    const auto bytes = chamar("traducao_modelo", R"({"url":"m"})");
    EXPECT_EQ(bytes.tipo, Recebido::Tipo::bytes);
    EXPECT_EQ(bytes.texto, std::string("\x00\x01m", 3));
    EXPECT_EQ(chamar("bloqueio_definir", R"({"ligado":true})").texto, "null");
    EXPECT_EQ(chamar("bloqueio_definir", R"({"ligado":false})").texto, "não deu");
}

// A raw bytes body has no keys to read, so a command with arguments fails with a text that
// mentions bytes. A command without arguments has nothing to read from the body and answers
// normally.
TEST_F(Fixture, RawBytesBodyFailsEveryArgumentButNotArgumentFreeCommands) {
    tabela.registrar("historico_listar", [](std::string, std::optional<std::uint64_t>) { return 0; }, arg<std::string>("filtro"),
                     arg<std::optional<std::uint64_t>>("limite"));
    tabela.registrar("bloqueio_ligado", [] { return false; });
    auto r = plat.esperar(plat.chamar_bytes("historico_listar", "\x01\x02"));
    // ASSERT stops the test here, since the next lines dereference r.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, Recebido::Tipo::erro);
    EXPECT_NE(r->texto.find("bytes"), std::string::npos);
    r = plat.esperar(plat.chamar_bytes("bloqueio_ligado", "\x01"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->texto, "false");
}

TEST_F(Fixture, CallsFromSitePagesNeverReachACommand) {
    bool rodou = false;
    tabela.registrar("sair_de_vez", [&](Aplicacao&) { rodou = true; }, p_app);
    // interna=false marks the call as coming from a site page. The command is registered and needs
    // no key, so the origin is the one thing left to refuse it for.
    auto r = plat.esperar(plat.chamar("sair_de_vez", "{}", /*interna=*/false, "site-1-abcd"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, Recebido::Tipo::erro);
    EXPECT_FALSE(rodou);
}

TEST_F(Fixture, SyncCallsRunInOrderOnTheCallingThread) {
    const auto principal = std::this_thread::get_id();
    // A plain bool is enough because these bodies run on this thread; the asynchronous tests use
    // atomics.
    bool mesma_thread = true;
    tabela.registrar("teste_marca", [&](std::string msg) {
        mesma_thread = mesma_thread && std::this_thread::get_id() == principal;
        ordem.push_back(msg);
    }, arg<std::string>("msg"));
    std::vector<plataforma::falsa::RespostaEsperada> rs;
    for (int i = 0; i < 20; ++i) {
        // Builds the body by hand: for i = 3 the text is {"msg":"3"}.
        rs.push_back(plat.chamar("teste_marca", R"({"msg":")" + std::to_string(i) + "\"}"));
        EXPECT_TRUE(rs.back().chegou()) << "a sync call is answered before the dispatcher returns";
    }
    ASSERT_EQ(ordem.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ordem[static_cast<std::size_t>(i)], std::to_string(i));
    EXPECT_TRUE(mesma_thread);
}

TEST_F(Fixture, AsyncCallsRunOffTheMainThreadAndAnswerInCompletionOrder) {
    // Holds the first body open until the test has seen the second call answered, so the
    // completion order does not depend on timing.
    std::promise<void> libera_primeiro;
    // A shared future can be copied, which lets the body capture its own copy by value.
    auto liberado = libera_primeiro.get_future().share();
    const auto principal = std::this_thread::get_id();
    // Written by bodies running off the main thread and read by the test, hence atomic.
    std::atomic<bool> fora_da_principal{true};
    tabela.registrar("fonte_lugares", [&, liberado](std::string) {
        fora_da_principal = fora_da_principal && std::this_thread::get_id() != principal;
        liberado.wait();  // the first call is still running when the second one ends
        return std::string("lugares");
    }, arg<std::string>("assunto"));
    tabela.registrar("busca_sugestoes", [&](std::string) {
        fora_da_principal = fora_da_principal && std::this_thread::get_id() != principal;
        // a body may hand work to the main thread and wait for it
        const auto na_principal = no_principal_ate(app, std::chrono::seconds(30), [&] { return std::this_thread::get_id() == principal; });
        // An empty result counts as false, so the "true" expected below proves that the work ran,
        // and ran on the main thread.
        return na_principal.value_or(false);
    }, arg<std::string>("texto"));
    auto primeiro = plat.chamar("fonte_lugares", R"({"assunto":"a"})");
    auto segundo = plat.chamar("busca_sugestoes", R"({"texto":"b"})");
    EXPECT_FALSE(primeiro.chegou());  // async: the dispatcher returned before the body ended
    // The second body is waiting for work posted to this very thread, so esperar has to let posted
    // work run while it waits; a plain blocking wait here would leave both sides stuck until the
    // 30 second limit.
    const auto r2 = plat.esperar(segundo);
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->texto, "true");
    EXPECT_FALSE(primeiro.chegou());
    // Must come after the check that the first call is still open and before waiting for its
    // answer, which cannot arrive until this releases the body.
    libera_primeiro.set_value();
    const auto r1 = plat.esperar(primeiro);
    ASSERT_TRUE(r1);
    EXPECT_EQ(r1->texto, R"("lugares")");
    EXPECT_TRUE(fora_da_principal);
}

// For an asynchronous command a bad argument still produces an ordinary error answer, and the body
// is skipped just as in the synchronous case.
TEST_F(Fixture, AsyncArgumentErrorsAreReportedByTheTask) {
    std::atomic<bool> rodou{false};
    tabela.registrar("fonte_musica", [&](std::string, bool) {
        rodou = true;
        return 0;
    }, arg<std::string>("assunto"), arg<bool>("explicita"));
    const auto r = chamar("fonte_musica", R"({"assunto":"x"})");
    EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
    EXPECT_NE(r.texto.find("`explicita`"), std::string::npos);
    EXPECT_FALSE(rodou);
}

TEST_F(Fixture, ABodyThatThrowsIsRejectedNotLost) {
    // The explicit return type is needed: a lambda that only throws would be deduced as returning
    // void, a different result kind.
    tabela.registrar("bloqueio_ligado", []() -> bool { throw std::runtime_error("quebrou"); });
    const auto r = chamar("bloqueio_ligado", "{}");
    EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
    // The exception's own message must survive in the error text.
    EXPECT_NE(r.texto.find("quebrou"), std::string::npos);
}

TEST(TabelaDeath, RegisteringANameOutsideTheTableStops) {
    Tabela t;
    // EXPECT_DEATH runs the statement in a child process and matches the text against what it
    // writes to stderr, so t in this process stays unchanged.
    EXPECT_DEATH(t.registrar("nao_existe", [] { return 1; }), "não é um comando da tabela");
    // This registration is made in the test's own process, so the child started by the next line
    // inherits it and meets the name for the second time.
    t.registrar("bloqueio_ligado", [] { return 1; });
    EXPECT_DEATH(t.registrar("bloqueio_ligado", [] { return 1; }), "registrado duas vezes");
}

}  // namespace
