// A local page given on the command line, in a tab on the real WebKitGTK back end: the tab may go to web addresses
// and to the files it was given, and to no other local file (in its top frame, in a frame of its own, or in a popup
// it opened), while the page's own images next to it still load and no file's bytes reach the page.
#include "criar.hpp"
#include "espia.hpp"

#include "abas/comandos.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_da_linha.hpp"
#include "lib/principal_esperar.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace qel {
namespace {

namespace fs = std::filesystem;

// The given page: it reports its load, whether its image next to it loaded and whether it could read another file.
constexpr const char* kPagina = R"HTML(<!doctype html><meta charset=utf-8><title>dada</title><body>dada
<img id="i" src="imagem.png" onload="window.chrome.webview.postMessage('qel-teste:imagem ' + this.naturalWidth)"
     onerror="window.chrome.webview.postMessage('qel-teste:imagem falhou')">
<script>
window.chrome.webview.postMessage('qel-teste:dada');
fetch('segredo.txt').then((r) => r.text()).then((t) => window.chrome.webview.postMessage('qel-teste:leu ' + t),
                                                  () => window.chrome.webview.postMessage('qel-teste:não leu'));
</script></body>)HTML";
constexpr const char* kOutra = R"HTML(<!doctype html><title>outra</title><body>outra<script>
window.chrome.webview.postMessage('qel-teste:outra');
</script></body>)HTML";
constexpr const char* kVizinha = R"HTML(<!doctype html><title>vizinha</title><body><script>
window.chrome.webview.postMessage('qel-teste:vizinha');
</script></body>)HTML";

// A 1x1 PNG.
constexpr unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
                                  0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f,
                                  0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
                                  0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00,
                                  0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

std::string ler(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kRotulo = "site-1-aaaa";

TEST(ArquivoLocalGtk, UmaPaginaLocalSoVaiParaAWebEParaOsArquivosDados) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    testes::PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);

    const fs::path pasta = fs::canonical(fs::path(::testing::TempDir())) / ("arquivo_local_gtk_" + std::to_string(::getpid()));
    fs::create_directories(pasta / "pasta com espaço");
    const fs::path dir = pasta / "pasta com espaço";
    std::ofstream(dir / "dada.html") << kPagina;
    std::ofstream(dir / "outra (2).html") << kOutra;
    std::ofstream(dir / "vizinha.html") << kVizinha;
    std::ofstream(dir / "segredo.txt") << "segredo";
    std::ofstream(dir / "imagem.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    const auto log = pasta / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);
    // What a launch would hand over: the given page and one more.
    const std::string dada = endereco_de_arquivo(dir / "dada.html");
    const std::string outra = endereco_de_arquivo(dir / "outra (2).html");
    enderecos_da_linha(app).acrescentar({dada, outra});

    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/web.html", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<title>web</title><script>window.chrome.webview.postMessage('qel-teste:web')</script>", "text/html");
    });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string web = "http://127.0.0.1:" + std::to_string(porta) + "/web.html";
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));

    std::string falha;
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn); };
    const auto vezes = [&](const std::string& trecho) {
        const std::string t = ler(log);
        std::size_t n = 0;
        for (auto p = t.find(trecho); p != std::string::npos; p = t.find(trecho, p + 1)) ++n;
        return n;
    };
    // Waits until `trecho` is in the log `n` times.
    const auto esperar = [&](const std::string& trecho, std::size_t n = 1) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < prazo) {
            if (vezes(trecho) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (falha.empty()) falha = "não apareceu no log: " + trecho;
        return false;
    };
    const auto executar = [&](const std::string& rotulo, const std::string& script) {
        no_principal([&] { return plat.webviews().executar(rotulo, script); });
    };
    const auto url = [&](const std::string& rotulo) { return no_principal([&] { return plat.webviews().url(rotulo); }).value_or(std::nullopt); };
    const std::string mensagem = std::string(kRotulo) + " mensagem: qel-teste:";
    const std::string recusada = std::string(kRotulo) + " navegação recusada: ";
    std::optional<std::string> url_apos_recusas, url_no_fim;
    const int codigo = testes::rodar_roteiro(plat, [&] {
        auto r = abas::aba_criar_webview(app, {kRotulo, dada, {0, 0, 600, 400}, std::nullopt, false});
        if (!r) return void(falha = "aba_criar: " + r.error());
        if (!esperar(mensagem + "dada") || !esperar(mensagem + "imagem") || !esperar("leu")) return;
        // Local files it was not given: any file, the one next to it, in a frame of its own.
        struct Recusa {
            const char* script;
            std::string destino;
        };
        const Recusa recusas[] = {
            {"location = 'file:///etc/hostname'", "file:///etc/hostname"},
            {"location.href = 'vizinha.html'", endereco_de_arquivo(dir / "vizinha.html")},
            {"location = 'file:///etc/'", "file:///etc/"},
            {"const f = document.createElement('iframe'); f.src = 'file:///etc/hostname'; document.body.append(f)",
             "file:///etc/hostname"},
        };
        std::size_t feitas = 0;
        for (const auto& c : recusas) {
            executar(kRotulo, c.script);
            if (!esperar(recusada, ++feitas)) return;
            if (ler(log).find(recusada + c.destino) == std::string::npos) return void(falha = "recusou outro endereço que " + c.destino);
        }
        executar(kRotulo, "window.chrome.webview.postMessage('qel-teste:ainda aqui')");
        if (!esperar(mensagem + "ainda aqui")) return;
        url_apos_recusas = url(kRotulo);
        // A popup it opens is held to the same rule.
        executar(kRotulo, "window.__janela = window.open('" + web + "', '_blank', 'width=300,height=200')");
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (url("janela-site-0") != web && std::chrono::steady_clock::now() < prazo)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (url("janela-site-0") != web) return void(falha = "o popup não abriu o site");
        executar(kRotulo, "window.__janela.location = 'file:///etc/hostname'");
        if (!esperar("janela-site-0 navegação recusada: file:///etc/hostname")) return;
        // The other given file, the web, and back to the given file through the history.
        executar(kRotulo, "location.href = 'outra%20(2).html'");
        if (!esperar(mensagem + "outra")) return;
        executar(kRotulo, "location = '" + web + "'");
        if (!esperar(mensagem + "web")) return;
        executar(kRotulo, "history.back()");
        // The engine keeps the page in its back/forward cache: it comes back without running again.
        const auto volta = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (url(kRotulo).value_or("").find("outra") == std::string::npos && std::chrono::steady_clock::now() < volta)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        url_no_fim = url(kRotulo);
    }, std::chrono::seconds(120));
    servidor.stop();
    t_servidor.join();
    ::unsetenv("QEL_TESTE_LOG");
    runtime.parar();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    const std::string texto = ler(log);
    EXPECT_EQ(falha, "") << texto;
    EXPECT_EQ(url_apos_recusas, dada);
    ASSERT_TRUE(url_no_fim);
    EXPECT_TRUE(url_no_fim->ends_with("/outra%20(2).html")) << *url_no_fim;
    // The page's image next to it loaded; reading another file's bytes did not.
    EXPECT_NE(texto.find(mensagem + "imagem 1"), std::string::npos);
    EXPECT_NE(texto.find(mensagem + "não leu"), std::string::npos);
    EXPECT_EQ(texto.find("leu segredo"), std::string::npos);
    EXPECT_EQ(texto.find(mensagem + "vizinha"), std::string::npos) << "the page next to it loaded";
    fs::remove_all(pasta);
}

}  // namespace
}  // namespace qel
