// The web-process extension against a hostile site on the real WebKitGTK back end: a tab on the office page goes
// to a site that sends it back with history.back() and keeps posting from timers, pagehide, unload and a
// postMessage it kept, many times over. The web processes must log no GLib warning or critical (the extension
// once read its page after the page was freed), and none of the site's posts may reach the office bridge, while
// the office page's own request still does. Runs apart (gtk.extensao): the web processes' output is this
// process's standard error, caught in a file for the whole test.
#include "criar.hpp"
#include "espia.hpp"

#include "abas/comandos.hpp"
#include "abas/estado.hpp"
#include "abas/mensagens.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/principal_esperar.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

namespace qel {
namespace {

// Posts every way a page can after its tab moved on: at once, from a timer every millisecond, from pagehide,
// beforeunload and unload, and through the function it kept (called with no `this`). Then sends the tab back.
constexpr const char* kHostil = R"HTML(<!doctype html><body>hostil<script>
const guardada = window.chrome.webview.postMessage;
const office = 'qel-office:{"id":"hostil","op":"ler","caminho":"/etc/passwd"}';
const disparar = (de, vezes) => {
  for (let i = 0; i < vezes; i++) {
    try { guardada(office); } catch (e) {}
    try { guardada('qel-teste:hostil:' + de); } catch (e) {}
    try { window.chrome.webview.postMessage(office); } catch (e) {}
  }
};
disparar('carga', 1);
setInterval(() => disparar('relogio', 1), 1);
for (const ev of ['pagehide', 'beforeunload', 'unload', 'visibilitychange']) addEventListener(ev, () => disparar(ev, 20));
setTimeout(() => history.back(), 20);
</script></body>)HTML";

std::string conteudo_de(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of GLib's warnings and criticals that come from another process than this one (the web processes).
std::vector<std::string> avisos_de_outros(const std::string& saida) {
    std::vector<std::string> r;
    std::istringstream in(saida);
    for (std::string l; std::getline(in, l);) {
        const bool aviso = l.find("-WARNING **") != std::string::npos || l.find("-CRITICAL **") != std::string::npos ||
                           l.find("invalid unclassed pointer") != std::string::npos;
        if (aviso && !l.starts_with("(qel_gtk_testes:")) r.push_back(l);
    }
    return r;
}

TEST(ExtensaoGtk, UmSiteQueVoltaParaOOfficeNaoPostaPorPaginaSolta) {
    const auto pasta = std::filesystem::path(::testing::TempDir()) / ("extensao_gtk_" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto saida = pasta / "stderr.txt";
    // From here on every process this one starts writes its standard error to the file.
    std::fflush(stderr);
    const int stderr_salvo = ::dup(2);
    const int arquivo = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(arquivo, 0);
    ::dup2(arquivo, 2);
    ::close(arquivo);

    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    testes::PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);
    std::mutex trava;
    std::vector<std::string> pedidos_office;
    abas::estado(app).ganchos_alterar([&](abas::Ganchos& g) {
        g.office = [&](Aplicacao&, std::string, std::string pedido) {
            std::lock_guard t(trava);
            pedidos_office.push_back(std::move(pedido));
        };
    });
    // Every message the back end hears, with the address it says the posting document has.
    struct Ouvida {
        std::string origem, texto;
    };
    std::vector<Ouvida> ouvidas;
    plat.webviews().ao_mensagem([&](const plataforma::MensagemSite& m) {
        {
            std::lock_guard t(trava);
            ouvidas.push_back({m.origem, m.texto.substr(0, 60)});
        }
        abas::aba_mensagem(app, m);
    });
    const auto log = pasta / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);

    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/hostil.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kHostil, "text/html"); });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string hostil = "http://127.0.0.1:" + std::to_string(porta) + "/hostil.html";
    // The office page asks the host for the file in its address as soon as it starts: its own request must still arrive.
    const std::string office = "qel://app/office/index.html?tipo=doc&arquivo=%2Ftmp%2Fqel-nada.docx";
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));

    constexpr int kVoltas = 8;
    std::string falha;
    int voltas = 0;
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn); };
    const auto esperar = [&](auto condicao, int segundos) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
        while (std::chrono::steady_clock::now() < prazo) {
            if (condicao()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    const auto no_office = [&] { return no_principal([&] { return plat.webviews().url("site-1-aaaa"); }).value_or(std::nullopt) == office; };
    const int codigo = testes::rodar_roteiro(plat, [&] {
        auto r = abas::aba_criar_webview(app, {"site-1-aaaa", office, {0, 0, 800, 600}, std::nullopt, false});
        if (!r) return void(falha = "aba_criar: " + r.error());
        // The office page's own request, before any site comes near the tab.
        if (!esperar([&] {
                std::lock_guard t(trava);
                return !pedidos_office.empty();
            }, 60))
            return void(falha = "o pedido da própria página do office não chegou");
        for (; voltas < kVoltas; ++voltas) {
            const auto marca = "hostil:carga";
            const auto vistas = [&] {
                const std::string t = conteudo_de(log);
                std::size_t n = 0;
                for (auto p = t.find(marca); p != std::string::npos; p = t.find(marca, p + 1)) ++n;
                return n;
            };
            const std::size_t antes = vistas();
            no_principal([&] { return plat.webviews().navegar("site-1-aaaa", hostil); });
            if (!esperar([&] { return vistas() > antes; }, 20)) return void(falha = "o site hostil não carregou");
            if (!esperar(no_office, 20)) return void(falha = "o site não voltou para o office");
            // The old document's timers and handlers have had their turn.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }, std::chrono::seconds(240));
    servidor.stop();
    t_servidor.join();
    ::unsetenv("QEL_TESTE_LOG");
    runtime.parar();
    gtk.reset();
    // Standard error back, with what was caught shown in the test's output.
    std::fflush(stderr);
    ::dup2(stderr_salvo, 2);
    ::close(stderr_salvo);
    const std::string capturado = conteudo_de(saida);
    std::fprintf(stderr, "%s", capturado.c_str());

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "") << "na volta " << voltas;
    EXPECT_EQ(voltas, kVoltas);
    const auto avisos = avisos_de_outros(capturado);
    EXPECT_TRUE(avisos.empty()) << avisos.size() << " avisos dos processos web, o primeiro: " << avisos.front();
    const std::string texto = conteudo_de(log);
    EXPECT_NE(texto.find("site-1-aaaa mensagem: qel-office:{\"id\":\"hostil\""), std::string::npos)
        << "the site's posts reached the host (and were refused there)";
    std::lock_guard t(trava);
    // Each document posts under its own address, whatever the tab shows when the post arrives.
    std::size_t do_site = 0, do_office = 0;
    for (const auto& o : ouvidas) {
        if (o.texto.find("hostil") != std::string::npos) {
            ++do_site;
            EXPECT_EQ(o.origem, hostil) << o.texto;
        } else if (o.texto.starts_with("qel-office:")) {
            ++do_office;
            EXPECT_TRUE(o.origem.starts_with("qel://app/office/")) << o.origem << " " << o.texto;
        }
    }
    std::printf("%zu mensagens do site e %zu do office nas %d voltas, cada uma com a origem do seu documento\n", do_site, do_office,
                voltas);
    EXPECT_GT(do_site, 0u);
    EXPECT_GT(do_office, 0u);
    for (const auto& p : pedidos_office) EXPECT_EQ(p.find("hostil"), std::string::npos) << p;
    EXPECT_NE(pedidos_office.front().find("\"op\":\"ler\""), std::string::npos) << pedidos_office.front();
    std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace qel
