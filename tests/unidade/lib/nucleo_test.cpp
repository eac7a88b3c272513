// Window life, background mode, autostart, the taskbar switch and the foreground watcher on the fake back end.
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/barra_windows.hpp"
#include "inicio/configurar.hpp"
#include "inicio/ligar.hpp"
#include "lib/despacho/tabela.hpp"
#include "nucleo/janela_evento.hpp"
#include "lib/janela_principal.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/processo.hpp"
#include "lib/segundo_plano.hpp"
#include "lib/segunda_instancia.hpp"
#include "lib/vigia_primeiro_plano.hpp"
#include "plataforma/falsa/falsa.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <thread>

namespace {

using namespace qel;
using plataforma::falsa::PlataformaFalsa;

struct Nucleo : ::testing::Test {
    PlataformaFalsa plat;
    base::Runtime runtime{base::Runtime::Opcoes{2, 2}};
    base::RelogioFalso relogio;
    Aplicacao app{plat, runtime, relogio, {}, {"/opt/qel/qel"}};
    despacho::Tabela tabela;
    testes::PastaTemporaria pasta{"qel-nucleo"};
    std::filesystem::path dir = pasta.caminho();

    void SetUp() override {
        aplicacao_ligar(app, tabela);
        app.estados.registrar(std::make_shared<PastaDados>(PastaDados{dir}));
        ASSERT_TRUE(janela_principal_criar(app));
        plat.janelas().mostrar(kJanelaPrincipal);
    }
    std::size_t contar(std::string_view linha) {
        auto r = plat.registro();
        return static_cast<std::size_t>(std::count(r.begin(), r.end(), std::string(linha)));
    }
    std::size_t eventos(std::string_view nome) {
        auto e = plat.eventos_emitidos();
        return static_cast<std::size_t>(std::count_if(e.begin(), e.end(), [&](auto& x) { return x.nome == nome; }));
    }
};

TEST_F(Nucleo, CloseWithBackgroundOnHidesTrimsAndSleepsThePageLater) {
    EXPECT_TRUE(plat.pedir_fechar("main"));
    EXPECT_FALSE(plat.codigo_saida().has_value());
    EXPECT_TRUE(processo(app).app_escondida);
    EXPECT_FALSE(plat.janela("main")->visivel);
    EXPECT_EQ(eventos("qel-escondida"), 1u);
    EXPECT_EQ(contar("sistema.prioridade_memoria baixa"), 1u);
    EXPECT_EQ(contar("sistema.soltar 1000"), 1u);  // the own process gives its spare heap back
    relogio.avancar(std::chrono::milliseconds(2499));
    plat.processar();
    EXPECT_FALSE(plat.webview("main")->dormindo);
    relogio.avancar(std::chrono::milliseconds(1));
    plat.processar();
    EXPECT_TRUE(plat.webview("main")->dormindo);
}

// regression: the window's x only hid Qel, with no word and no icon anywhere: a person who closed it did not know it
// still ran. The first close of a profile now leaves the window up with the notice, once.
TEST_F(Nucleo, TheFirstCloseOfAProfileSaysQelKeepsRunningThenTheNextHides) {
    // No page listens yet (still loading): the window hides as always and the notice waits.
    EXPECT_TRUE(plat.pedir_fechar("main"));
    EXPECT_TRUE(processo(app).app_escondida);
    EXPECT_EQ(eventos(kEventoSegundoPlanoAviso), 0u);
    EXPECT_TRUE(segundo_plano_falta_avisar(dir));
    ao_abrir_segunda_instancia(app, {"/opt/qel/qel"}, "/");
    // The page listens: the first close keeps the window and tells the page, which answers by closing it again.
    (void)plat.esperar(plat.mensagem_da_ponte("main", "ouvir\nsegundo-plano-aviso"));
    EXPECT_TRUE(plat.pedir_fechar("main"));
    EXPECT_FALSE(processo(app).app_escondida);
    EXPECT_TRUE(plat.janela("main")->visivel);
    const auto e = plat.eventos_emitidos();
    ASSERT_EQ(eventos(kEventoSegundoPlanoAviso), 1u);
    EXPECT_EQ(std::find_if(e.begin(), e.end(), [](auto& x) { return x.nome == kEventoSegundoPlanoAviso; })->janela,
              std::optional<std::string>("main"));
    EXPECT_FALSE(segundo_plano_falta_avisar(dir));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / kMarcadorSegundoPlanoAvisado));
    EXPECT_TRUE(plat.pedir_fechar("main"));
    EXPECT_TRUE(processo(app).app_escondida);
    EXPECT_FALSE(plat.janela("main")->visivel);
    EXPECT_EQ(eventos(kEventoSegundoPlanoAviso), 1u) << "said once per profile";
}

