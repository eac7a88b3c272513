// The block list and the site-menu submenu on the real WebKitGTK back end under Xvfb, with the application's
// command table. A generated list of 20,000 domains names 127.0.0.2: a page on 127.0.0.1 that fetches from
// 127.0.0.2 gets an empty 403 "Blocked" (and the server there never hears it), its own host loads, the switch
// turned off through bloqueio_definir lets the next request through, and a right click in the tab shows the
// shortcuts' submenu (screenshot).
#include "criar.hpp"
#include "espia.hpp"

#include "base/enderecos.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include "abas/comandos.hpp"
#include "atalhos/atalhos.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "bloqueio/bloqueio.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/principal_esperar.hpp"
#include "plataforma/chamada.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

extern char** environ;

namespace {

using namespace qel;
using testes::PlataformaEspia;

// Reads the whole file at once. A file that is missing or not yet created gives an empty string
// instead of an error, so a caller can poll a log before its first line is written.
std::string ler(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program found through PATH and blocks until it ends. The argument list is taken by value
// because posix_spawnp wants writable char pointers: the pointers in the array point into these
// strings, which therefore have to live until the call. The list must hold at least the program
// name. The result is the exit code, or -1 when the program could not be started or was ended by a
// signal.
int rodar_argv(std::vector<std::string> argv) {
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, a[0], nullptr, nullptr, a.data(), environ) != 0) return -1;
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// Turns a command's reply into one string that a waiting thread can take from a future. The
// promise belongs to the caller and takes a single value, so a second reply would throw.
class RespostaPromessa final : public plataforma::Resposta {
public:
    explicit RespostaPromessa(std::promise<std::string>& p) : m_p(p) {}

protected:
    void enviar_json(std::string t) override { m_p.set_value(t); }
    void enviar_bytes(std::string) override { m_p.set_value("bytes"); }
    // The prefix keeps a failed command apart from a JSON answer: an error can never compare equal
    // to the "true", "false" or "null" the test expects.
    void enviar_erro(std::string t) override { m_p.set_value("erro: " + t); }

private:
    std::promise<std::string>& m_p;
};

// The page fetches from the other host once per message it gets from the test ("buscar") and posts what came.
constexpr const char* kPagina = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body style="margin:0;background:#fff">
<p style="font:20px sans-serif">página de teste do bloqueio: selecione este texto</p>
<script>
const p = (m) => window.chrome.webview.postMessage(m);
async function buscar(rotulo, url) {
  try {
    const r = await fetch(url, {cache: 'no-store'});
    const corpo = await r.text();
    p('qel-teste:' + rotulo + ':' + r.status + ':' + r.statusText + ':[' + corpo + ']');
  } catch (e) {
    p('qel-teste:' + rotulo + ':falhou:' + e);
  }
}
window.__buscar = buscar;
// A page cannot change what the host reads as its selection.
window.getSelection = () => 'falsa';
buscar('proprio', '/proprio.txt');
buscar('outro', '__OUTRO__/dado.txt');
</script></body></html>)HTML";

