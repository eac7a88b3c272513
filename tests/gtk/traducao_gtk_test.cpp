// The translation engine in WebKitGTK from our own asset origin: the shell page loads /traducao.js, which reads
// the model registry from a local host, starts the bergamot worker (WebAssembly) and asks the back end for the
// first model file; this back end has no models, so the engine answers with its missing-model error. The error
// comes only after the worker started and answered, so it shows the worker and WebAssembly run here.
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

namespace {

// One complete pair, English to Portuguese.
constexpr const char* kRegistro = R"({"data":[
  {"fromLang":"en","toLang":"pt","fileType":"model","version":"1.0","attachment":{"location":"main/en-pt-model.bin","size":11,"hash":"aa01"}},
  {"fromLang":"en","toLang":"pt","fileType":"lex","version":"1.0","attachment":{"location":"main/en-pt-lex.bin","size":12,"hash":"aa02"}},
  {"fromLang":"en","toLang":"pt","fileType":"vocab","version":"1.0","attachment":{"location":"main/en-pt-vocab.bin","size":13,"hash":"aa03"}}
]})";

constexpr const char* kRoteiro = R"JS((async () => {
  let r;
  try {
    const m = await import('./traducao.js');
    const avisos = [];
    const t = m.criarTradutor({ aoBaixar: (b) => avisos.push(b) });
    const linguas = [...await t.linguasPara('pt')].sort().join(',');
    let erro = '';
    try { await t.traduzir('en', 'pt', 'Hello world', 0, 'aba-1'); } catch (e) { erro = String(e && e.message); }
    let guardada = 'sem cache storage';
    if (typeof caches !== 'undefined') {
      const c = await caches.open('qel-traducao-v1');
      const g = await c.match(window.qelHost.capacidades.traducao.registro);
      guardada = g ? (await g.json()).data.length : 'nada guardado';
    }
    r = { linguas, erro, baixou: avisos.includes(true), nome: m.nomeDaLingua('en', 'pt'), guardada };
  } catch (e) {
    r = { falha: String((e && e.stack) || e) };
  }
  window.__qel.invoke('teste_marca', { msg: 'bergamot:' + JSON.stringify(r) });
})();)JS";

TEST(TraducaoGtk, OMotorDeVerdadeSobeOWorkerEPedeOModelo) {
    auto plat = qel::testes::criar_gtk();
    ASSERT_TRUE(plat) << "sem DISPLAY: rode sob xvfb-run";
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();

    // The registry's host answers cross-origin reads, as the real one does.
    httplib::Server servidor;
    std::atomic<int> pedidos_registro{0};
    servidor.Get("/v1/registros", [&](const httplib::Request&, httplib::Response& res) {
        ++pedidos_registro;
        res.set_header("Access-Control-Allow-Origin", "*");
        res.set_content(kRegistro, "application/json");
    });
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    std::thread t([&] { servidor.listen_after_bind(); });

    std::vector<std::string> modelos_pedidos;
    std::string resultado;
    bool rodou = false;
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome == "traducao_modelo") {
            auto j = base::json_ler(c.corpo);
            modelos_pedidos.push_back(j ? j->value("url", "") : "");
            c.resposta->erro("rede parada há 60 s");
            return true;
        }
        if (c.nome != "teste_marca") return false;
        auto j = base::json_ler(c.corpo);
        const std::string msg = j ? j->value("msg", "") : "";
        c.resposta->json("null");
        if (msg == "pagina: carregou" && !rodou) {
            rodou = true;
            plat->webviews().executar("main", kRoteiro);
        } else if (msg.rfind("bergamot:", 0) == 0) {
            resultado = msg.substr(9);
            plat->app().sair(0);
        }
        return true;
    });

    ASSERT_TRUE(plat->janelas().criar("main", {"Qel", 900, 620, true, true}));
    ASSERT_TRUE(plat->webviews().criar(
        "main", "main",
        qel::testes::pagina_inicial(R"({"registroTeste":true,"traducao":{"registro":"http://127.0.0.1:)" + std::to_string(porta) +
                                    R"(/v1/registros","modelos":"https://modelos.exemplo"}})")));

    const int codigo = qel::testes::rodar_com_limite(*plat, std::chrono::seconds(120));
    servidor.stop();
    t.join();

    ASSERT_EQ(codigo, 0) << "tempo esgotado (a página rodou o roteiro: " << rodou << ")";
    const auto r = base::json_ler(resultado);
    ASSERT_TRUE(r.has_value()) << resultado;
    ASSERT_FALSE(r->contains("falha")) << resultado;
    EXPECT_EQ(r->value("linguas", ""), "en");
    // The engine's own text for a model whose files did not come, after its worker answered.
    EXPECT_NE(r->value("erro", "").find("for en->pt model"), std::string::npos) << resultado;
    EXPECT_TRUE(r->value("baixou", false));
    EXPECT_EQ(r->value("nome", ""), "inglês") << resultado;
    // The registry was kept in the cache storage of our origin.
    EXPECT_EQ(r->at("guardada"), 3) << resultado;
    ASSERT_FALSE(modelos_pedidos.empty());
    EXPECT_EQ(modelos_pedidos[0].rfind("https://modelos.exemplo/main/en-pt-", 0), 0u) << modelos_pedidos[0];
    EXPECT_GE(pedidos_registro.load(), 1);
    runtime.parar();
}

}  // namespace
