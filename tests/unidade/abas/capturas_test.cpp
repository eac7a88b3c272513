// Tab previews, site colours and clearing browsing data through the command table, on the fake engine: what
// each asks of the engine, how long it waits, and how every failure ends.
#include "../../comum/png_teste.hpp"
#include "../comum/app_falsa.hpp"

#include "base/base64.hpp"
#include "base/json.hpp"
#include "cor_site/png.hpp"
#include "abas/estado.hpp"
#include "abas/visitas.hpp"
#include "historico/comandos.hpp"
#include "historico/historico.hpp"

#include <cstdlib>
#include <thread>

namespace {

using namespace qel;
using Tipo = plataforma::falsa::Recebido::Tipo;

// Runs the commands aba_foto, aba_cor and dados_limpar against a fake engine and a fake clock, so
// waits of 3 and 30 seconds pass without real time. A test sets how the fake webview behaves,
// calls a command, and reads the JSON or error text that comes back. When the engine must be late,
// its answer is held: the test starts the call, waits until the request is in the registry, and
// then completes it, drops it or moves the clock. Limpar builds on Capturas and adds a history
// with known entries.
constexpr const char* kAbaCaptura = "site-1700000000000-abcd";
// The moment the fake clock starts from, in Unix milliseconds. Expected engine times are in
// seconds, hence the divisions by 1000.0 further down.
constexpr std::int64_t kAgora = 1'700'000'000'000;

// Each test gets the main webview and one site tab. The colour switch is an environment variable,
// shared by the whole process, so it is removed both before and after a test; a value left behind
// would turn aba_cor to null in the next one.
struct Capturas : testes::AppFalsa {
    void SetUp() override {
        AppFalsa::SetUp();
        ::unsetenv("QEL_SEM_COR");
        relogio.definir_unix_ms(kAgora);
        criar_principal();
        criar_webview(kAbaCaptura);
    }
    void TearDown() override {
        ::unsetenv("QEL_SEM_COR");
        // Requests still held in manual mode are let go before the base class tears down what they
        // belong to.
        plat.soltar_pendentes();
        AppFalsa::TearDown();
    }
    // Sets what the next captures of the tab give: a byte stream, or nullopt for an engine without
    // an image. With manual true the answer is held until completar_capturas or soltar_pendentes.
    void captura(std::optional<std::string> png, bool manual = false) {
        plat.ajustar_webview(kAbaCaptura, [&](auto& w) {
            w.captura = std::move(png);
            w.captura_manual = manual;
        });
    }
    // The label goes into the JSON unescaped, which works because it has only letters, digits and
    // hyphens.
    std::string corpo() const { return std::string(R"({"rotulo":")") + kAbaCaptura + "\"}"; }
    // Serves the main thread until the registry has `n` lines beginning with `prefixo` (the engine was asked).
    bool ate_pedir(std::string_view prefixo, std::size_t n = 1) {
        // The limit uses the real clock: the fake one moves only when a test moves it, so a
        // request that never came would loop forever.
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < prazo) {
            plat.processar();
            // The registry is counted from its beginning, so a caller that expects a further
            // request must pass the earlier count plus one.
            if (contar_prefixo(prefixo) >= n) return true;
            std::this_thread::yield();
        }
        return false;
    }
};

// ---- aba_foto and aba_cor ----

TEST_F(Capturas, APreviewIsAPngDataAddressAtMost360Wide) {
    // The source is 1000 by 500, so the width limit of 360 gives a height of 500 * 360 / 1000 =
    // 180: the proportions are kept.
    captura(testes::png_liso(1000, 500, 1, 2, 3));
    const auto r = chamar("aba_foto", corpo());
    ASSERT_EQ(r.tipo, Tipo::json);
    const auto texto = base::json_ler(r.texto);
    ASSERT_TRUE(texto && texto->is_string());
    const std::string url = texto->get<std::string>();
    ASSERT_TRUE(url.starts_with("data:image/png;base64,"));
    // 22 is the length of "data:image/png;base64,"; the assertion before it makes sure that this
    // prefix is there to be cut.
    const auto img = cor_site::png_decodificar(*base::base64_decodificar(std::string_view(url).substr(22)));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->largura, 360u);
    EXPECT_EQ(img->altura, 180u);
}