TEST_F(Nucleo, SecondLaunchWithinTheDelayKeepsThePageAwake) {
    EXPECT_TRUE(plat.pedir_fechar("main"));
    relogio.avancar(std::chrono::seconds(1));
    ao_abrir_segunda_instancia(app, {"/opt/qel/qel"}, "/");
    EXPECT_FALSE(processo(app).app_escondida);
    relogio.avancar(std::chrono::seconds(2));
    plat.processar();
    EXPECT_TRUE(plat.janela("main")->visivel);
    EXPECT_FALSE(plat.webview("main")->dormindo);
}

TEST_F(Nucleo, CloseWithBackgroundOffOrOtherWindows) {
    ASSERT_TRUE(segundo_plano_definir(plat.sistema(), dir, false).has_value());
    EXPECT_FALSE(segundo_plano_ligado(dir));
    std::ifstream f(dir / kMarcadorSegundoPlanoDesligado, std::ios::binary);
    std::string conteudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(conteudo, "1");
    EXPECT_FALSE(janela_pedir_fechar(app, "outra"));
    EXPECT_FALSE(plat.codigo_saida().has_value());
    EXPECT_FALSE(plat.pedir_fechar("main"));
    EXPECT_EQ(plat.codigo_saida(), 0);
    EXPECT_EQ(eventos("qel-escondida"), 0u);
}

// Regression: a logout or a kill (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) ended the process at once
// with status 143 and the like: the orderly exit's final saves never ran. The application's handler ends it as
// sair_de_vez does, through the end of the loop, with code 0, each of the three, and with background mode on too.
TEST_F(Nucleo, TheSystemsEndRequestsEndTheLoopAsSairDeVezDoes) {
    EXPECT_EQ(contar("app.ao_pedido_fim"), 1u) << "set-up installs the handler";
    using Pedido = plataforma::App::PedidoFim;
    for (const auto& [pedido, linha] : {std::pair{Pedido::terminar, "app.pedido_fim terminar"},
                                        std::pair{Pedido::interromper, "app.pedido_fim interromper"},
                                        std::pair{Pedido::desligar, "app.pedido_fim desligar"}}) {
        SCOPED_TRACE(linha);
        PlataformaFalsa outra;
        base::Runtime r{base::Runtime::Opcoes{1, 1}};
        base::RelogioFalso c;
        Aplicacao a{outra, r, c, {}, {"/opt/qel/qel"}};
        despacho::Tabela t;
        aplicacao_ligar(a, t);
        std::vector<std::string> log;
        base::log_capturar([&log](std::string_view l) { log.emplace_back(l); });
        ASSERT_TRUE(outra.pedir_fim(pedido));
        EXPECT_FALSE(outra.codigo_saida().has_value()) << "the handler runs on the main thread, from the loop";
        outra.processar();
        base::log_capturar(nullptr);
        EXPECT_EQ(outra.codigo_saida(), 0);
        const auto registro = outra.registro();
        EXPECT_EQ(std::count(registro.begin(), registro.end(), std::string(linha)), 1);
        EXPECT_EQ(std::count(registro.begin(), registro.end(), std::string("app.sair 0")), 1);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log[0].starts_with("[lib] SIG") && log[0].ends_with(": saindo como sair_de_vez")) << log[0];
        r.parar();
    }
    // Background mode on: the window's close hides the application, but an end request still ends it.
    EXPECT_TRUE(plat.pedir_fechar("main"));
    EXPECT_FALSE(plat.codigo_saida().has_value());
    ASSERT_TRUE(plat.pedir_fim(plataforma::App::PedidoFim::terminar));
    plat.processar();
    EXPECT_EQ(plat.codigo_saida(), 0);
    // A platform whose application set no handler says so: the real process would end at once.
    PlataformaFalsa sem;
    EXPECT_FALSE(sem.pedir_fim(plataforma::App::PedidoFim::terminar));
}

