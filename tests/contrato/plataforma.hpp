#pragma once
// The platform layer's contract: one parameterised suite per interface (App, Janelas, Webviews, Eventos, Sistema),
// run on every back end, so the fake stays honest and every success path and refusal is exercised on the real one
// too. A back end's test file defines its `Fundo` and instantiates the suites with it.
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"
#include "plataforma/plataforma.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qel::contrato {

// What a back end gives the suites: how to build it, and how to see what only it can show.
struct Fundo {
    const char* nome;
    std::function<std::unique_ptr<plataforma::Plataforma>()> criar;
    // The autostart entry's command line and program as the session would find them; none when there is no entry.
    std::function<std::optional<plataforma::Sistema::EntradaAutoinicio>(plataforma::Plataforma&, const std::string& id)>
        autoinicio;
    // Makes writing the autostart entry fail, until `liberar_autoinicio`.
    std::function<void(plataforma::Plataforma&)> recusar_autoinicio;
    std::function<void(plataforma::Plataforma&)> liberar_autoinicio;
    // The payloads of event `nome` that internal pages of `janela` received. `chamadas` are the page calls the
    // suite's dispatcher collected ("<webview> <body>" for each event a page reported; the suite's webviews are
    // named after their windows).
    std::function<std::vector<std::string>(plataforma::Plataforma&, const std::vector<std::string>& chamadas,
                                           const std::string& nome, const std::string& janela)>
        eventos_recebidos;
    // Puts `texto` as the whole text of the webview's page (what a find in the page then searches).
    std::function<void(plataforma::Plataforma&, const std::string& rotulo, const std::string& texto)> texto_da_pagina;
    // The system asks the process to end (a signal, on the real one).
    std::function<void(plataforma::Plataforma&, plataforma::App::PedidoFim)> pedir_fim;
};

inline std::string nome_do_fundo(const ::testing::TestParamInfo<Fundo>& i) { return i.param.nome; }

struct Contrato : ::testing::TestWithParam<Fundo> {
    // A back end may hand blocking work (reading a page's files) to the process's runtime.
    base::Runtime runtime{base::Runtime::Opcoes{2, 2}};
    std::unique_ptr<plataforma::Plataforma> plat;
    std::mutex trava;
    std::vector<std::string> chamadas;  // page calls to contrato_evento: "<webview> <corpo>"

    void SetUp() override {
        base::runtime_definir(&runtime);
        plat = GetParam().criar();
        ASSERT_TRUE(plat) << "back end indisponível (sem DISPLAY? rode sob xvfb-run)";
        plat->app().definir_despachante([this](plataforma::Chamada& c) {
            if (c.nome != "contrato_evento") return false;
            {
                std::lock_guard t(trava);
                chamadas.push_back(c.origem + " " + c.corpo);
            }
            c.resposta->json("null");
            return true;
        });
    }
    void TearDown() override {
        if (plat) GetParam().liberar_autoinicio(*plat);
        plat.reset();
    }

    // Runs the loop until `pronto` holds or `limite` passes, checked on the loop every 10 ms; answers `pronto()`.
    // The checks are posted from a thread of their own, so the loop stays free for its other sources between them.
    bool girar(const std::function<bool()>& pronto, std::chrono::milliseconds limite = std::chrono::seconds(30)) {
        const auto prazo = std::chrono::steady_clock::now() + limite;
        auto fim = std::make_shared<std::atomic<bool>>(false);
        auto relogio = base::Thread::iniciar("contrato-girar", [this, fim, pronto, prazo] {
            while (!fim->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                plat->app().postar([this, fim, pronto, prazo] {
                    if (fim->load()) return;
                    if (pronto() || std::chrono::steady_clock::now() >= prazo) {
                        fim->store(true);
                        plat->app().sair(0);
                    }
                });
            }
        });
        if (!relogio) return false;
        plat->app().rodar();
        fim->store(true);
        relogio->juntar();
        return pronto();
    }
    std::vector<std::string> coletadas() {
        std::lock_guard t(trava);
        return chamadas;
    }
};

