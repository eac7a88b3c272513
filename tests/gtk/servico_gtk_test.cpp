// The GTK back end under Xvfb: a page of ours on our scheme reaches the application's own addresses (servico.hpp)
// with raw bytes both ways (a file read straight from its descriptor, a body of several megabytes handed over
// whole and in order) and the webview that asked, and gets the largest of its own files whole; a site, in its tab or in a frame inside one of our pages, reads
// nothing of the scheme in any way it has, and none of its requests reaches the application.
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "criar.hpp"
#include "plataforma/ativos.hpp"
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

std::uint32_t soma(std::string_view bytes) {
    std::uint32_t s = 0;
    for (const char c : bytes) s = s * 31 + static_cast<std::uint8_t>(c);
    return s;
}

// The largest of our pages' files (an office editor's bundle, megabytes), which the scheme serves as it
// decompresses it.
plataforma::Ativo maior_ativo() {
    plataforma::Ativo maior;
    for (std::size_t i = 0; i < plataforma::ativos_quantos(); ++i) {
        const auto a = plataforma::ativo_procurar(plataforma::ativo_caminho(i));
        if (a && a->tamanho_original > maior.tamanho_original) maior = *a;
    }
    return maior;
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
  document.title = 'passo:ler';
  const g = await fetch('/servico/teste/ler');
  document.title = 'passo:lendo';
  const lidos = new Uint8Array(await g.arrayBuffer());
  r.ler = [g.status, g.headers.get('content-type'), lidos.length, soma(lidos)];
  const corpo = new Uint8Array(%CORPO%);
  for (let i = 0; i < corpo.length; i++) corpo[i] = (i * 7) & 255;
  document.title = 'passo:gravar';
  const p = await fetch('/servico/teste/gravar?de=5&x=1', { method: 'POST', body: corpo });
  document.title = 'passo:gravado';
  r.gravar = [p.status, await p.json()];
  document.title = 'passo:ativo';
  const a = await fetch('/%ATIVO%');
  const ativo = new Uint8Array(await a.arrayBuffer());
  r.ativo = [a.status, a.headers.get('content-type'), ativo.length, soma(ativo)];
  document.title = 'fim:' + JSON.stringify(r);
})())JS";

// Every way a site has to load our scheme, each answering whether it read anything: the synchronous
// XMLHttpRequest (the one the engine's own rules let through) for files and for the application's addresses with
// bodies, the asynchronous one, fetch in both modes, an image, a script, a style sheet, a frame and a service worker.
// The page's title gives the tries that read something; `quadro.html`, framed inside one of our pages, does the same.
constexpr const char* kTentativas = R"JS(
const sincrono = (metodo, url, corpo) => {
  try { const x = new XMLHttpRequest(); x.open(metodo, url, false); x.send(corpo); return x.status !== 0 || x.responseText.length > 0; }
  catch (e) { return false; }
};
const assincrono = (url) => new Promise((fim) => {
  const x = new XMLHttpRequest(); x.open('GET', url);
  x.onload = () => fim(x.status !== 0 || x.responseText.length > 0); x.onerror = () => fim(false); x.send();
});
const elemento = (tag, atributos) => new Promise((fim) => {
  const el = document.createElement(tag); Object.assign(el, atributos);
  el.onload = () => fim(true); el.onerror = () => fim(false); document.head.append(el);
  setTimeout(() => fim(false), 5000);
});
const buscar = (url, modo) => fetch(url, { mode: modo }).then(() => true, () => false);
const tentativas = async () => {
  const corpo = new Uint8Array(1024 * 1024);
  const r = {
    xhr_index: sincrono('GET', 'qel://app/index.html'),
    xhr_app: sincrono('GET', 'qel://app/app.js'),
    xhr_office: sincrono('GET', 'qel://app/office/index.html'),
    xhr_cripto: sincrono('GET', 'qel://app/crypto/e2e-lite.mjs'),
    xhr_servico_get: sincrono('GET', 'qel://app/servico/teste/ler'),
    xhr_servico_post: sincrono('POST', 'qel://app/servico/teste/gravar?de=0', corpo),
    xhr_servico_put: sincrono('PUT', 'qel://app/servico/office/0123456789abcdef0123456789abcdef', corpo),
    xhr_assincrono: await assincrono('qel://app/index.html'),
    fetch_cors: await buscar('qel://app/index.html', 'cors'),
    fetch_no_cors: await buscar('qel://app/index.html', 'no-cors'),
    fetch_servico: await fetch('qel://app/servico/teste/gravar?de=0', { method: 'POST', body: corpo }).then(() => true, () => false),
    imagem: await elemento('img', { src: 'qel://app/index.html' }),
    script: await elemento('script', { src: 'qel://app/app.js' }),
    estilo: await elemento('link', { rel: 'stylesheet', href: 'qel://app/social.css' }),
    quadro: await new Promise((fim) => {
      const f = document.createElement('iframe'); f.src = 'qel://app/index.html'; document.body.append(f);
      setTimeout(() => { let leu = false; try { leu = !!f.contentDocument && f.contentDocument.URL.startsWith('qel:'); } catch (e) {} fim(leu); }, 1500);
    }),
    service_worker: navigator.serviceWorker
      ? await navigator.serviceWorker.register('qel://app/app.js').then(() => true, () => false) : false,
  };
  return Object.keys(r).filter((k) => r[k]);
};
)JS";