TEST_F(Nucleo, DelayedStartHideRespectsASecondLaunch) {
    plat.janelas().esconder(kJanelaPrincipal);
    tarefa_esconder_inicio(app);
    relogio.avancar(std::chrono::seconds(5));
    plat.processar();
    EXPECT_EQ(eventos("qel-escondida"), 1u);

    plat.janelas().mostrar(kJanelaPrincipal);
    tarefa_esconder_inicio(app);
    relogio.avancar(std::chrono::seconds(5));
    plat.processar();
    EXPECT_EQ(eventos("qel-escondida"), 1u);
    EXPECT_FALSE(esta_escondida(app));
}

TEST_F(Nucleo, SwitchingOnWithoutMarkerIsNotAnErrorAndUnwritableMarkerIs) {
    EXPECT_TRUE(segundo_plano_definir(plat.sistema(), dir, true).has_value());
    EXPECT_TRUE(segundo_plano_ligado(dir));
    auto r = segundo_plano_definir(plat.sistema(), "/proc/nao/existe", false);
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
}

// Regression: a switch whose autostart entry could not be written, or whose marker could not be removed, used to
// answer success.
TEST_F(Nucleo, SwitchingFailsWhenTheAutostartEntryOrTheMarkerCannotChange) {
    const auto pasta = pasta_instalacao();
    ASSERT_TRUE(pasta.has_value());
    plat.ajustar([&](auto& s) {
        s.executavel = (*pasta / "qel").string();
        s.autoinicio_recusa = "Permissão negada";
    });
    auto desligar = segundo_plano_definir(plat.sistema(), dir, false);
    ASSERT_FALSE(desligar.has_value());
    EXPECT_EQ(desligar.error(), "Permissão negada");
    // The page's call gets the failure as its error, not a success.
    const auto r = plat.esperar(plat.chamar("segundo_plano_definir", R"({"ligado":true})"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->tipo, plataforma::falsa::Recebido::Tipo::erro);
    EXPECT_EQ(r->texto, "Permissão negada");

    plat.ajustar([](auto& s) { s.autoinicio_recusa.reset(); });
    // A marker that is a non-empty folder cannot be removed: switching on must say so.
    std::filesystem::remove_all(dir / kMarcadorSegundoPlanoDesligado);
    std::filesystem::create_directories(dir / kMarcadorSegundoPlanoDesligado / "x");
    auto ligar = segundo_plano_definir(plat.sistema(), dir, true);
    EXPECT_FALSE(ligar.has_value());
}

// Regression: the marker was changed before the autostart entry was refused, so the page's switch (which moves
// only on success) kept the old state while closing the window already did the new thing.
TEST_F(Nucleo, AFailedSwitchLeavesTheModeWhereTheSwitchShowsIt) {
    const auto pasta = pasta_instalacao();
    ASSERT_TRUE(pasta.has_value());
    plat.ajustar([&](auto& s) {
        s.executavel = (*pasta / "qel").string();
        s.autoinicio_recusa = "Permissão negada";
    });
    const auto ligado_segundo_o_comando = [&] {
        const auto r = plat.esperar(plat.chamar("segundo_plano_ligado", "{}"));
        EXPECT_TRUE(r.has_value());
        return r && r->texto == "true";
    };
    struct Caso {
        bool antes;
        bool pedido;
    };
    for (const Caso c : {Caso{true, false}, Caso{false, true}, Caso{true, true}, Caso{false, false}}) {
        SCOPED_TRACE(std::string(c.antes ? "ligado" : "desligado") + " -> " + (c.pedido ? "ligado" : "desligado"));
        std::filesystem::remove(dir / kMarcadorSegundoPlanoDesligado);
        if (!c.antes) std::ofstream(dir / kMarcadorSegundoPlanoDesligado) << '1';
        const auto r = plat.esperar(plat.chamar("segundo_plano_definir", c.pedido ? R"({"ligado":true})" : R"({"ligado":false})"));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->tipo, plataforma::falsa::Recebido::Tipo::erro);
        EXPECT_EQ(r->texto, "Permissão negada");
        // The switch stays where it was, and so does the mode.
        EXPECT_EQ(segundo_plano_ligado(dir), c.antes);
        EXPECT_EQ(ligado_segundo_o_comando(), c.antes);
    }
    // Turning it off failed: the switch shows it on, and closing the window hides the app instead of ending it.
    std::filesystem::remove(dir / kMarcadorSegundoPlanoDesligado);
    ASSERT_FALSE(segundo_plano_definir(plat.sistema(), dir, false).has_value());
    EXPECT_TRUE(plat.pedir_fechar("main"));
    EXPECT_FALSE(plat.codigo_saida().has_value());
    EXPECT_TRUE(processo(app).app_escondida);
}