struct ContratoApp : Contrato {};
struct ContratoJanelas : Contrato {};
struct ContratoWebviews : Contrato {};
struct ContratoEventos : Contrato {};
struct ContratoSistema : Contrato {};
struct ContratoEntrada : Contrato {};

TEST_P(ContratoApp, PostsQueueFromAnyThreadRunInOrderOnTheMainThreadAndStopWithTheLoop) {
    const auto principal = std::this_thread::get_id();
    std::vector<std::string> passos;
    std::vector<std::string> linhas;
    std::mutex t_linhas;
    base::log_capturar([&](std::string_view l) {
        std::lock_guard g(t_linhas);
        linhas.emplace_back(l);
    });
    auto& app = plat->app();
    app.postar([&] { passos.push_back(std::this_thread::get_id() == principal ? "principal" : "fora"); });
    EXPECT_TRUE(passos.empty()) << "a post never runs inside postar";
    auto t = base::Thread::iniciar("contrato-postar", [&] {
        app.postar([&] { passos.push_back(std::this_thread::get_id() == principal ? "trabalhador→principal" : "trabalhador→fora"); });
    });
    ASSERT_TRUE(t);
    t->juntar();
    app.postar([] { throw std::runtime_error("falha de teste"); });
    app.postar([&] {
        passos.push_back("depois do erro");
        app.sair(3);
    });
    EXPECT_EQ(app.rodar(), 3);
    std::atomic<bool> depois{false};
    app.postar([&] { depois = true; });
    auto tarde = base::Thread::iniciar("contrato-tarde", [&] { app.postar([&] { depois = true; }); });
    ASSERT_TRUE(tarde);
    tarde->juntar();
    base::log_capturar(nullptr);
    EXPECT_EQ(passos, (std::vector<std::string>{"principal", "trabalhador→principal", "depois do erro"}));
    EXPECT_FALSE(depois);
    std::size_t morreu = 0, descartada = 0;
    for (const auto& l : linhas) {
        morreu += l == "[plataforma] função postada morreu: falha de teste";
        descartada += l == "[plataforma] função postada depois do fim do loop: descartada";
    }
    EXPECT_EQ(morreu, 1u);
    EXPECT_EQ(descartada, 2u);
}

// Once the application set its handler, each of the system's end requests reaches it on the main thread, from the
// loop, and a later one does too; the loop ends only when the handler says so.
TEST_P(ContratoApp, TheSystemsEndRequestsReachTheHandlerOnTheMainThreadFromTheLoop) {
    using Pedido = plataforma::App::PedidoFim;
    auto& app = plat->app();
    const auto principal = std::this_thread::get_id();
    std::vector<Pedido> recebidos;
    bool fora = false;
    app.ao_pedido_fim([&](Pedido p) {
        fora = fora || std::this_thread::get_id() != principal;
        recebidos.push_back(p);
        if (recebidos.size() == 3) GetParam().pedir_fim(*plat, Pedido::terminar);
        if (recebidos.size() == 4) app.sair(5);
    });
    for (Pedido p : {Pedido::terminar, Pedido::interromper, Pedido::desligar}) GetParam().pedir_fim(*plat, p);
    EXPECT_TRUE(recebidos.empty()) << "never inside the request: from the loop";
    EXPECT_EQ(app.rodar(), 5);
    ASSERT_EQ(recebidos.size(), 4u);
    EXPECT_EQ(recebidos.back(), Pedido::terminar);
    recebidos.pop_back();
    std::sort(recebidos.begin(), recebidos.end());  // three signals at once come in no fixed order
    EXPECT_EQ(recebidos, (std::vector<Pedido>{Pedido::terminar, Pedido::interromper, Pedido::desligar}));
    EXPECT_FALSE(fora);
}