// A page of one colour must give that same colour for both areas: 0x33, 0x66 and 0x99 are 51, 102
// and 153.
TEST_F(Capturas, SiteColoursOfAFlatPage) {
    captura(testes::png_liso(640, 400, 0x33, 0x66, 0x99));
    const auto r = chamar("aba_cor", corpo());
    ASSERT_EQ(r.tipo, Tipo::json);
    EXPECT_EQ(r.texto, R"({"topo":[51,102,153],"lado":[51,102,153]})");
}

TEST_F(Capturas, EveryFailureIsNullNeverAnError) {
    struct Caso {
        const char* nome;
        std::optional<std::string> png;
        bool foto, cor;  // whether each answers a value
    };
    // The 19-pixel row is the one where the two commands differ, which shows that the height rule
    // belongs to the colours and not to the decoding. The last row is one byte over
    // kCapturaMaxima.
    const Caso casos[] = {
        {"the engine gives no image", std::nullopt, false, false},
        {"an empty stream", std::string(), false, false},
        {"bytes that are no PNG", std::string("oi"), false, false},
        {"a palette image", testes::png_de_teste(40, 40, PNG_COLOR_TYPE_PALETTE, 8, [](auto, auto) { return std::vector<std::uint16_t>{3}; }),
         false, false},
        {"19 pixels high: colours need 20", testes::png_liso(300, 19, 5, 5, 5), true, false},
        {"a stream over 64 MiB", std::string(plataforma::kCapturaMaxima + 1, 'x'), false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        captura(c.png);
        const auto foto = chamar("aba_foto", corpo());
        const auto cor = chamar("aba_cor", corpo());
        ASSERT_EQ(foto.tipo, Tipo::json);
        ASSERT_EQ(cor.tipo, Tipo::json);
        EXPECT_EQ(foto.texto != "null", c.foto);
        EXPECT_EQ(cor.texto != "null", c.cor);
    }
    for (const char* nome : {"aba_foto", "aba_cor"}) {
        SCOPED_TRACE(nome);
        const auto r = chamar(nome, R"({"rotulo":"site-nenhuma"})");
        EXPECT_EQ(r.tipo, Tipo::json);
        EXPECT_EQ(r.texto, "null") << "an unknown label is null, not an error";
    }
    // A label of the wrong JSON type is a fault of the caller and gives an error, unlike a
    // well-formed label that matches no tab.
    EXPECT_EQ(chamar("aba_cor", R"({"rotulo":3})").tipo, Tipo::erro) << "the argument reader still refuses";
}

TEST_F(Capturas, WithTheColourSwitchSetNothingIsCaptured) {
    captura(testes::png_liso(300, 300, 1, 1, 1));
    ::setenv("QEL_SEM_COR", "", 1);
    EXPECT_EQ(chamar("aba_cor", corpo()).texto, "null");
    // This count has to come before the aba_foto call below, which makes a capture request of its
    // own.
    EXPECT_EQ(contar_prefixo("webview.capturar"), 0u);
    EXPECT_NE(chamar("aba_foto", corpo()).texto, "null") << "previews are not switched off";
    ::unsetenv("QEL_SEM_COR");
    EXPECT_NE(chamar("aba_cor", corpo()).texto, "null") << "read on every call";
}

TEST_F(Capturas, AnEngineThatNeverAnswersGivesNullAfterThreeSeconds) {
    captura(testes::png_liso(300, 300, 1, 1, 1), true);
    auto r = plat.chamar("aba_foto", corpo());
    // The request must be seen before the clock moves; otherwise the 3 seconds could begin after
    // the step and the wait would not end where the test expects.
    ASSERT_TRUE(ate_pedir("webview.capturar"));
    relogio.avancar(std::chrono::milliseconds(2999));
    // Gives a timer that is already due the chance to run, so that the next check fails if the
    // wait ends at 2999 ms or earlier.
    plat.processar();
    EXPECT_FALSE(r.chegou());
    relogio.avancar(std::chrono::milliseconds(1));
    const auto v = plat.esperar(r);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->texto, "null");
    // The engine answers late: the bytes are dropped without harm.
    EXPECT_EQ(plat.completar_capturas(kAbaCaptura, testes::png_liso(30, 30, 1, 1, 1)), 1u);
}