TEST_F(Nucleo, AFailedSwitchOnLeavesClosingTheWindowEndingTheApp) {
    const auto pasta = pasta_instalacao();
    ASSERT_TRUE(pasta.has_value());
    ASSERT_TRUE(segundo_plano_definir(plat.sistema(), dir, false).has_value());
    plat.ajustar([&](auto& s) {
        s.executavel = (*pasta / "qel").string();
        s.autoinicio_recusa = "Permissão negada";
    });
    ASSERT_FALSE(segundo_plano_definir(plat.sistema(), dir, true).has_value());
    EXPECT_FALSE(plat.pedir_fechar("main"));
    EXPECT_EQ(plat.codigo_saida(), 0);
}

TEST(SegundoPlano, InstalledCopyIsAPlainLowerCasedPrefix) {
    struct Caso {
        const char* exe;
        const char* pasta;
        bool instalada;
    };
    const Caso casos[] = {
        {"/home/u/.local/lib/Qel/qel", "/home/u/.local/lib/Qel", true},
        {"/HOME/U/.LOCAL/LIB/QEL/qel", "/home/u/.local/lib/Qel", true},
        {"/home/u/.local/lib/QelBeta/qel", "/home/u/.local/lib/Qel", true},
        {"/home/u/Downloads/qel", "/home/u/.local/lib/Qel", false},
        {"/home/u/ÁREA/Qel/qel", "/home/u/área/qel", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(eh_copia_instalada(c.exe, c.pasta), c.instalada);
    }
}

TEST(SegundoPlano, AutostartLineQuotesThePathForTheLauncher) {
    EXPECT_EQ(linha_autoinicio("/opt/Qel/qel"), "\"/opt/Qel/qel\" --segundo-plano");
    EXPECT_EQ(linha_autoinicio("/a b/$x\"`\\%/qel"), "\"/a b/\\$x\\\"\\`\\\\%%/qel\" --segundo-plano");
}

TEST_F(Nucleo, AutostartFollowsTheModeOnlyForTheInstalledCopy) {
    const auto pasta = pasta_instalacao();
    ASSERT_TRUE(pasta.has_value());
    plat.ajustar([](auto& s) { s.executavel = "/home/u/Downloads/qel"; });
    ASSERT_TRUE(segundo_plano_aplicar(plat.sistema(), dir).has_value());
    EXPECT_TRUE(plat.sistema_falso().autoinicio.empty());
    const std::string exe = (*pasta / "qel").string();
    plat.ajustar([&](auto& s) { s.executavel = exe; });
    ASSERT_TRUE(segundo_plano_aplicar(plat.sistema(), dir).has_value());
    EXPECT_EQ(plat.sistema_falso().autoinicio.at(std::string(identificador_app())),
              (plataforma::Sistema::EntradaAutoinicio{linha_autoinicio(exe), exe}));
    ASSERT_TRUE(segundo_plano_definir(plat.sistema(), dir, false).has_value());
    EXPECT_TRUE(plat.sistema_falso().autoinicio.empty());
}

// The Debian package puts the program in /usr/lib/qel and its launcher /usr/bin/qel links there, so the running
// executable is /usr/lib/qel/qel: that copy keeps the autostart entry too, pointing at itself; a copy anywhere
// else under /usr is not the package's.
TEST_F(Nucleo, TheSystemPackagesCopyIsInstalledAndItsEntryPointsAtIt) {
    EXPECT_EQ(pasta_programa_sistema(), "/usr/lib/qel");
    struct Caso {
        const char* exe;
        bool instalada;
    };
    const Caso casos[] = {{"/usr/lib/qel/qel", true}, {"/usr/local/bin/qel", false}, {"/usr/lib/x86_64-linux-gnu/qel", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.exe);
        plat.ajustar([&](auto& s) {
            s.executavel = c.exe;
            s.autoinicio.clear();
        });
        ASSERT_TRUE(segundo_plano_aplicar(plat.sistema(), dir).has_value());
        const auto& entradas = plat.sistema_falso().autoinicio;
        if (!c.instalada) {
            EXPECT_TRUE(entradas.empty());
            continue;
        }
        ASSERT_EQ(entradas.count(std::string(identificador_app())), 1u);
        // regression: the entry had no TryExec, and after the package was removed every login tried a program gone.
        EXPECT_EQ(entradas.at(std::string(identificador_app())),
                  (plataforma::Sistema::EntradaAutoinicio{"\"/usr/lib/qel/qel\" --segundo-plano", "/usr/lib/qel/qel"}));
    }
    // Background mode off: the package's copy removes its entry.
    plat.ajustar([](auto& s) { s.executavel = "/usr/lib/qel/qel"; });
    ASSERT_TRUE(segundo_plano_definir(plat.sistema(), dir, false).has_value());
    EXPECT_TRUE(plat.sistema_falso().autoinicio.empty());
}

TEST_F(Nucleo, TaskbarFileLifecycle) {
    plat.ajustar([](auto& s) {
        s.barra_estado = 2;
        s.barra_retangulo = plataforma::Sistema::RetanguloFisico{0, 760, 1280, 800};
        s.cursor = std::pair{100, 300};
        s.processo_em_frente = 1000;
    });
    Vigia v;
    vigia_ciclo(app, dir, v);
    EXPECT_EQ(plat.sistema_falso().barra_estado, 3u);
    std::ifstream f(dir / kArquivoBarra);
    std::string t;
    f >> t;
    EXPECT_EQ(t, "2");
    EXPECT_EQ(eventos("qel-na-frente"), 1u);
    vigia_ciclo(app, dir, v);  // nothing changes while in front
    EXPECT_EQ(eventos("qel-na-frente"), 1u);
    plat.ajustar([](auto& s) { s.processo_em_frente = 77; });
    vigia_ciclo(app, dir, v);
    EXPECT_EQ(plat.sistema_falso().barra_estado, 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / kArquivoBarra));
    EXPECT_EQ(plat.eventos_emitidos().back().payload, "false");
}