TEST_P(ContratoJanelas, CreateShowHideMinimiseFocusAndDestroyByLabel) {
    auto& j = plat->janelas();
    std::vector<std::string> destruidas;
    j.ao_destruir([&](std::string_view r) { destruidas.emplace_back(r); });
    ASSERT_TRUE(j.criar("contrato", {"Contrato", 320, 200, false, true}));
    EXPECT_FALSE(j.criar("contrato", {"De novo", 320, 200, false, true})) << "a label names one window";
    EXPECT_TRUE(j.existe("contrato"));
    EXPECT_FALSE(j.visivel("contrato"));
    EXPECT_TRUE(j.mostrar("contrato"));
    EXPECT_TRUE(j.visivel("contrato"));
    EXPECT_TRUE(j.focar("contrato"));
    EXPECT_TRUE(j.definir_titulo("contrato", "outro título"));
    EXPECT_TRUE(j.pedir_atencao("contrato"));
    EXPECT_TRUE(j.minimizar("contrato"));
    EXPECT_TRUE(j.desminimizar("contrato"));
    EXPECT_TRUE(j.mover("contrato", 30, 40));
    EXPECT_TRUE(j.ignorar_cursor("contrato", true));
    EXPECT_TRUE(j.ignorar_cursor("contrato", false));
    EXPECT_TRUE(j.redimensionar("contrato", 420, 310));
    EXPECT_TRUE(j.esconder("contrato"));
    EXPECT_FALSE(j.visivel("contrato"));
    const auto escala = j.fator_escala("contrato");
    ASSERT_TRUE(escala.has_value());
    EXPECT_GE(*escala, 1.0);
    EXPECT_TRUE(j.destruir("contrato"));
    EXPECT_FALSE(j.existe("contrato"));
    EXPECT_EQ(destruidas, std::vector<std::string>{"contrato"});
}

TEST_P(ContratoJanelas, CallsOnAnUnknownLabelAreRefused) {
    auto& j = plat->janelas();
    EXPECT_FALSE(j.existe("nenhuma"));
    EXPECT_FALSE(j.visivel("nenhuma"));
    EXPECT_FALSE(j.minimizada("nenhuma"));
    EXPECT_FALSE(j.mostrar("nenhuma"));
    EXPECT_FALSE(j.esconder("nenhuma"));
    EXPECT_FALSE(j.minimizar("nenhuma"));
    EXPECT_FALSE(j.desminimizar("nenhuma"));
    EXPECT_FALSE(j.focar("nenhuma"));
    EXPECT_FALSE(j.definir_titulo("nenhuma", "x"));
    EXPECT_FALSE(j.pedir_atencao("nenhuma"));
    EXPECT_FALSE(j.destruir("nenhuma"));
    EXPECT_FALSE(j.mover("nenhuma", 1, 2));
    EXPECT_FALSE(j.ignorar_cursor("nenhuma", true));
    EXPECT_FALSE(j.redimensionar("nenhuma", 10, 10));
    EXPECT_FALSE(j.fator_escala("nenhuma").has_value());
}

TEST_P(ContratoWebviews, CreateNavigateSleepWakeMoveAndIdentify) {
    ASSERT_TRUE(plat->janelas().criar("contrato", {"Contrato", 400, 300, true, true}));
    auto& w = plat->webviews();
    plataforma::OpcoesWebview o;
    o.url = "about:blank";
    o.area = plataforma::Retangulo{0, 0, 200, 100};
    ASSERT_TRUE(w.criar("filha", "contrato", o));
    EXPECT_FALSE(w.criar("filha", "contrato", o)) << "a label names one webview";
    EXPECT_TRUE(w.existe("filha"));
    {
        const auto r = w.rotulos();
        EXPECT_EQ(std::count(r.begin(), r.end(), "filha"), 1) << "every webview is listed once";
    }
    EXPECT_NE(w.quadro_principal("filha"), 0u);
    ASSERT_TRUE(w.navegar("filha", "about:blank#segunda"));
    EXPECT_TRUE(girar([&] { return w.url("filha") == std::optional<std::string>("about:blank#segunda"); }))
        << "url: " << w.url("filha").value_or("(nenhuma)");
    EXPECT_TRUE(w.executar("filha", "document.title = 'x';"));
    EXPECT_TRUE(girar([&] { return w.na_tela("filha"); })) << "shown inside its window";
    EXPECT_TRUE(w.dormir("filha", true));
    EXPECT_TRUE(girar([&] { return !w.na_tela("filha"); })) << "asleep";
    EXPECT_TRUE(w.dormir("filha", false));
    w.mover_lote({{"filha", 10, 20}, {"nenhuma", 1, 1}});  // unknown labels are skipped
    EXPECT_TRUE(w.existe("filha"));
    EXPECT_TRUE(girar([&] { return w.na_tela("filha"); })) << "awake and moved, still inside";
    EXPECT_TRUE(w.posicionar("filha", -20000, -20000));
    EXPECT_TRUE(girar([&] { return !w.na_tela("filha"); })) << "placed out of sight";
    EXPECT_FALSE(w.na_tela("nenhuma"));
    // A window's webviews go with it.
    EXPECT_TRUE(plat->janelas().destruir("contrato"));
    EXPECT_FALSE(w.existe("filha"));
    {
        const auto r = w.rotulos();
        EXPECT_EQ(std::count(r.begin(), r.end(), "filha"), 0) << "a closed webview is no longer listed";
    }
}

