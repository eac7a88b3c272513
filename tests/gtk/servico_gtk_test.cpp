// The GTK back end under Xvfb: a page of ours on our scheme reaches the application's own addresses (servico.hpp)
// with raw bytes both ways (a file read straight from its descriptor, a body of several megabytes handed over
// whole and in order) and the webview that asked; a site cannot reach them at all.
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "criar.hpp"
#include "espia.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>

#include <fstream>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The bytes the page sends and the file holds: byte i is (i * 7) mod 256.
std::uint32_t soma(std::size_t n) {
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < n; ++i) s = s * 31 + static_cast<std::uint8_t>(i * 7);
    return s;
}

// Runs fn on the main thread and waits for its answer.
template <class F>
auto no_principal(plataforma::Plataforma& p, F fn) {
    std::promise<decltype(fn())> prometido;
    auto f = prometido.get_future();
    p.app().postar([&] { prometido.set_value(fn()); });
    return f.get();
}

constexpr std::size_t kTamanhoArquivo = 2 * 1024 * 1024 + 5;
constexpr std::size_t kTamanhoCorpo = 3 * 1024 * 1024 + 1;

constexpr const char* kRoteiroInterno = R"JS((async () => {
  const r = {};
  const soma = (b) => { let s = 0; for (const x of b) s = (Math.imul(s, 31) + x) >>> 0; return s; };
  const g = await fetch('/servico/teste/ler');
  const lidos = new Uint8Array(await g.arrayBuffer());
  r.ler = [g.status, g.headers.get('content-type'), lidos.length, soma(lidos)];
  const corpo = new Uint8Array(%CORPO%);
  for (let i = 0; i < corpo.length; i++) corpo[i] = (i * 7) & 255;
  const p = await fetch('/servico/teste/gravar?de=5&x=1', { method: 'POST', body: corpo });
  r.gravar = [p.status, await p.json()];
  document.title = 'fim:' + JSON.stringify(r);
})())JS";

constexpr const char* kPaginaSite = R"HTML(<!doctype html><title>site</title><script>
(async () => {
  let alcancou;
  try { await fetch('qel://app/servico/teste/gravar?de=0', { method: 'POST', body: new Uint8Array(10) }); alcancou = true; }
  catch (e) { alcancou = false; }
  document.title = 'site:' + alcancou;
})();
</script>)HTML";

TEST(ServicoGtk, OurPageReachesTheApplicationWithRawBytesAndASiteDoesNot) {
    auto plat = qel::testes::criar_gtk();
    ASSERT_TRUE(plat) << "sem DISPLAY: rode sob xvfb-run";
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();
    qel::testes::PastaTemporaria pasta("qel-servico-gtk");
    const auto arquivo = pasta.caminho() / "arquivo.bin";
    {
        std::string bytes(kTamanhoArquivo, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        std::ofstream(arquivo, std::ios::binary) << bytes;
    }

    httplib::Server servidor;
    servidor.Get("/site.html", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPaginaSite, "text/html"); });
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    std::thread t([&] { servidor.listen_after_bind(); });

    std::mutex trava;
    std::vector<std::string> pedidos;  // "<rotulo> <metodo> <caminho>?<consulta>"
    plat->webviews().ao_servico([&](plataforma::PedidoServico p, plataforma::ResponderServico responder) {
        {
            std::lock_guard l(trava);
            pedidos.push_back(p.rotulo + " " + p.metodo + " " + p.caminho + "?" + p.consulta);
        }
        if (p.metodo == "GET") {
            plataforma::RespostaServico r;
            r.tipo = "application/octet-stream";
            r.arquivo = plataforma::DescritorServico(::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC));
            r.tamanho = kTamanhoArquivo;
            responder(std::move(r));
            return;
        }
        // The body is read off the main thread, as the application does.
        std::thread([corpo = std::shared_ptr(std::move(p.corpo)), responder] {
            std::size_t n = 0;
            std::uint32_t s = 0;
            std::string bloco(100 * 1024, '\0');
            while (corpo) {
                auto lidos = corpo->ler(bloco);
                if (!lidos || *lidos == 0) break;
                for (std::size_t i = 0; i < *lidos; ++i) s = s * 31 + static_cast<std::uint8_t>(bloco[i]);
                n += *lidos;
            }
            plataforma::RespostaServico r;
            r.status = 201;
            r.corpo = base::json_texto(base::Json{{"n", n}, {"soma", s}});
            responder(std::move(r));
        }).detach();
    });

    ASSERT_TRUE(plat->janelas().criar("main", {"Qel", 900, 620, true, true}));
    plataforma::OpcoesWebview nossa;
    // An office tab is a site tab showing one of our pages: a small one of them here.
    nossa.url = "qel://app/office/tema.js";
    nossa.area = plataforma::Retangulo{0, 0, 400, 300};
    ASSERT_TRUE(plat->webviews().criar("site-1-aaaa", "main", nossa));
    plataforma::OpcoesWebview site;
    site.url = "http://127.0.0.1:" + std::to_string(porta) + "/site.html";
    site.area = plataforma::Retangulo{0, 300, 400, 300};
    ASSERT_TRUE(plat->webviews().criar("site-2-bbbb", "main", site));

    std::string fim, do_site;
    const auto titulo = [&](const char* rotulo) {
        return no_principal(*plat, [&] { return plat->webviews().titulo(rotulo).value_or(""); });
    };
    const int codigo = qel::testes::rodar_roteiro(
        *plat,
        [&] {
            const auto prazo = std::chrono::steady_clock::now() + 60s;
            bool pronta = false;
            while (!pronta && std::chrono::steady_clock::now() < prazo) {
                std::this_thread::sleep_for(200ms);
                pronta = no_principal(*plat, [&] {
                    return plat->webviews().url("site-1-aaaa").value_or("").starts_with("qel://app/office/") &&
                           plat->webviews().executar("site-1-aaaa", "document.title = 'pronta'");
                }) && titulo("site-1-aaaa") == "pronta";
            }
            std::string roteiro = kRoteiroInterno;
            roteiro.replace(roteiro.find("%CORPO%"), 7, std::to_string(kTamanhoCorpo));
            no_principal(*plat, [&] { return plat->webviews().executar("site-1-aaaa", roteiro); });
            while (std::chrono::steady_clock::now() < prazo && (fim.empty() || do_site.empty())) {
                std::this_thread::sleep_for(100ms);
                if (const auto f = titulo("site-1-aaaa"); f.starts_with("fim:")) fim = f.substr(4);
                if (const auto f = titulo("site-2-bbbb"); f.starts_with("site:")) do_site = f.substr(5);
            }
        },
        std::chrono::seconds(90));
    servidor.stop();
    t.join();
    runtime.parar();
    ASSERT_EQ(codigo, 0);
    ASSERT_FALSE(fim.empty()) << "a página interna não terminou";
    const auto r = base::json_ler(fim).value();
    EXPECT_EQ(base::json_texto(r["ler"]),
              base::json_texto(base::Json::array({200, "application/octet-stream", kTamanhoArquivo, soma(kTamanhoArquivo)})));
    EXPECT_EQ(base::json_texto(r["gravar"]), base::json_texto(base::Json::array({201, {{"n", kTamanhoCorpo}, {"soma", soma(kTamanhoCorpo)}}})));
    EXPECT_EQ(do_site, "false") << "um site alcançou o endereço do aplicativo";
    std::lock_guard l(trava);
    EXPECT_EQ(pedidos, (std::vector<std::string>{"site-1-aaaa GET /servico/teste/ler?", "site-1-aaaa POST /servico/teste/gravar?de=5&x=1"}));
}

}  // namespace