constexpr const char* kPaginaSite = R"HTML(<!doctype html><title>site</title><body><script>%TENTATIVAS%
tentativas().then((leram) => { document.title = 'site:' + JSON.stringify(leram); });
</script></body>)HTML";

// Framed by one of our pages: it tells its parent what it read.
constexpr const char* kQuadroSite = R"HTML(<!doctype html><body><script>%TENTATIVAS%
tentativas().then((leram) => parent.postMessage('quadro:' + JSON.stringify(leram), '*'));
</script></body>)HTML";

std::string com_tentativas(std::string pagina) {
    pagina.replace(pagina.find("%TENTATIVAS%"), 12, kTentativas);
    return pagina;
}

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
    const std::string pagina_site = com_tentativas(kPaginaSite), quadro_site = com_tentativas(kQuadroSite);
    servidor.Get("/site.html", [&](const httplib::Request&, httplib::Response& res) { res.set_content(pagina_site, "text/html"); });
    servidor.Get("/quadro.html", [&](const httplib::Request&, httplib::Response& res) { res.set_content(quadro_site, "text/html"); });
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
    nossa.url = "qel://app/office/comum/tema.js";
    nossa.area = plataforma::Retangulo{0, 0, 400, 300};
    ASSERT_TRUE(plat->webviews().criar("site-1-aaaa", "main", nossa));
    plataforma::OpcoesWebview site;
    site.url = "http://127.0.0.1:" + std::to_string(porta) + "/site.html";
    site.area = plataforma::Retangulo{0, 300, 400, 300};
    ASSERT_TRUE(plat->webviews().criar("site-2-bbbb", "main", site));
    // A site's frame inside one of our pages: the office page's tab lets it load (an internal webview keeps every
    // frame on our own pages).
    const std::string enquadrar =
        "addEventListener('message', (e) => { if (String(e.data).startsWith('quadro:')) document.title = e.data; });"
        "const f = document.createElement('iframe'); f.src = 'http://localhost:" + std::to_string(porta) +
        "/quadro.html'; document.documentElement.append(f);";

    const plataforma::Ativo grande = maior_ativo();
    ASSERT_GT(grande.tamanho_original, 1u << 20);
    std::string fim, do_site, do_quadro, ultimo_titulo;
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
                // The address is the one being loaded as soon as the load starts, while the page shown is still the
                // blank one before it: ready is when the page that runs the probe is ours.
                pronta = no_principal(*plat, [&] {
                    return plat->webviews().url("site-1-aaaa").value_or("").starts_with("qel://app/office/") &&
                           plat->webviews().executar("site-1-aaaa",
                                                     "if (location.href.startsWith('qel://app/office/')) document.title = 'pronta'");
                }) && titulo("site-1-aaaa") == "pronta";
            }
            std::string roteiro = kRoteiroInterno;
            roteiro.replace(roteiro.find("%CORPO%"), 7, std::to_string(kTamanhoCorpo));
            roteiro.replace(roteiro.find("%ATIVO%"), 7, std::string(grande.caminho));
            no_principal(*plat, [&] { return plat->webviews().executar("site-1-aaaa", roteiro); });
            while (std::chrono::steady_clock::now() < prazo && (fim.empty() || do_site.empty() || do_quadro.empty())) {
                std::this_thread::sleep_for(100ms);
                const auto f = titulo("site-1-aaaa");
                ultimo_titulo = f;
                if (fim.empty() && f.starts_with("fim:")) {
                    fim = f.substr(4);
                    no_principal(*plat, [&] { return plat->webviews().executar("site-1-aaaa", enquadrar); });
                }
                if (f.starts_with("quadro:")) do_quadro = f.substr(7);
                if (const auto g = titulo("site-2-bbbb"); g.starts_with("site:")) do_site = g.substr(5);
            }
        },
        std::chrono::seconds(90));
    servidor.stop();
    t.join();
    runtime.parar();
    ASSERT_EQ(codigo, 0);
    {
        std::lock_guard l(trava);
        std::string vistos;
        for (const auto& p : pedidos) vistos += p + "; ";
        ASSERT_FALSE(fim.empty()) << "a página interna não terminou (último título: " << ultimo_titulo << "; pedidos: " << vistos << ")";
    }
    const auto r = base::json_ler(fim).value();
    EXPECT_EQ(base::json_texto(r["ler"]),
              base::json_texto(base::Json::array({200, "application/octet-stream", kTamanhoArquivo, soma(kTamanhoArquivo)})));
    const auto bytes = plataforma::ativo_bytes(grande).value();
    EXPECT_EQ(base::json_texto(r["ativo"]),
              base::json_texto(base::Json::array({200, std::string(grande.mime), bytes.size(), soma(std::string_view(bytes))})))
        << grande.caminho;
    EXPECT_EQ(base::json_texto(r["gravar"]), base::json_texto(base::Json::array({201, {{"n", kTamanhoCorpo}, {"soma", soma(kTamanhoCorpo)}}})));
    // Nothing of our scheme reached a site, in its tab or in a frame inside our page.
    EXPECT_EQ(do_site, "[]");
    EXPECT_EQ(do_quadro, "[]");
    std::lock_guard l(trava);
    EXPECT_EQ(pedidos, (std::vector<std::string>{"site-1-aaaa GET /servico/teste/ler?", "site-1-aaaa POST /servico/teste/gravar?de=5&x=1"}));
}

}  // namespace