// Suspending gives a page's memory back; resuming brings it back at the address it had, and resuming a page that
// is not suspended leaves it where it is.
TEST_P(ContratoWebviews, ASuspendedPageKeepsItsAddressAndComesBackToIt) {
    ASSERT_TRUE(plat->janelas().criar("contrato", {"Contrato", 400, 300, true, true}));
    auto& w = plat->webviews();
    plataforma::OpcoesWebview o;
    o.url = "about:blank";
    o.area = plataforma::Retangulo{0, 0, 200, 100};
    ASSERT_TRUE(w.criar("filha", "contrato", o));
    ASSERT_TRUE(w.navegar("filha", "about:blank#um"));
    const auto em_um = [&] { return w.url("filha") == std::optional<std::string>("about:blank#um"); };
    ASSERT_TRUE(girar(em_um)) << "url: " << w.url("filha").value_or("(nenhuma)");
    EXPECT_TRUE(w.retomar("filha", 40));
    EXPECT_TRUE(em_um());
    EXPECT_TRUE(w.suspender("filha"));
    EXPECT_TRUE(em_um()) << "asleep, the page still names its address";
    EXPECT_TRUE(w.suspender("filha")) << "twice is harmless";
    EXPECT_TRUE(w.retomar("filha", 120));
    EXPECT_TRUE(girar(em_um)) << "url: " << w.url("filha").value_or("(nenhuma)");
    EXPECT_FALSE(w.suspender("nenhuma"));
    EXPECT_FALSE(w.retomar("nenhuma"));
}

TEST_P(ContratoWebviews, CallsOnAnUnknownLabelOrWindowAreRefused) {
    auto& w = plat->webviews();
    EXPECT_FALSE(w.criar("filha", "nenhuma", {})) << "a webview needs its window";
    EXPECT_FALSE(w.existe("nenhuma"));
    EXPECT_FALSE(w.navegar("nenhuma", "about:blank"));
    EXPECT_FALSE(w.executar("nenhuma", "1"));
    EXPECT_FALSE(w.dormir("nenhuma", true));
    EXPECT_FALSE(w.url("nenhuma").has_value());
    EXPECT_EQ(w.quadro_principal("nenhuma"), 0u);
}

