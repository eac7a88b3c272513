// Operating-system input and the foreground on the real X11 back end under Xvfb, against a small GTK window of
// another process (janela_entrada.c): what a gesture types, clicks and scrolls arrives there, and the window in
// front is told apart with and without a window manager.
#include "criar.hpp"
#include "espia.hpp"

#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/gestos.hpp"
#include "lib/principal_esperar.hpp"
#include "lib/vigia_primeiro_plano.hpp"
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/comum/caminhos.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

// Runs each test as a script on a second thread while the GTK loop occupies the test's own thread.
// The script drives the desktop through xdotool and helper processes held by Filho, and what it
// observes goes into vectors owned by the test. GoogleTest assertions stay outside the scripts: a
// failed step records a text and ends the script, and the vectors are compared after com_loop has
// joined the thread. The two foreground tests also put PlataformaEspia between the application and
// the back end, so the events the watcher emits can be compared as an ordered list.
extern char** environ;

namespace {

using namespace qel;
using namespace std::chrono_literals;

// A child process whose standard output is read line by line.
struct Filho {
    // Stays -1 when nothing was started, which is what keeps the destructor from signalling
    // anything.
    pid_t pid = -1;
    int fd = -1;
    // Bytes already read from the pipe but not yet handed out: the start of an unfinished line, or
    // further whole lines that came in the same read.
    std::string resto;

