// A damaged set file on the real WebKitGTK back end under Xvfb: every web process maps the file the filter names,
// so a damaged one must be refused there, with one line on the process's error output, and the tab's page must
// load with nothing blocked; the next good file the filter names blocks again.
#include "criar.hpp"
#include "espia.hpp"

#include "bloqueio/conjunto_mapeado.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using namespace qel;

// The page fetches from the other host at load and once per call of __buscar, and posts what came.
constexpr const char* kPaginaDano = R"HTML(<!doctype html><html><body><p>dano</p><script>
const p = (m) => window.chrome.webview.postMessage(m);
async function buscar(rotulo) {
  try {
    const r = await fetch('__OUTRO__/dado.txt?' + rotulo, {cache: 'no-store'});
    p('qel-teste:' + rotulo + ':' + r.status);
  } catch (e) {
    p('qel-teste:' + rotulo + ':falhou');
  }
}
window.__buscar = buscar;
buscar('antes');
</script></body></html>)HTML";

std::string ler_tudo(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The damage the block list's fuzz target met: an offset past the names area in the middle of the table.
std::string conjunto_danificado() {
    std::string b(bloqueio::kMagiaConjunto);
    for (std::uint32_t v : {3u, 0u, 60u, 70u, 49u})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return b + std::string(49, 'a');
}

TEST(BloqueioDanificadoGtk, ADamagedSetIsRefusedInTheWebProcessAndThePageLoads) {
    testes::PastaTemporaria temporaria("bloqueio-danificado-gtk");
    const auto pasta = temporaria.caminho();
    const auto saida = pasta / "stderr.txt";
    // From here on every process this one starts (the web processes) writes its standard error to the file.
    std::fflush(stderr);
    const int stderr_salvo = ::dup(2);
    const int arquivo = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(arquivo, 0);
    ::dup2(arquivo, 2);
    ::close(arquivo);

    const auto danificado = pasta / "danificado.bin";
    const auto bom = pasta / "bom.bin";
    std::ofstream(danificado, std::ios::binary) << conjunto_danificado();
    std::ofstream(bom, std::ios::binary) << bloqueio::conjunto_codificar({"127.0.0.2"});

    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    httplib::Server local, outro;
    const int porta = local.bind_to_any_port("127.0.0.1");
    const int porta_outro = outro.bind_to_any_port("127.0.0.2");
    ASSERT_GT(porta_outro, 0);
    std::string pagina = kPaginaDano;
    pagina.replace(pagina.find("__OUTRO__"), 9, "http://127.0.0.2:" + std::to_string(porta_outro));
    local.Get("/pagina.html", [&](const httplib::Request&, httplib::Response& r) { r.set_content(pagina, "text/html"); });
    outro.Get("/dado.txt", [](const httplib::Request&, httplib::Response& r) {
        r.set_header("Access-Control-Allow-Origin", "*");
        r.set_content("dado", "text/plain");
    });
    std::thread t_local([&] { local.listen_after_bind(); });
    std::thread t_outro([&] { outro.listen_after_bind(); });

    std::mutex trava;
    std::vector<std::string> mensagens, falhas;
    gtk->webviews().ao_mensagem([&](const plataforma::MensagemSite& m) {
        std::lock_guard t(trava);
        mensagens.push_back(m.texto);
    });
    gtk->webviews().ao_falha([&](const plataforma::FalhaCarregamento& f) -> std::optional<std::string> {
        std::lock_guard t(trava);
        falhas.push_back(f.detalhe);
        return std::nullopt;
    });
    const auto esperar = [&](const std::string& texto) {
        for (int i = 0; i < 600; ++i) {
            {
                std::lock_guard t(trava);
                if (std::find(mensagens.begin(), mensagens.end(), texto) != mensagens.end()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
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
    const int codigo = testes::rodar_roteiro(*gtk, [&] {
        [&] {
            // Named before the tab exists: its web process starts with the damaged file.
            no_principal([&] {
                gtk->webviews().filtro_definir({danificado.string(), true});
                plataforma::OpcoesWebview site;
                site.url = "http://127.0.0.1:" + std::to_string(porta) + "/pagina.html";
                site.area = plataforma::Retangulo{0, 0, 400, 300};
                (void)gtk->webviews().criar("site-1-dano", "main", site);
                gtk->webviews().filtro_instalar("site-1-dano", "127.0.0.1");
            });
            if (!esperar("qel-teste:antes:200")) {
                falha = "a página não carregou ou não buscou o outro host";
                return;
            }
            // A good file from then on blocks again, in the same process.
            no_principal([&] { gtk->webviews().filtro_definir({bom.string(), true}); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            no_principal([&] { (void)gtk->webviews().executar("site-1-dano", "window.__buscar('depois')"); });
            if (!esperar("qel-teste:depois:403")) falha = "o conjunto bom não bloqueou";
        }();
    }, std::chrono::seconds(90));
    local.stop();
    outro.stop();
    t_local.join();
    t_outro.join();
    gtk.reset();

    std::fflush(stderr);
    ::dup2(stderr_salvo, 2);
    ::close(stderr_salvo);
    const std::string capturado = ler_tudo(saida);
    std::fprintf(stderr, "%s", capturado.c_str());

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    EXPECT_EQ(falha, "");
    EXPECT_TRUE(falhas.empty()) << "o processo da página caiu: " << falhas.front();
    std::size_t linhas = 0;
    for (std::size_t i = capturado.find("[bloqueio] "); i != std::string::npos; i = capturado.find("[bloqueio] ", i + 1)) {
        ++linhas;
        EXPECT_EQ(capturado.compare(i, 11 + danificado.string().size(), "[bloqueio] " + danificado.string()), 0);
    }
    EXPECT_EQ(linhas, 1u) << capturado;
}

}  // namespace