// What a browser does in its pages by itself: steps along the engine's own back/forward list, the zoom, find in
// the page with its count (each request answered once, later), reloading and the keyboard focus.
TEST_P(ContratoWebviews, HistoryStepsZoomFindReloadAndFocus) {
    ASSERT_TRUE(plat->janelas().criar("contrato", {"Contrato", 400, 300, true, true}));
    auto& w = plat->webviews();
    plataforma::OpcoesWebview o;
    o.url = "about:blank";
    o.area = plataforma::Retangulo{0, 0, 300, 200};
    ASSERT_TRUE(w.criar("filha", "contrato", o));
    const auto em = [&](const char* url) { return [&w, url] { return w.url("filha") == std::optional<std::string>(url); }; };
    ASSERT_TRUE(w.navegar("filha", "about:blank#um"));
    ASSERT_TRUE(girar(em("about:blank#um")));
    ASSERT_TRUE(w.navegar("filha", "about:blank#dois"));
    ASSERT_TRUE(girar([&] { return em("about:blank#dois")() && w.pode_voltar("filha"); }));
    EXPECT_FALSE(w.pode_avancar("filha"));
    EXPECT_TRUE(w.voltar("filha"));
    EXPECT_TRUE(girar([&] { return em("about:blank#um")() && w.pode_avancar("filha"); })) << w.url("filha").value_or("");
    EXPECT_TRUE(w.avancar("filha"));
    EXPECT_TRUE(girar(em("about:blank#dois"))) << w.url("filha").value_or("");

    EXPECT_TRUE(w.zoom_definir("filha", 1.5));
    EXPECT_EQ(w.zoom("filha"), std::optional<double>(1.5));
    for (double ruim : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(ruim);
        EXPECT_FALSE(w.zoom_definir("filha", ruim));
    }
    EXPECT_EQ(w.zoom("filha"), std::optional<double>(1.5));

    std::vector<plataforma::ResultadoBusca> achados;
    w.ao_busca([&](const plataforma::ResultadoBusca& r) { achados.push_back(r); });
    GetParam().texto_da_pagina(*plat, "filha", "gato um, GATO dois");
    using S = plataforma::SentidoBusca;
    EXPECT_FALSE(w.buscar("filha", "", S::nova)) << "an empty text is refused";
    ASSERT_TRUE(w.buscar("filha", "gato", S::nova));
    ASSERT_TRUE(w.buscar("filha", "gato", S::proxima));
    ASSERT_TRUE(w.buscar("filha", "cachorro", S::anterior));
    ASSERT_TRUE(girar([&] { return achados.size() >= 3; }));
    (void)girar([] { return false; }, std::chrono::milliseconds(200));  // room for an answer too many, which must not come
    ASSERT_EQ(achados.size(), 3u);
    EXPECT_TRUE(achados[0].achou);
    EXPECT_EQ(achados[0].sentido, S::nova);
    EXPECT_EQ(achados[0].total, 2u);
    EXPECT_EQ(achados[0].texto, "gato");
    EXPECT_TRUE(achados[1].achou);
    EXPECT_EQ(achados[1].sentido, S::proxima);
    EXPECT_FALSE(achados[2].achou) << "a step through another text searches anew";
    EXPECT_EQ(achados[2].sentido, S::nova);
    EXPECT_EQ(achados[2].total, 0u);
    EXPECT_TRUE(w.buscar_terminar("filha"));
    w.ao_busca(nullptr);

    EXPECT_TRUE(w.recarregar("filha", plataforma::Webviews::Recarga::sem_cache));
    EXPECT_TRUE(w.focar("filha"));
    {
        const char* r = "nenhuma";
        EXPECT_FALSE(w.imprimir(r));
        EXPECT_FALSE(w.recarregar(r, plataforma::Webviews::Recarga::normal));
        EXPECT_FALSE(w.voltar(r));
        EXPECT_FALSE(w.avancar(r));
        EXPECT_FALSE(w.pode_voltar(r));
        EXPECT_FALSE(w.pode_avancar(r));
        EXPECT_FALSE(w.zoom_definir(r, 1.0));
        EXPECT_FALSE(w.zoom(r).has_value());
        EXPECT_FALSE(w.buscar(r, "a", S::nova));
        EXPECT_FALSE(w.buscar_terminar(r));
        EXPECT_FALSE(w.focar(r));
    }
}

