// A page that floods the application with messages, on the real back end under Xvfb: its own web process lets no
// more than the page's budget cross to the application, and a quiet page's messages still arrive.
#include "criar.hpp"
#include "espia.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// 2,000 messages of 64 KiB (125 MiB) posted in one go, then, a second and a half later, one small message that says
// how long the loop took (the bucket refills while it runs: on a loaded machine the loop takes seconds).
constexpr const char* kInundar = R"HTML(<!doctype html><body>inunda<script>
const recheio = 'x'.repeat(64 * 1024);
const inicio = performance.now();
for (let i = 0; i < 2000; i++) window.chrome.webview.postMessage('nada:' + i + ':' + recheio);
const duracao = Math.ceil(performance.now() - inicio);
setTimeout(() => window.chrome.webview.postMessage('qel-teste:depois:' + duracao), 1500);
</script>)HTML";
constexpr const char* kQuieta = R"HTML(<!doctype html><body>quieta<script>
let n = 0;
const passo = () => { window.chrome.webview.postMessage('qel-teste:quieta:' + n++); if (n < 40) setTimeout(passo, 50); };
passo();
</script>)HTML";

// regression: three pages posting 100 messages of 256 KiB a second had every byte carried to the application, whose
// budget then dropped nearly all of them; on one processor the application then heard every page a second late.
TEST(InundacaoGtk, AFloodingPageGetsOnlyItsBudgetAcrossAndAQuietPageStillSpeaks) {
    auto gtk = qel::testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/inundar.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kInundar, "text/html"); });
    servidor.Get("/quieta.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kQuieta, "text/html"); });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);

    std::mutex trava;
    std::size_t inundadas = 0, quietas = 0;
    bool depois = false;
    long laco_ms = -1;  // how long the page's loop of 2,000 posts took, by its own clock
    gtk->webviews().ao_mensagem([&](const plataforma::MensagemSite& m) {
        std::lock_guard t(trava);
        if (m.rotulo == "site-1-inunda" && m.texto.starts_with("nada:")) ++inundadas;
        if (m.rotulo == "site-1-inunda" && m.texto.starts_with("qel-teste:depois:")) {
            depois = true;
            laco_ms = std::stol(m.texto.substr(std::string_view("qel-teste:depois:").size()));
        }
        if (m.rotulo == "site-2-quieta" && m.texto.starts_with("qel-teste:quieta:")) ++quietas;
    });
    const auto no_principal = [&](std::function<void()> fn) {
        std::promise<void> feito;
        gtk->app().postar([&] {
            fn();
            feito.set_value();
        });
        feito.get_future().wait();
    };
    ASSERT_TRUE(gtk->janelas().criar("main", {"Qel", 900, 600, true, true}));
    std::string falha;
    const int codigo = qel::testes::rodar_roteiro(*gtk, [&] {
        no_principal([&] {
            (void)gtk->webviews().criar("site-2-quieta", "main", {.url = base + "/quieta.html", .area = plataforma::Retangulo{0, 0, 400, 300}});
            (void)gtk->webviews().criar("site-1-inunda", "main", {.url = base + "/inundar.html", .area = plataforma::Retangulo{400, 0, 400, 300}});
        });
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < prazo) {
            {
                std::lock_guard t(trava);
                if (depois && quietas == 40) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        falha = "a mensagem de depois ou as da aba quieta não chegaram";
    }, std::chrono::seconds(120));
    servidor.stop();
    t_servidor.join();
    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    std::lock_guard t(trava);
    EXPECT_EQ(falha, "");
    // The bucket holds a second's worth of 4 MiB at once (63 of these messages) and refills at that rate while the
    // loop runs, so what may cross is 63 plus 63 a second of the loop, with a little room for the clocks' edges:
    // far fewer than 2,000, however slow the machine.
    ASSERT_GE(laco_ms, 0);
    const std::size_t permitidas = 63 + static_cast<std::size_t>(64.0 * static_cast<double>(laco_ms) / 1000.0) + 16;
    EXPECT_GE(inundadas, 32u);
    EXPECT_LE(inundadas, permitidas) << "the flood crossed to the application (loop " << laco_ms << " ms)";
    EXPECT_TRUE(depois) << "the bucket refills: a message a second later goes";
    EXPECT_EQ(quietas, 40u) << "the quiet page's own budget is its own";
}

}  // namespace