// The first completion takes the held request and the second finds none. The colours in the answer
// are those of the first image, 200, 100 and 50; zeros would mean that the second had replaced it.
TEST_F(Capturas, TwoCompletionsForOneCaptureDeliverOneValue) {
    captura(std::nullopt, true);
    auto r = plat.chamar("aba_cor", corpo());
    ASSERT_TRUE(ate_pedir("webview.capturar"));
    EXPECT_EQ(plat.completar_capturas(kAbaCaptura, testes::png_liso(100, 100, 200, 100, 50)), 1u);
    EXPECT_EQ(plat.completar_capturas(kAbaCaptura, testes::png_liso(100, 100, 0, 0, 0)), 0u) << "the slot is empty now";
    const auto v = plat.esperar(r);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->texto, R"({"topo":[200,100,50],"lado":[200,100,50]})");
}

TEST_F(Capturas, ARequestDroppedWithoutAnswerIsNullAtOnce) {
    captura(std::nullopt, true);
    auto r = plat.chamar("aba_foto", corpo());
    ASSERT_TRUE(ate_pedir("webview.capturar"));
    plat.soltar_pendentes();
    const auto v = plat.esperar(r);  // no clock step: the drop alone answers
    ASSERT_TRUE(v);
    EXPECT_EQ(v->texto, "null");
}

TEST_F(Capturas, TwoTabsAtOnceEachGetTheirOwnColours) {
    criar_webview("site-2");
    plat.ajustar_webview(kAbaCaptura, [](auto& w) { w.captura_manual = true; });
    plat.ajustar_webview("site-2", [](auto& w) { w.captura_manual = true; });
    auto a = plat.chamar("aba_cor", corpo());
    auto b = plat.chamar("aba_cor", R"({"rotulo":"site-2"})");
    ASSERT_TRUE(ate_pedir("webview.capturar", 2));
    // Completed in the opposite order of the calls, so answers matched by order of arrival instead
    // of by tab would come out swapped.
    EXPECT_EQ(plat.completar_capturas("site-2", testes::png_liso(50, 50, 2, 2, 2)), 1u);
    EXPECT_EQ(plat.completar_capturas(kAbaCaptura, testes::png_liso(50, 50, 1, 1, 1)), 1u);
    EXPECT_EQ(plat.esperar(a)->texto, R"({"topo":[1,1,1],"lado":[1,1,1]})");
    EXPECT_EQ(plat.esperar(b)->texto, R"({"topo":[2,2,2],"lado":[2,2,2]})");
}

// ---- dados_limpar ----