TEST_P(ContratoWebviews, EngineWorkThatAnswersLaterAnswersOnce) {
    ASSERT_TRUE(plat->janelas().criar("contrato", {"Contrato", 400, 300, true, true}));
    auto& w = plat->webviews();
    plataforma::OpcoesWebview o;
    o.url = "about:blank";
    o.area = plataforma::Retangulo{0, 0, 200, 100};
    ASSERT_TRUE(w.criar("filha", "contrato", o));
    std::atomic<int> capturas{0}, capturas_nenhuma{0}, limpezas{0}, limpezas_erro{0};
    std::optional<std::string> png;
    w.capturar("filha", [&](std::optional<std::string> p) {
        png = std::move(p);
        ++capturas;
    });
    w.capturar("nenhuma", [&](std::optional<std::string> p) { capturas_nenhuma += p ? 100 : 1; });
    EXPECT_EQ(capturas_nenhuma.load(), 1) << "an unknown label answers nothing, at once";
    // Kinds this store keeps nothing of: answered at once, as success.
    w.limpar_dados("filha", {plataforma::dados::kSenhas, 0, 60}, [&](auto r) { limpezas += r && *r ? 1 : 100; });
    w.limpar_dados("nenhuma", {plataforma::dados::kCookies, 0, 60}, [&](auto r) { limpezas_erro += r && !*r ? 1 : 100; });
    EXPECT_TRUE(girar([&] { return capturas.load() > 0 && limpezas.load() > 0; }, std::chrono::seconds(20)));
    (void)girar([] { return false; }, std::chrono::milliseconds(200));  // room for a second answer, which must not come
    EXPECT_EQ(capturas.load(), 1);
    EXPECT_EQ(limpezas.load(), 1);
    EXPECT_EQ(limpezas_erro.load(), 1) << "an unknown label is an error text";
    // The engine may give the image or not; what it gives is a whole PNG.
    if (png) { EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)); }
}

TEST_P(ContratoEventos, AnEventReachesTheInternalPagesOfItsWindowOnly) {
    ASSERT_TRUE(plat->janelas().criar("uma", {"Uma", 300, 200, true, true}));
    ASSERT_TRUE(plat->janelas().criar("outra", {"Outra", 300, 200, true, true}));
    plataforma::OpcoesWebview o;
    o.url = "qel://app/index.html";
    o.interna = true;
    // The page tells the suite what it heard, through the command bridge.
    o.scripts_iniciais.push_back(
        "window.__qel.listen('contrato', (e) => window.__qel.invoke('contrato_evento', {p: e.payload}));");
    ASSERT_TRUE(plat->webviews().criar("uma", "uma", o));
    ASSERT_TRUE(plat->webviews().criar("outra", "outra", o));
    const auto& f = GetParam();
    // A page may still be loading when the first event goes: send again until the page reports it.
    EXPECT_TRUE(girar([&] {
        plat->eventos().emitir("contrato", R"({"n":1})", std::string("uma"));
        return !f.eventos_recebidos(*plat, coletadas(), "contrato", "uma").empty();
    }));
    for (const auto& p : f.eventos_recebidos(*plat, coletadas(), "contrato", "uma")) EXPECT_EQ(p, R"({"n":1})");
    // The other window's page listens for the same event: what went to "uma" never reaches it.
    EXPECT_TRUE(f.eventos_recebidos(*plat, coletadas(), "contrato", "outra").empty());
}

TEST_P(ContratoSistema, AutostartEntryIsWrittenReplacedAndRemoved) {
    auto& s = plat->sistema();
    const auto& f = GetParam();
    const std::string id = "contrato-autoinicio";
    using Entrada = plataforma::Sistema::EntradaAutoinicio;
    const Entrada uma{"\"/opt/qel/qel\" --segundo-plano", "/opt/qel/qel"};
    const auto primeira = s.autoiniciar_registrar(id, uma);
    ASSERT_TRUE(primeira.has_value()) << primeira.error();
    EXPECT_EQ(f.autoinicio(*plat, id), std::optional<Entrada>(uma));
    const Entrada outra{"\"/opt/qel 2/qel\" --segundo-plano", "/opt/qel 2/qel"};
    ASSERT_TRUE(s.autoiniciar_registrar(id, outra).has_value());
    EXPECT_EQ(f.autoinicio(*plat, id), std::optional<Entrada>(outra)) << "the program follows the command line";
    ASSERT_TRUE(s.autoiniciar_registrar(id, std::nullopt).has_value());
    EXPECT_FALSE(f.autoinicio(*plat, id).has_value());
    EXPECT_TRUE(s.autoiniciar_registrar(id, std::nullopt).has_value()) << "removing a missing entry is fine";
}

