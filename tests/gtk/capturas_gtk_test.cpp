// Tab previews, site colours and clearing cookies on the real WebKitGTK back end under Xvfb, against fixture
// pages on 127.0.0.1: the application's own command bodies over the real engine.
#include "criar.hpp"

#include "abas/capturas.hpp"
#include "abas/comandos.hpp"
#include "base/base64.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "cor_site/png.hpp"
#include "historico/comandos.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/principal_esperar.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using namespace qel;

TEST(CapturasGtk, PreviewColoursAndClearingCookies) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{*gtk, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);
    std::string modelo = (std::filesystem::temp_directory_path() / "qel-capturas-XXXXXX").string();
    const std::filesystem::path pasta = ::mkdtemp(modelo.data());
    historico::historico_carregar(app, pasta);

    httplib::Server servidor;
    std::mutex trava;
    std::vector<std::string> cookies_vistos;  // what the page's requests carried, and what its script saw
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/liso", [](const httplib::Request&, httplib::Response& r) {
        // A white page covered by a flat colour: the recolouring script keeps the colour (it would turn a page
        // painted all over in one colour into the app's own background).
        r.set_content("<!doctype html><body style=\"margin:0;background:#fff\"><div style=\"position:fixed;inset:0;"
                      "background:#336699\"></div></body>", "text/html");
    });
    // The page that gets the cookie asks for one more address once it runs: that request carrying the cookie
    // shows the store holds it, which a fixed pause after opening the page only guessed.
    std::atomic<bool> cookie_guardado{false};
    servidor.Get("/cookie/definir", [](const httplib::Request&, httplib::Response& r) {
        r.set_header("Set-Cookie", "sessao=1; Path=/; Max-Age=3600");
        r.set_content("<script>fetch('/cookie/guardado')</script>", "text/html");
    });
    servidor.Get("/cookie/guardado", [&](const httplib::Request& q, httplib::Response& r) {
        if (q.get_header_value("Cookie") == "sessao=1") cookie_guardado = true;
        r.set_content("", "text/plain");
    });
    servidor.Get("/cookie/ver", [&](const httplib::Request& q, httplib::Response& r) {
        {
            std::lock_guard t(trava);
            cookies_vistos.push_back("pedido:" + q.get_header_value("Cookie"));
        }
        r.set_content("<script>fetch('/cookie/eco?c=' + encodeURIComponent(document.cookie))</script>", "text/html");
    });
    servidor.Get("/cookie/eco", [&](const httplib::Request& q, httplib::Response& r) {
        {
            std::lock_guard t(trava);
            cookies_vistos.push_back("pagina:" + q.get_param_value("c"));
        }
        r.set_content("", "text/plain");
    });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);
    const auto vistos = [&] {
        std::lock_guard t(trava);
        return cookies_vistos;
    };
    const auto esperar = [](const std::function<bool()>& pronto, int segundos = 30) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
        while (std::chrono::steady_clock::now() < prazo) {
            if (pronto()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };

    ASSERT_TRUE(gtk->janelas().criar("main", {"Qel", 1000, 700, true, true}));
    ASSERT_TRUE(gtk->webviews().criar("main", "main", plataforma::OpcoesWebview{.url = "about:blank"}));

    std::atomic<bool> acabou{false};
    std::string falha;
    std::optional<cor_site::CorSite> cor;
    std::optional<std::string> foto, foto_fora;
    std::expected<std::uint64_t, std::string> limpou = std::unexpected(std::string("não rodou"));
    std::thread roteiro([&] {
        [&] {
            const auto criar = [&](std::string rotulo, std::string url, plataforma::Retangulo area) {
                auto r = abas::aba_criar_webview(app, {std::move(rotulo), std::move(url), area, std::nullopt, false});
                if (!r && falha.empty()) falha = "aba_criar: " + r.error();
                return r.has_value();
            };
            if (!criar("site-1-aaaa", base + "/liso", {0, 0, 800, 500})) return;
            // The page paints some time after it loads: ask until the colour is the page's.
            esperar([&] {
                cor = abas::aba_cor(app, "site-1-aaaa");
                return cor && cor->topo == cor_site::Amostra{51, 102, 153};
            });
            foto = abas::aba_foto(app, "site-1-aaaa");
            // A tab placed out of the window, as primed tabs are.
            if (!criar("site-2-bbbb", base + "/liso", {-20000, -20000, 800, 600})) return;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            foto_fora = abas::aba_foto(app, "site-2-bbbb");

            // A cookie the fixture server sets, seen by the next page, cleared, and gone after a reload.
            if (!criar("site-3-cccc", base + "/cookie/definir", {0, 520, 100, 100})) return;
            if (!esperar([&] { return cookie_guardado.load(); })) {
                falha = "o cookie definido não voltou no pedido seguinte da página";
                return;
            }
            if (!criar("site-4-dddd", base + "/cookie/ver", {110, 520, 100, 100})) return;
            if (!esperar([&] { return vistos().size() >= 2; })) return;
            limpou = abas::dados_limpar(app, 0, false, false, true, false, false);
            no_principal_ate(app, std::chrono::seconds(5), [&] { return app.plataforma.webviews().navegar("site-4-dddd", base + "/cookie/ver"); });
            esperar([&] { return vistos().size() >= 4; });
        }();
        acabou = true;
        gtk->app().sair(0);
    });
    std::thread vigia([&] {
        for (int i = 0; i < 1800 && !acabou; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!acabou) gtk->app().sair(2);
    });
    const int codigo = gtk->app().rodar();
    roteiro.join();
    vigia.join();
    servidor.stop();
    t_servidor.join();
    runtime.parar();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    EXPECT_EQ(falha, "");
    ASSERT_TRUE(cor);
    EXPECT_EQ(cor->topo, (cor_site::Amostra{51, 102, 153}));
    EXPECT_EQ(cor->lado, (cor_site::Amostra{51, 102, 153}));
    ASSERT_TRUE(foto);
    ASSERT_TRUE(foto->starts_with("data:image/png;base64,"));
    const auto png = base::base64_decodificar(std::string_view(*foto).substr(22));
    ASSERT_TRUE(png);
    std::ofstream(std::filesystem::path(::testing::TempDir()) / "capturas_gtk_previa.png", std::ios::binary) << *png;
    const auto img = cor_site::png_decodificar(*png);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->largura, 360u);
    EXPECT_EQ(img->altura, 225u);
    EXPECT_EQ(img->pixel(180, 100)[2], 153);
    std::cout << "previa fora da janela: " << (foto_fora ? "imagem" : "nenhuma") << "\n";

    ASSERT_TRUE(limpou) << limpou.error();
    EXPECT_EQ(*limpou, 0u);
    const auto v = vistos();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], "pedido:sessao=1");
    EXPECT_EQ(v[1], "pagina:sessao=1");
    EXPECT_EQ(v[2], "pedido:") << "the cookie went out after clearing";
    EXPECT_EQ(v[3], "pagina:") << "the page still sees the cookie";
    std::filesystem::remove_all(pasta);
}

}  // namespace