TEST_F(Nucleo, TaskbarLeftAloneUnderTheCursorOrWhenAlreadyAutoHidden) {
    plat.ajustar([](auto& s) {
        s.barra_estado = 2;
        s.barra_retangulo = plataforma::Sistema::RetanguloFisico{0, 760, 1280, 800};
        s.cursor = std::pair{100, 758};  // two pixels above the bar
        s.processo_em_frente = 1000;
    });
    Vigia v;
    vigia_ciclo(app, dir, v);
    EXPECT_EQ(plat.sistema_falso().barra_estado, 2u);
    plat.ajustar([](auto& s) { s.cursor = std::pair{100, 757}; });
    vigia_ciclo(app, dir, v);
    EXPECT_EQ(plat.sistema_falso().barra_estado, 3u);

    // Back as it was found (the file goes with the switch), then a bar that already hides itself.
    barra_windows_restaurar(*app.estados.obter_ou_criar<BarraWindows>(), plat.sistema(), dir);
    EXPECT_EQ(plat.sistema_falso().barra_estado, 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / kArquivoBarra));
    plat.ajustar([](auto& s) { s.barra_estado = 1; });
    Vigia w;
    vigia_ciclo(app, dir, w);
    EXPECT_FALSE(std::filesystem::exists(dir / kArquivoBarra));
    EXPECT_EQ(plat.sistema_falso().barra_estado, 1u);
}