TEST_P(ContratoSistema, AnAutostartEntryThatCannotBeWrittenIsAFailure) {
    const auto& f = GetParam();
    f.recusar_autoinicio(*plat);
    auto r = plat->sistema().autoiniciar_registrar("contrato-recusa",
                                                   plataforma::Sistema::EntradaAutoinicio{"\"/opt/qel/qel\"", "/opt/qel/qel"});
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
}

// Only web addresses reach the browser: another scheme is refused before any program starts.
TEST_P(ContratoSistema, OnlyWebAddressesOpenInTheBrowser) {
    auto& s = plat->sistema();
    for (const char* e : {"file:///etc/passwd", "javascript:alert(1)", "-h", "", "ftp://a.example/x", "httpx://a"}) {
        SCOPED_TRACE(e);
        const auto r = s.abrir_no_navegador(e);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "só endereços http ou https abrem no navegador");
    }
}

// An installer package is a regular file named by its full path: anything else is refused before the system's
// installer is started. Every back end names the header and the file ending of its packages.
TEST_P(ContratoSistema, OnlyARegularFileByItsFullPathGoesToTheInstaller) {
    auto& s = plat->sistema();
    const auto formato = s.formato_pacote();
    EXPECT_GE(formato.cabecalho.size(), 2u);
    EXPECT_TRUE(formato.extensao.starts_with(".") || formato.extensao.starts_with("-")) << formato.extensao;
    const std::filesystem::path pasta = std::filesystem::temp_directory_path() / ("qel-contrato-pacote-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto comum = pasta / "pacote";
    { std::ofstream(comum) << "x"; }
    std::filesystem::remove(pasta / "link");
    std::filesystem::create_symlink(comum, pasta / "link");
    for (const std::filesystem::path& p : {std::filesystem::path("pacote"), pasta / "link", pasta, pasta / "falta"}) {
        SCOPED_TRACE(p.string());
        EXPECT_FALSE(s.instalar_pacote(p, "/opt/qel/qel").has_value());
    }
    std::filesystem::remove_all(pasta);
}

TEST_P(ContratoSistema, ProcessAndMemoryFiguresAreThere) {
    auto& s = plat->sistema();
    EXPECT_NE(s.processo_atual(), 0u);
    const auto total = s.memoria_total_mb();
    const auto livre = s.memoria_livre_mb();
    ASSERT_TRUE(total.has_value());
    ASSERT_TRUE(livre.has_value());
    EXPECT_LE(*livre, *total);
    EXPECT_TRUE(s.executavel().has_value());
}

// The cursor goes exactly where it is sent (physical pixels of the screen) and the system's view of it agrees.
TEST_P(ContratoEntrada, TheCursorGoesWhereItIsSentAndIsReadBack) {
    auto& e = plat->entrada();
    for (const plataforma::PontoTela p : {plataforma::PontoTela{37, 41}, plataforma::PontoTela{640, 399}}) {
        e.cursor_mover(p);
        EXPECT_EQ(e.cursor(), p);
        const auto s = plat->sistema().cursor_posicao();
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(*s, (std::pair{p.x, p.y}));
    }
}

// Instantiates every suite on one back end.
#define QEL_CONTRATO_INSTANCIAR(prefixo, fundo)                                                              \
    INSTANTIATE_TEST_SUITE_P(prefixo, ContratoApp, ::testing::Values(fundo), ::qel::contrato::nome_do_fundo);      \
    INSTANTIATE_TEST_SUITE_P(prefixo, ContratoJanelas, ::testing::Values(fundo), ::qel::contrato::nome_do_fundo);  \
    INSTANTIATE_TEST_SUITE_P(prefixo, ContratoWebviews, ::testing::Values(fundo), ::qel::contrato::nome_do_fundo); \
    INSTANTIATE_TEST_SUITE_P(prefixo, ContratoEventos, ::testing::Values(fundo), ::qel::contrato::nome_do_fundo);  \
    INSTANTIATE_TEST_SUITE_P(prefixo, ContratoSistema, ::testing::Values(fundo), ::qel::contrato::nome_do_fundo);  \
    INSTANTIATE_TEST_SUITE_P(prefixo, ContratoEntrada, ::testing::Values(fundo), ::qel::contrato::nome_do_fundo)

}  // namespace qel::contrato