struct Limpar : Capturas {
    // The base fixture comes first because loading the history needs the application it creates.
    void SetUp() override {
        Capturas::SetUp();
        historico::historico_carregar(app, dir);
        recomecar();
    }
    // Four entries again (two old, two new), and the engine as it started.
    void recomecar() {
        auto& h = historico::estado(app);
        (void)h.apagar_desde(INT64_MIN, true, true);
        // One case closes the main webview, and then there are no engine settings to reset.
        if (plat.webview("main"))
            plat.ajustar_webview("main", [](auto& w) {
                w.limpezas.clear();
                w.limpeza_erro.reset();
                w.limpeza_manual = false;
            });
        // The clock is moved between the entries because it gives them their times: two lie 10
        // seconds before kAgora and two exactly on it. It ends 500 ms later, and that half second
        // shows in the end time expected of the engine.
        relogio.definir_unix_ms(kAgora - 10'000);
        h.registrar("site", "https://velho/", "");
        h.registrar("busca", "velha", "");
        relogio.definir_unix_ms(kAgora);
        h.registrar("site", "https://novo/", "");
        h.registrar("busca", "nova", "");
        relogio.definir_unix_ms(kAgora + 500);
    }
    // Needs the main webview to be open. It returns a copy, so a later recomecar does not change
    // what a test already holds.
    std::vector<plataforma::LimpezaDados> limpezas() { return plat.webview("main")->limpezas; }
    static std::string args(std::int64_t desde, bool sites, bool buscas, bool cookies, bool cache, bool senhas) {
        auto b = [](bool v) { return v ? "true" : "false"; };
        return "{\"desdeMs\":" + std::to_string(desde) + ",\"sites\":" + b(sites) + ",\"buscas\":" + b(buscas) + ",\"cookies\":" + b(cookies) +
               ",\"cache\":" + b(cache) + ",\"senhas\":" + b(senhas) + "}";
    }
    std::size_t itens() { return historico::estado(app).itens().size(); }
};

// The type mask is the union of what each kind adds: 0x1000 for sites, 0x40 for cookies, 0x110 for
// cache and 0xC00 for passwords, together 0x1D50. Searches live only in the history and add no
// bit. The start is inclusive: with kAgora, the two entries recorded at exactly that time are
// removed and the two older ones stay.
TEST_F(Limpar, KindsPeriodAndHistory) {
    struct Caso {
        const char* nome;
        std::int64_t desde;
        bool sites, buscas, cookies, cache, senhas;
        const char* removidos;
        std::optional<std::uint32_t> tipos;  // none: the engine is not asked
        double inicio;
    };
    const Caso casos[] = {
        {"searches only: the engine is not asked", 0, false, true, false, false, false, "2", std::nullopt, 0},
        {"nothing at all", 0, false, false, false, false, false, "0", std::nullopt, 0},
        {"cache alone", 0, false, false, false, true, false, "0", 0x110u, 0},
        {"cookies and sites for all time", 0, true, false, true, false, false, "2", 0x1040u, 0},
        {"passwords", 0, false, false, false, false, true, "0", 0xC00u, 0},
        {"everything since a moment: only what came at or after it", kAgora, true, true, true, true, true, "2", 0x1D50u, kAgora / 1000.0},
        {"a negative start is all time", -5, true, false, false, false, false, "2", 0x1000u, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        recomecar();
        const auto r = chamar("dados_limpar", args(c.desde, c.sites, c.buscas, c.cookies, c.cache, c.senhas));
        ASSERT_EQ(r.tipo, Tipo::json) << r.texto;
        EXPECT_EQ(r.texto, c.removidos);
        const auto l = limpezas();
        // No bits to clear must mean no request at all, not a request with an empty mask.
        if (!c.tipos) {
            EXPECT_TRUE(l.empty());
        } else {
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].tipos, *c.tipos);
            EXPECT_DOUBLE_EQ(l[0].inicio, c.inicio);
            // The clock stands at kAgora + 500 ms, so the expected end is 1700000000.5 + 60 =
            // 1700000060.5 seconds.
            EXPECT_DOUBLE_EQ(l[0].fim, (kAgora + 500) / 1000.0 + 60) << "60 s into the future";
        }
    }
}

// Three ways to be refused: a fraction for the time, a missing field and a text where a boolean
// belongs.
TEST_F(Limpar, ArgumentsAreAllRequiredAndIntegral) {
    for (const char* corpo : {R"({"desdeMs":1.5,"sites":true,"buscas":true,"cookies":true,"cache":true,"senhas":true})",
                              R"({"desdeMs":0,"sites":true,"buscas":true,"cookies":true,"cache":true})",
                              R"({"desdeMs":0,"sites":"sim","buscas":true,"cookies":true,"cache":true,"senhas":true})"}) {
        SCOPED_TRACE(corpo);
        EXPECT_EQ(chamar("dados_limpar", corpo).tipo, Tipo::erro);
    }
    EXPECT_EQ(itens(), 4u) << "refused before anything was cleared";
    EXPECT_TRUE(limpezas().empty());
}