// The watcher's thread. Where the system reports the changes of the window in front, it looks once at start and
// once per report, never on the clock (idle, nothing of it runs); where the system reports nothing, it looks every
// cycle of the clock; and while in front with the cursor on the taskbar it looks every cycle either way, to switch
// the taskbar once the cursor leaves it.
TEST_F(Nucleo, TheWatcherLooksOncePerReportWhereTheSystemReportsChangesAndEveryCycleElsewhere) {
    using namespace std::chrono_literals;
    const auto ate = [](const auto& condicao) {
        const auto limite = std::chrono::steady_clock::now() + 20s;
        while (!condicao() && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(1ms);
        return condicao();
    };
    struct Caso {
        const char* nome;
        bool avisada;
        bool cursor_na_barra;
    };
    const Caso casos[] = {
        {"o sistema avisa", true, false},
        {"o sistema não avisa", false, false},
        {"o sistema avisa, o cursor sobre a barra", true, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        PlataformaFalsa p;
        base::RelogioFalso r;
        Aplicacao a{p, runtime, r, {}, {"/opt/qel/qel"}};
        p.ajustar([&](auto& s) {
            s.frente_avisada = c.avisada;
            s.processo_em_frente = 77;
            s.barra_estado = 2;
            s.barra_retangulo = plataforma::Sistema::RetanguloFisico{0, 760, 1280, 800};
            s.cursor = c.cursor_na_barra ? std::pair{100, 770} : std::pair{100, 300};
        });
        const auto lidas = [&] { return p.sistema_falso().frente_lida; };
        const auto na_frente = [&] {
            const auto e = p.eventos_emitidos();
            return std::count_if(e.begin(), e.end(), [](auto& x) { return x.nome == "qel-na-frente" && x.payload == "true"; });
        };
        vigia_primeiro_plano_iniciar(a, dir);
        if (c.avisada) {
            ASSERT_TRUE(ate([&] { return lidas() == 1; }));
        } else {
            ASSERT_TRUE(ate([&] { return lidas() == 1 && r.dormindo() == 1; }));
        }
        EXPECT_EQ(na_frente(), 0);

        p.ajustar([](auto& s) { s.processo_em_frente = 1000; });  // the application comes to the front
        if (c.avisada) {
            EXPECT_TRUE(p.frente_mudou());
        } else {
            r.avancar(kCicloVigia);
        }
        ASSERT_TRUE(ate([&] { return na_frente() == 1; })) << "the application in front was not seen";
        if (c.cursor_na_barra) {
            // The taskbar waits for the cursor: a look every cycle, with or without reports.
            ASSERT_TRUE(ate([&] { return r.dormindo() == 1; }));
            EXPECT_EQ(p.sistema_falso().barra_estado, 2u);
            p.ajustar([](auto& s) { s.cursor = std::pair{100, 300}; });
            r.avancar(kCicloVigia);
            ASSERT_TRUE(ate([&] { return p.sistema_falso().barra_estado == 3u; }));
        } else if (c.avisada) {
            // The look that saw the application in front goes on to switch the taskbar: wait for its end.
            ASSERT_TRUE(ate([&] { return lidas() == 2 && p.sistema_falso().barra_estado == 3u; }));
            EXPECT_EQ(r.dormindo(), 0u) << "the watcher waited on the clock where the system reports every change";
        }
        auto fim = std::async(std::launch::async, [&] { vigia_primeiro_plano_parar(a); });
        while (fim.wait_for(1ms) != std::future_status::ready) r.avancar(kCicloVigia);
        if (c.avisada && !c.cursor_na_barra) EXPECT_EQ(lidas(), 2) << "one look at start and one for the report, no more";
        EXPECT_EQ(na_frente(), 1);
    }
}

TEST_F(Nucleo, StartUpRestoresALeftOverTaskbarState) {
    struct Caso {
        const char* conteudo;
        std::optional<std::uint32_t> aplicado;
    };
    const Caso casos[] = {{"+2\n", 2u}, {" 7 ", 7u}, {"abc", std::nullopt}, {"4294967296", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.conteudo);
        plat.ajustar([](auto& s) { s.barra_estado = 99; });
        {
            std::ofstream f(dir / kArquivoBarra, std::ios::binary | std::ios::trunc);
            f << c.conteudo;
        }
        barra_windows_ler(plat.sistema(), dir);
        EXPECT_EQ(plat.sistema_falso().barra_estado, c.aplicado.value_or(99));
        EXPECT_FALSE(std::filesystem::exists(dir / kArquivoBarra));
    }
}

TEST(Configurar, CommandLineTests) {
    EXPECT_TRUE(iniciado_em_segundo_plano({"qel", "--segundo-plano"}));
    EXPECT_FALSE(iniciado_em_segundo_plano({"--segundo-plano"}));
    EXPECT_FALSE(iniciado_em_segundo_plano({"qel", "--SEGUNDO-PLANO"}));
    EXPECT_TRUE(argumentos_tem_office({"qel", "\"C:/Docs/RELATORIO.DOCX\""}));
    EXPECT_TRUE(argumentos_tem_office({"qel", "x", "planilha.xlsx"}));
    EXPECT_FALSE(argumentos_tem_office({"apresentacao.pptx"}));
    EXPECT_FALSE(argumentos_tem_office({"qel", "nota.doc"}));
}

TEST_F(Nucleo, PinnedShortcutFoundThroughAppData) {
    const auto pasta = dir / "Microsoft" / "Internet Explorer" / "Quick Launch" / "User Pinned" / "TaskBar";
    std::filesystem::create_directories(pasta);
    const auto utf16 = [](std::string_view s) {
        std::string r;
        for (char c : s) r += std::string{c, '\0'};
        return r;
    };
    const auto escrever = [&](const char* nome, const std::string& bytes) { std::ofstream(pasta / nome, std::ios::binary) << bytes; };
    ::unsetenv("APPDATA");
    escrever("Qel.lnk", std::string("\x4c\0\0\0", 4) + utf16("C:/OPT/QEL/QEL"));
    EXPECT_FALSE(barra_fixada(plat.sistema()));  // no APPDATA, nothing is read
    ::setenv("APPDATA", dir.c_str(), 1);
    EXPECT_TRUE(barra_fixada(plat.sistema()));  // UTF-16, another letter case
    std::filesystem::remove(pasta / "Qel.lnk");
    escrever("Qel.LNK", "/opt/qel/qel");
    EXPECT_FALSE(barra_fixada(plat.sistema()));  // the extension is compared as written
    escrever("Outro.lnk", "/opt/qel/qel-antigo");
    EXPECT_TRUE(barra_fixada(plat.sistema()));  // UTF-8, contains the path
    plat.ajustar([](auto& s) { s.executavel.reset(); });
    EXPECT_FALSE(barra_fixada(plat.sistema()));
    ::unsetenv("APPDATA");
}

}  // namespace