    // Leaves both pid and fd at -1 when the pipe can't be made. There is no error report: the
    // caller notices when linha gives nothing, since poll ignores a negative descriptor and simply
    // waits out the limit.
    explicit Filho(std::vector<std::string> args) {
        int tubo[2];
        if (::pipe(tubo) != 0) return;
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        // These actions run in the child: its standard output becomes the pipe's write end, and
        // its copy of the read end is closed.
        posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
        posix_spawn_file_actions_addclose(&acoes, tubo[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        // The argument array must end with a null pointer. The other entries point into the
        // strings of args, which live until the constructor returns.
        argv.push_back(nullptr);
        // The p variant searches PATH, so a bare name such as "openbox" works. On failure pid is
        // set back to -1 because its content is then unspecified.
        if (posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&acoes);
        ::close(tubo[1]);
        // The parent's write end had to be closed first: while it stayed open, read would never
        // report the end of the output after the child exits.
        fd = tubo[0];
    }
    ~Filho() {
        // The test matters because kill with -1 would signal every process this user may signal.
        // The waitpid collects the child so it doesn't remain as a zombie.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) ::close(fd);
    }
    // The next line, or none when nothing came within the limit.
    std::optional<std::string> linha(std::chrono::milliseconds limite) {
        const auto prazo = std::chrono::steady_clock::now() + limite;
        for (;;) {
            // Buffered text is looked at before the pipe. If one read brings "a\nb\n", the first
            // call returns "a" and the next returns "b" without polling.
            if (auto nl = resto.find('\n'); nl != std::string::npos) {
                std::string l = resto.substr(0, nl);
                resto.erase(0, nl + 1);
                return l;
            }
            // Recomputed on each pass, so output arriving in pieces doesn't extend the total wait
            // beyond the limit.
            const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
            if (falta.count() <= 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the deadline decides
            // whether to stop.
            if (::poll(&p, 1, static_cast<int>(falta.count())) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // At end of output or on a read error the answer is none, even if resto holds text
            // without a final newline.
            if (n <= 0) return std::nullopt;
            resto.append(buf, static_cast<std::size_t>(n));
        }
    }
};

// A command's whole output.
std::string saida_de(const std::string& comando) {
    // The command goes through the shell, which is why callers can use pipes and quotes. Only
    // standard output is collected and the exit status is dropped, so a failed command usually
    // shows up as an empty string. Trailing newlines and spaces are cut to let the result be
    // compared or joined into another command.
    std::string r;
    if (FILE* f = ::popen(comando.c_str(), "r")) {
        char buf[512];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) r.append(buf, n);
        ::pclose(f);
    }
    while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
    return r;
}

// Where xdotool sees the cursor.
std::pair<int, int> onde_xdotool() {
    std::istringstream in(saida_de("xdotool getmouselocation --shell"));
    // If xdotool prints no position, (-1, -1) comes back, which matches none of the points the
    // tests expect.
    int x = -1, y = -1;
    for (std::string l; std::getline(in, l);) {
        if (l.starts_with("X=")) x = std::stoi(l.substr(2));
        if (l.starts_with("Y=")) y = std::stoi(l.substr(2));
    }
    return {x, y};
}

// Looks every 20 ms and once more after the deadline, so a condition that became true during the
// last sleep still counts. The condition runs on the calling thread and may be evaluated many
// times.
bool esperar(const std::function<bool()>& pronto, std::chrono::milliseconds limite = 5s) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < prazo) {
        if (pronto()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return pronto();
}

// The helper's ready line, in the order it is printed. The b values are in screen coordinates: the
// test clicks at bx + bl / 2, by + ba / 2 and compares that point with xdotool's position.
struct Pronta {
    unsigned long xid = 0;
    int ex = 0, ey = 0, el = 0, ea = 0, bx = 0, by = 0, bl = 0, ba = 0;
};

// Accepts only a line starting with "pronta " (7 characters, hence the substr) followed by all
// nine numbers. A missing number gives none rather than a half-filled struct.
std::optional<Pronta> ler_pronta(Filho& f) {
    auto l = f.linha(20s);
    if (!l || !l->starts_with("pronta ")) return std::nullopt;
    Pronta p;
    std::istringstream in(l->substr(7));
    if (!(in >> p.xid >> p.ex >> p.ey >> p.el >> p.ea >> p.bx >> p.by >> p.bl >> p.ba)) return std::nullopt;
    return p;
}

// Runs `roteiro` on its own thread while the GTK loop runs here; answers the failures it collected.
std::vector<std::string> com_loop(plataforma::Plataforma& gtk, const std::function<void(std::vector<std::string>&)>& roteiro) {
    std::vector<std::string> falhas;
    // rodar_roteiro joins the script before returning, even when time ran out, so adding to falhas
    // here can't race with the script. It also means a script step that never returned would hang
    // the test past the 120 seconds.
    if (testes::rodar_roteiro(gtk, [&] { roteiro(falhas); }, std::chrono::seconds(120)) != 0) falhas.push_back("tempo esgotado");
    return falhas;
}

// The return leaves the enclosing lambda, so it works only inside a script with a `falhas` in
// scope. Leaving early still destroys the script's locals, which ends its child processes.
#define QEL_CONFERIR(cond, texto) \
    if (!(cond)) {                \
        falhas.push_back(texto);  \
        return;                   \
    }

TEST(EntradaGtk, TypesClicksScrollsAndPutsTheCursorBack) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{*gtk, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);
    const std::string auxiliar = ::qel::testes::caminho_do_ambiente("QEL_JANELA_ENTRADA");
    // The script isn't on the GTK thread, so each gesture is handed to the main thread with a
    // limit of 10 seconds.
    const auto gesto = [&](auto fn) { return no_principal_ate(app, 10s, fn); };
    std::vector<std::string> linhas;

    const auto falhas = com_loop(*gtk, [&](std::vector<std::string>& falhas) {
        // The baseline must be taken before anything is typed, as typing changes the map for a
        // while.
        const std::string mapa_antes = saida_de(auxiliar + " mapa");
        // Without this check two failed, empty readings would compare equal later and the map test
        // would prove nothing.
        QEL_CONFERIR(mapa_antes.starts_with("mapa "), "mapa ilegível: " + mapa_antes);
        Filho janela({auxiliar, "janela-entrada"});
        const auto p = ler_pronta(janela);
        QEL_CONFERIR(p.has_value(), "a janela de teste não ficou pronta");
        // Typed keys go to the window with the input focus, so the focus is set, and waited for,
        // before the first gesture.
        saida_de("xdotool windowfocus --sync " + std::to_string(p->xid));

        // "A" needs Shift; "é", "ç" and "€" are not on the server's US map and are lent spare key codes.
        gesto([&] { gesto_teclar(app, std::string("Aé€ç"), std::string("enter")); return 0; });
        auto l = janela.linha(10s);
        // A timeout is stored as "(nada)" instead of ending the script, so the final comparison
        // shows which line was missing.
        linhas.push_back(l.value_or("(nada)"));
        // The lent codes are given back shortly after: the map is what it was.
        QEL_CONFERIR(esperar([&] { return saida_de(auxiliar + " mapa") == mapa_antes; }, 5s), "o mapa do teclado mudou");
        // Typed again after the map went back: the codes are lent afresh.
        gesto([&] { gesto_teclar(app, std::string("é"), std::string("enter")); return 0; });
        // The text from the first round is still in the helper's field, so the expected line is
        // "ativada Aé€çé" and not just the new letter.
        linhas.push_back(janela.linha(10s).value_or("(nada)"));

        const int cx = p->bx + p->bl / 2, cy = p->by + p->ba / 2;
        // Parks the cursor at a known point away from the button, so its return after the click
        // can be told from not moving.
        gesto([&] { return gesto_cursor_ir(app, 30, 40); });
        // With false, true the helper is expected to report button 1 and the cursor to return to
        // (30, 40). The call with true, false below expects button 3 and the cursor left on the
        // button.
        gesto([&] { gesto_clicar_tela(app, cx, cy, false, true); return 0; });
        linhas.push_back(janela.linha(10s).value_or("(nada)"));
        QEL_CONFERIR(esperar([&] { return onde_xdotool() == std::pair{30, 40}; }, 3s), "o cursor não voltou depois do clique");
        gesto([&] { gesto_clicar_tela(app, cx, cy, true, false); return 0; });
        linhas.push_back(janela.linha(10s).value_or("(nada)"));
        // The cursor is already expected at the button, so waiting for that would pass at once.
        // The pause gives an unwanted return time to happen.
        std::this_thread::sleep_for(200ms);
        // The extra parentheses around the pair are required: braces don't protect a comma from
        // the preprocessor, which would split the macro's argument there.
        QEL_CONFERIR(onde_xdotool() == (std::pair{cx, cy}), "sem voltar, o cursor devia ficar no botão");

        // Four notches down; then five small steps up that add up to one notch.
        gesto([&] { gesto_rolar_tela(app, cx, cy, -480); return 0; });
        // -480 at 120 per notch gives four "rolou baixo" lines, read one by one.
        for (int i = 0; i < 4; ++i) linhas.push_back(janela.linha(10s).value_or("(nada)"));
        // 5 × 24 = 120. After four calls the sum is 96, still short of a notch, so the one "rolou
        // cima" depends on the remainder being kept between calls.
        for (int i = 0; i < 5; ++i) gesto([&] { gesto_rolar_tela(app, cx, cy, 24); return 0; });
        linhas.push_back(janela.linha(10s).value_or("(nada)"));
        // Silence for 300 ms shows there was no extra notch beyond the five expected.
        QEL_CONFERIR(!janela.linha(300ms).has_value(), "rolou demais");

        // The bare move answers the earlier position; moving back with it restores the cursor exactly.
        QEL_CONFERIR(esperar([&] { return onde_xdotool() == std::pair{cx, cy}; }, 3s), "o cursor não voltou depois da roda");
        const auto antes = gesto([&] { return gesto_cursor_ir(app, 11, 22); });
        // Three things are checked in turn: the call finished in time, the gesture gave a
        // position, and the position is the button's centre.
        QEL_CONFERIR(antes && *antes && **antes == (std::vector<std::int32_t>{cx, cy}), "gesto_cursor_ir não disse onde estava");
        QEL_CONFERIR(onde_xdotool() == (std::pair{11, 22}), "o cursor não foi");
        const auto de_novo = gesto([&] { return gesto_cursor_ir(app, cx, cy); });
        QEL_CONFERIR(de_novo && *de_novo && **de_novo == (std::vector<std::int32_t>{11, 22}), "a segunda resposta");
        QEL_CONFERIR(onde_xdotool() == (std::pair{cx, cy}), "o cursor não voltou exatamente");
    });
    runtime.parar();
    EXPECT_TRUE(falhas.empty()) << ::testing::PrintToString(falhas);
    const std::vector<std::string> esperadas{"ativada Aé€ç", "ativada Aé€çé", "clicada 1",   "clicada 3",  "rolou baixo",
                                             "rolou baixo",   "rolou baixo", "rolou baixo", "rolou cima"};
    EXPECT_EQ(linhas, esperadas);
}

// With QEL_TESTE_GERENCIADOR=openbox a window manager runs (it publishes the active window); without, the input
// focus says which window is in front.
TEST(PrimeiroPlanoGtk, TheWindowInFrontIsSeenAndTheWatcherTellsTheChanges) {
    const char* g = std::getenv("QEL_TESTE_GERENCIADOR");
    const bool com_gerenciador = g && std::string_view(g) == "openbox";
    // Declared before the platform so that it is destroyed after it: openbox keeps running until
    // the GTK side is gone.
    std::optional<Filho> gerenciador;
    if (com_gerenciador) {
        gerenciador.emplace(std::vector<std::string>{"openbox", "--sm-disable"});
        // A window manager following the EWMH convention sets this root property once it is
        // running. Waiting for it means the test's window is created with the manager already in
        // charge.
        ASSERT_TRUE(esperar([] { return saida_de("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }, 20s))
            << "o openbox não subiu";
    }
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    testes::PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);
    testes::PastaTemporaria pasta{"qel-frente"};
    ASSERT_TRUE(gtk->janelas().criar("main", {"QelFrente", 400, 300, true, true}));
    const std::string auxiliar = ::qel::testes::caminho_do_ambiente("QEL_JANELA_ENTRADA");
    // windowactivate asks the window manager to switch windows, so it needs one; windowfocus sets
    // the X input focus directly.
    const std::string ativar = com_gerenciador ? "xdotool windowactivate --sync " : "xdotool windowfocus --sync ";
    const auto eu = static_cast<std::uint32_t>(::getpid());
    std::vector<bool> na_frente;

    const auto falhas = com_loop(*gtk, [&](std::vector<std::string>& falhas) {
        // The anchors demand the exact title, and --sync waits for the window to appear, since the
        // loop has only just started.
        const std::string minha = saida_de("xdotool search --sync --name '^QelFrente$' | head -1");
        QEL_CONFERIR(!minha.empty(), "não achei a janela da Qel");
        Filho outra({auxiliar, "outra-janela"});
        const auto p = ler_pronta(outra);
        QEL_CONFERIR(p.has_value(), "a outra janela não ficou pronta");
        Vigia v;
        // The cycle is called by hand after each confirmed switch, with the same Vigia each time,
        // so no watcher thread or timing is involved in this test.
        const auto ciclo = [&] { vigia_ciclo(app, pasta.caminho(), v); };
        const auto frente = [&] { return plat.sistema().processo_em_frente(); };

        saida_de(ativar + minha);
        QEL_CONFERIR(esperar([&] { return frente() == eu; }), "a Qel na frente não foi vista");
        na_frente.push_back(frente() == eu);
        ciclo();
        saida_de(ativar + std::to_string(p->xid));
        // 0 is ruled out as well, otherwise a moment with no known process in front would pass for
        // the other window.
        QEL_CONFERIR(esperar([&] { return frente() != eu && frente() != 0; }), "a outra janela na frente não foi vista");
        na_frente.push_back(frente() == eu);
        ciclo();
        saida_de(ativar + minha);
        QEL_CONFERIR(esperar([&] { return frente() == eu; }), "a Qel de volta não foi vista");
        na_frente.push_back(frente() == eu);
        ciclo();
    });
    runtime.parar();
    EXPECT_TRUE(falhas.empty()) << ::testing::PrintToString(falhas);
    EXPECT_EQ(na_frente, (std::vector<bool>{true, false, true}));
    std::vector<std::string> frente;
    // Recorded events read "<name> <payload>". "qel-na-frente " is 14 characters long, so
    // substr(14) leaves just "true" or "false".
    for (const auto& e : plat.espia().vistos())
        if (e.starts_with("qel-na-frente ")) frente.push_back(e.substr(14));
    EXPECT_EQ(frente, (std::vector<std::string>{"true", "false", "true"}));
}

// The window manager's record of the active window is reported as it changes (with openbox), and the watcher's
// thread then waits for those reports instead of asking X on a clock: it must still see every change. With no
// window manager nothing reports, and the thread looks every cycle.
TEST(PrimeiroPlanoGtk, TheWatcherThreadSeesEveryChangeFromReportsUnderAWindowManagerAndFromLooksWithout) {
    const char* g = std::getenv("QEL_TESTE_GERENCIADOR");
    const bool com_gerenciador = g && std::string_view(g) == "openbox";
    std::optional<Filho> gerenciador;
    if (com_gerenciador) {
        gerenciador.emplace(std::vector<std::string>{"openbox", "--sm-disable"});
        ASSERT_TRUE(esperar([] { return saida_de("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }, 20s))
            << "o openbox não subiu";
    }
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    testes::PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);
    testes::PastaTemporaria pasta{"qel-frente-avisos"};
    ASSERT_TRUE(gtk->janelas().criar("main", {"QelFrenteAvisos", 400, 300, true, true}));
    const std::string auxiliar = ::qel::testes::caminho_do_ambiente("QEL_JANELA_ENTRADA");
    const std::string ativar = com_gerenciador ? "xdotool windowactivate --sync " : "xdotool windowfocus --sync ";
    const auto eu = static_cast<std::uint32_t>(::getpid());
    auto& sis = plat.sistema();
    // Atomic because the script's thread reads the count while the platform may be reporting.
    std::atomic<int> avisos{0};
    sis.frente_ao_mudar([&avisos] { ++avisos; });
    std::string minha;
    // Kept outside the script because the second script needs the same window: a local there would
    // end the helper process when the first script returned.
    std::optional<Filho> outra;
    std::optional<Pronta> pronta;
    std::vector<std::optional<bool>> avisada;

    auto falhas = com_loop(*gtk, [&](std::vector<std::string>& falhas) {
        minha = saida_de("xdotool search --sync --name '^QelFrenteAvisos$' | head -1");
        QEL_CONFERIR(!minha.empty(), "não achei a janela da Qel");
        outra.emplace(std::vector<std::string>{auxiliar, "outra-janela"});
        pronta = ler_pronta(*outra);
        QEL_CONFERIR(pronta.has_value(), "a outra janela não ficou pronta");
        saida_de(ativar + minha);
        QEL_CONFERIR(esperar([&] { return sis.processo_em_frente() == eu; }), "a Qel na frente não foi vista");
        avisada.push_back(sis.frente_avisada());
        // Taken before the switch, so reports from the earlier activation don't satisfy the wait
        // below.
        const int antes = avisos.load();
        saida_de(ativar + std::to_string(pronta->xid));
        QEL_CONFERIR(esperar([&] { return sis.processo_em_frente() != eu; }), "a outra janela na frente não foi vista");
        avisada.push_back(sis.frente_avisada());
        if (com_gerenciador) QEL_CONFERIR(esperar([&] { return avisos.load() > antes; }), "a troca da janela ativa não foi avisada");
    });
    // Stops the test here because the second part uses minha and dereferences pronta, which may be
    // empty after a failure.
    ASSERT_TRUE(falhas.empty()) << ::testing::PrintToString(falhas);
    // Without a window manager the expected answer is a definite false, not an empty optional.
    EXPECT_EQ(avisada, (std::vector<std::optional<bool>>{com_gerenciador, com_gerenciador}));

    // The thread, from a start with the other window in front: nothing until the application comes to the front.
    vigia_primeiro_plano_iniciar(app, pasta.caminho());
    // Returns the whole history since the start, not just the latest change.
    const auto vistos = [&] {
        std::vector<std::string> r;
        for (const auto& e : plat.espia().vistos())
            if (e.starts_with("qel-na-frente ")) r.push_back(e.substr(14));
        return r;
    };
    falhas = com_loop(*gtk, [&](std::vector<std::string>& falhas) {
        // Each step lists the full history expected so far, so a repeated or spurious event fails
        // the comparison just as a missing one does.
        const std::pair<std::string, std::vector<std::string>> passos[] = {
            {minha, {"true"}}, {std::to_string(pronta->xid), {"true", "false"}}, {minha, {"true", "false", "true"}}};
        for (const auto& [janela, esperados] : passos) {
            saida_de(ativar + janela);
            QEL_CONFERIR(esperar([&] { return vistos() == esperados; }), "a vigia não viu a troca para " + janela);
        }
    });
    vigia_primeiro_plano_parar(app);
    runtime.parar();
    EXPECT_TRUE(falhas.empty()) << ::testing::PrintToString(falhas);
    // Checked again once the watcher has been stopped, which also catches an extra event emitted
    // after the last step passed.
    EXPECT_EQ(vistos(), (std::vector<std::string>{"true", "false", "true"}));
}

}  // namespace