TEST(BloqueioGtk, ListedHostIsBlockedUntilTheSwitchGoesOff) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    // The refresh a minute after set-up would go to the real list service: a closed local port instead.
    auto enderecos = std::make_shared<base::Enderecos>();
    enderecos->definir(base::Endereco::lista_bloqueio, "http://127.0.0.1:9/hosts");
    app.estados.registrar(enderecos);
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);

    testes::PastaTemporaria temporaria("bloqueio-gtk");
    const auto pasta = temporaria.caminho();
    const auto log = pasta / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);
    {
        std::ofstream f(pasta / "bloqueio-dominios.txt", std::ios::binary);
        for (int i = 0; i < 19999; ++i) f << "anuncio" << i << ".exemplo\n";
        f << "127.0.0.2";
    }

    httplib::Server local, outro;
    std::atomic<int> pedidos_outro{0};
    // Both sockets are bound before the page text is built, because the system picks the ports and
    // the page must carry the other host's port in its script.
    const int porta_outro = outro.bind_to_any_port("127.0.0.2");
    const int porta = local.bind_to_any_port("127.0.0.1");
    ASSERT_GT(porta_outro, 0);
    const std::string base_outro = "http://127.0.0.2:" + std::to_string(porta_outro);
    std::string pagina = kPagina;
    // 9 is the length of the placeholder. The replacement has to be done before the server starts
    // listening, since the handler below serves this string by reference.
    pagina.replace(pagina.find("__OUTRO__"), 9, base_outro);
    local.Get("/pagina.html", [&](const httplib::Request&, httplib::Response& r) { r.set_content(pagina, "text/html"); });
    local.Get("/proprio.txt", [](const httplib::Request&, httplib::Response& r) { r.set_content("meu", "text/plain"); });
    outro.Get("/dado.txt", [&](const httplib::Request&, httplib::Response& r) {
        // Counted on a server thread and read by the test's thread, hence the atomic.
        ++pedidos_outro;
        // The page comes from another origin. Without this header the browser would refuse the
        // answer, and the request made after the switch goes off would log "falhou" instead of
        // 200.
        r.set_header("Access-Control-Allow-Origin", "*");
        r.set_content("dado", "text/plain");
    });
    // listen_after_bind blocks until stop() is called, so each server needs its own thread.
    std::thread t_local([&] { local.listen_after_bind(); });
    std::thread t_outro([&] { outro.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);

    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 900, 600, true, true}));
    bloqueio::bloqueio_carregar(app, pasta);

    std::string falha;
    // Reads the log again every 50 ms until the text turns up or the time runs out. Only the first
    // miss is kept in falha, as later ones tend to follow from it.
    const auto esperar_log = [&](const std::string& trecho, int segundos = 30) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
        while (std::chrono::steady_clock::now() < prazo) {
            if (ler(log).find(trecho) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (falha.empty()) falha = "não apareceu no log: " + trecho;
        return false;
    };
    // Sends a command through the application's dispatcher as if the main window had called it.
    // The reply may come after the dispatch has returned, so it has a wait of its own; on a
    // timeout the text "sem resposta" makes the later comparison fail.
    const auto comando = [&](std::string nome, std::string corpo) {
        std::promise<std::string> p;
        auto f = p.get_future();
        no_principal_ate(app, std::chrono::seconds(10), [&] {
            plataforma::Chamada c{nome, corpo, false, "main", true, std::make_unique<RespostaPromessa>(p)};
            plat.app().despachar(c);
            return true;
        });
        return f.wait_for(std::chrono::seconds(20)) == std::future_status::ready ? f.get() : std::string("sem resposta");
    };
    const auto captura = std::filesystem::path(::testing::TempDir()) / "bloqueio_gtk_menu.png";

    std::string ligado_antes, definir, ligado_depois;
    // A return inside the script skips its remaining steps only: the servers are still stopped and
    // the threads joined below, and falha says what went wrong.
    const int codigo = testes::rodar_roteiro(plat, [&] {
        [&] {
            // The stored list (20,000 names) replaced the built-in one and went out to the web processes.
            for (int i = 0; i < 200 && !std::filesystem::exists(pasta / bloqueio::kArquivoConjunto); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ligado_antes = comando("bloqueio_ligado", "{}");
            comando("atalhos_definir", R"({"lista":[{"id":"a1","nome":"Dicionário","dominio":"dicio.com.br"},{"id":"a2","nome":"Busca","dominio":"busca.exemplo"}]})");
            auto r = abas::aba_criar_webview(app, {"site-1-aaaa", base + "/pagina.html", plataforma::Retangulo{0, 0, 800, 500}, std::nullopt, false});
            if (!r) {
                falha = "aba_criar: " + r.error();
                return;
            }
            // The page starts both fetches together and they may finish in either order. Both
            // results must be in before the switch goes off, or the request meant to be blocked
            // could slip through.
            if (!esperar_log("qel-teste:proprio:") || !esperar_log("qel-teste:outro:")) return;
            definir = comando("bloqueio_definir", R"({"ligado":false})");
            ligado_depois = comando("bloqueio_ligado", "{}");
            // Runs in the page already open, without a reload, so the switch has to take effect on
            // a live page. The new label keeps this result apart from the earlier "outro" line.
            no_principal_ate(app, std::chrono::seconds(10), [&] {
                return plat.webviews().executar("site-1-aaaa", "window.__buscar('depois', '" + base_outro + "/dado.txt')");
            });
            if (!esperar_log("qel-teste:depois:")) return;
            // Select the page's text, then right-click on it.
            no_principal_ate(app, std::chrono::seconds(10), [&] { return plat.janelas().focar("main"); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // A triple click selects the whole paragraph, which is the text expected in the final
            // event.
            rodar_argv({"xdotool", "mousemove", "40", "20", "click", "--repeat", "3", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            rodar_argv({"xdotool", "mousemove", "120", "20", "click", "3"});
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            rodar_argv({"xdotool", "mousemove", "150", "30"});
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            // The whole root window is captured because a menu is a window of its own, outside the
            // tab's.
            rodar_argv({"import", "-window", "root", captura.string()});
            // The submenu opens to the right of its row: its second entry is the second shortcut.
            rodar_argv({"xdotool", "mousemove", "250", "37"});
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            // The pointer first goes straight across at height 37, staying on the open row, and
            // only then down to 62. A diagonal move would cross other rows and could close the
            // submenu before the click.
            rodar_argv({"xdotool", "mousemove", "425", "37", "mousemove", "425", "62", "click", "1"});
            // The choice arrives asynchronously: up to 100 waits of 50 ms, about 5 s. If it never
            // comes, the last expectation reports it.
            for (int i = 0; i < 100; ++i) {
                const auto v = plat.espia().vistos();
                if (std::any_of(v.begin(), v.end(), [](const std::string& s) { return s.starts_with("atalho-escolhido "); })) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }();
    }, std::chrono::seconds(120));
    // stop() makes the blocked listen calls return; the joins would otherwise wait forever.
    local.stop();
    outro.stop();
    t_local.join();
    t_outro.join();
    ::unsetenv("QEL_TESTE_LOG");
    runtime.parar();

    // Checked after the joins because a failed ASSERT returns at once, and destroying a
    // std::thread that is still joinable ends the process.
    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    EXPECT_EQ(falha, "");
    const std::string texto = ler(log);
    EXPECT_EQ(ligado_antes, "true");
    EXPECT_EQ(definir, "null");
    EXPECT_EQ(ligado_depois, "false");
    EXPECT_NE(texto.find("site-1-aaaa mensagem: qel-teste:proprio:200:OK:[meu]"), std::string::npos) << texto;
    // The block shows up as an ordinary response with an empty body; a rejected fetch would have
    // logged "falhou".
    EXPECT_NE(texto.find("site-1-aaaa mensagem: qel-teste:outro:403:Blocked:[]"), std::string::npos) << texto;
    EXPECT_NE(texto.find("site-1-aaaa bloqueou #1: 127.0.0.2"), std::string::npos) << texto;
    EXPECT_NE(texto.find("site-1-aaaa mensagem: qel-teste:depois:200:OK:[dado]"), std::string::npos) << texto;
    // The one request is "depois". Had "outro" got through as well, the count would be 2.
    EXPECT_EQ(pedidos_outro.load(), 1) << "the blocked request reached the server";
    EXPECT_TRUE(std::filesystem::exists(captura));
    const auto ev = plat.espia().vistos();
    // The id proves the second entry was clicked, and the text is the real selection, not the
    // "falsa" that the page's replaced getSelection returns.
    EXPECT_NE(std::find(ev.begin(), ev.end(),
                        "atalho-escolhido {\"id\":\"a2\",\"texto\":\"página de teste do bloqueio: selecione este texto\",\"pagina\":\"" + base +
                            "/pagina.html\"}"),
              ev.end())
        << [&] { std::string t; for (const auto& e : ev) t += e + "\n"; return t; }();
}

}  // namespace