// The history is cleared before the engine is asked, so the command can end in an error with its
// first half done. Every case checks both the error text and the empty history.
TEST_F(Limpar, EngineFailuresAfterTheHistoryWasCleared) {
    struct Caso {
        const char* nome;
        std::function<void(Limpar&)> preparar;
        // Acts while the request is pending; null where the command ends without help from the
        // test.
        std::function<void(Limpar&)> durante;
        std::string erro;
    };
    // The case that closes the main webview has to stay last, as recomecar does not create it
    // again.
    const Caso casos[] = {
        {"the engine reports an error", [](Limpar& t) { t.plat.ajustar_webview("main", [](auto& w) { w.limpeza_erro = "disco cheio"; }); },
         nullptr, "disco cheio"},
        {"the engine drops the request", [](Limpar& t) { t.plat.ajustar_webview("main", [](auto& w) { w.limpeza_manual = true; }); },
         [](Limpar& t) { t.plat.soltar_pendentes(); }, "o motor do Edge não respondeu"},
        {"the engine never answers", [](Limpar& t) { t.plat.ajustar_webview("main", [](auto& w) { w.limpeza_manual = true; }); },
         [](Limpar& t) {
             t.relogio.avancar(std::chrono::milliseconds(29'999));
             t.plat.processar();
             t.relogio.avancar(std::chrono::milliseconds(1));
         },
         "o motor do Edge demorou demais pra apagar"},
        {"no main webview", [](Limpar& t) { ASSERT_TRUE(t.plat.webviews().fechar("main")); }, nullptr, "janela principal não encontrada"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        recomecar();
        c.preparar(*this);
        // recomecar empties the list of clearings but not the registry, so earlier cases still
        // count there.
        const std::size_t pedidos = contar_prefixo("webview.limpar_dados");
        auto r = plat.chamar("dados_limpar", args(0, true, true, true, false, false));
        if (c.durante) {
            ASSERT_TRUE(ate_pedir("webview.limpar_dados", pedidos + 1));
            c.durante(*this);
        }
        const auto v = plat.esperar(r);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->tipo, Tipo::erro);
        EXPECT_EQ(v->texto, c.erro);
        EXPECT_EQ(itens(), 0u) << "the history stays cleared";
    }
}

// After 30 seconds the command has answered, but the fake still holds the request: the first
// completion reports one delivered and the second none.
TEST_F(Limpar, ALateAnswerAfterTheWaitIsDropped) {
    plat.ajustar_webview("main", [](auto& w) { w.limpeza_manual = true; });
    auto r = plat.chamar("dados_limpar", args(0, false, false, true, false, false));
    ASSERT_TRUE(ate_pedir("webview.limpar_dados"));
    relogio.avancar(std::chrono::seconds(30));
    EXPECT_EQ(plat.esperar(r)->texto, "o motor do Edge demorou demais pra apagar");
    EXPECT_EQ(plat.completar_limpezas("main", {}), 1u);  // delivered into a wait that is gone
    EXPECT_EQ(plat.completar_limpezas("main", {}), 0u);
}

// regression: a visit waiting for its tab's address to settle was recorded after the clear, and a cleared history
// came back with an entry.
TEST_F(Limpar, AVisitStillWaitingWhenTheSitesAreClearedNeverReachesTheHistory) {
    // Connects the visit tracking to the real history, so that a visit which outlives its wait
    // becomes an entry the test can see.
    abas::estado(app).ganchos_alterar([this](abas::Ganchos& g) {
        g.historico_registrar = [this](std::string_view tipo, std::string_view url, std::string_view titulo) {
            historico::estado(app).registrar(tipo, url, titulo);
        };
    });
    const auto sites = [&] {
        std::vector<std::string> r;
        for (const auto& it : historico::estado(app).itens())
            if (it.tipo == "site") r.push_back(it.url);
        return r;
    };
    // The address is set before the notice because the notice carries only the tab's label.
    const auto visitar = [&](const std::string& url) {
        plat.ajustar_webview(kAbaCaptura, [&](auto& w) { w.url = url; });
        abas::visita_endereco_mudou(app, kAbaCaptura);
    };
    // Moving the clock only makes timers due; processar then runs the work they hand to the main
    // thread.
    const auto passar = [&](base::Duracao d) {
        relogio.avancar(d);
        plat.processar();
    };
    struct Caso {
        const char* nome;
        std::int64_t desde;
        bool sites, buscas;
        std::vector<std::string> depois;  // the sites of the history once the wait is over
    };
    const Caso casos[] = {
        {"the sites for all time", 0, true, true, {}},
        {"the sites since a moment", kAgora, true, false, {"https://velho/"}},
        {"searches only: the visit is kept", 0, false, true, {"https://velho/", "https://novo/", "https://esperando.example/"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        recomecar();
        // Each case's tab comes to the waiting address anew, from a blank page.
        visitar("about:blank");
        visitar("https://esperando.example/");
        // The clock has not moved since the visit began, so the clear finds it still waiting.
        auto r = plat.chamar("dados_limpar", args(c.desde, c.sites, c.buscas, false, false, false));
        ASSERT_EQ(plat.esperar(r)->tipo, Tipo::json);
        // Waits the longest a visit may be held back, so one that had survived the clear would be
        // in the list by now.
        passar(abas::kVisitaEsperaMaxima);
        EXPECT_EQ(sites(), c.depois);
    }
    // A visit that begins after the clear is recorded as ever.
    visitar("https://depois.example/");
    passar(abas::kVisitaAssentar);
    EXPECT_EQ(sites().back(), "https://depois.example/");
}

}  // namespace
