// The voice's microphone in the real WebKitGTK back end under Xvfb: the shell page opens it (WebKit's mock
// capture devices, QEL_CAMERA_FALSA) and its script processor delivers 1,024-sample blocks at 16 kHz; a site tab
// opens no microphone; with no device, switching on fails, says so in Portuguese in a bubble that does not look on,
// and switches off again.
// The voice commands are answered here, so the page is tested without the speech back end.
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs in the shell page once it has loaded: switches the voice on, watches the blocks for two seconds, switches
// off and reports through teste_marca.
constexpr const char* kRoteiro = R"JS((async () => {
  const r = {};
  const blocos = [];
  const ouvir = ouvirPedaco;
  ouvirPedaco = (b) => {
    let s = 0;
    for (let i = 0; i < b.length; i++) s += b[i] * b[i];
    blocos.push({ n: b.length, rms: Math.sqrt(s / b.length) });
    ouvir(b);
  };
  try {
    await ligarVoz('comando');
    r.ligada = voz.ligada;
    r.taxa = voz.ctx ? voz.ctx.sampleRate : null;
    r.balaoLigada = $('#balaoVoz').textContent;
    if (voz.ligada) {
      await new Promise((f) => setTimeout(f, 2000));
      r.blocos = blocos.length;
      r.tamanhos = [...new Set(blocos.map((b) => b.n))];
      r.rmsMax = blocos.reduce((m, b) => Math.max(m, b.rms), 0);
      desligarVoz();
      r.ligadaDepois = voz.ligada;
    }
  } catch (e) { r.excecao = String(e); }
  r.balao = $('#balaoVoz').textContent;
  r.classe = $('#balaoVoz').className;
  r.mic = $('#botaoMic').className;
  await window.__qel.invoke('teste_marca', { msg: 'relato-voz: ' + JSON.stringify(r) });
})();)JS";

constexpr const char* kPaginaSite = R"HTML(<!doctype html><html><body><script>
(async () => {
  let r;
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) r = 'sem getUserMedia';
  else r = await navigator.mediaDevices.getUserMedia({ audio: true }).then(() => 'aberto', (e) => 'negado: ' + e.name);
  window.chrome.webview.postMessage('qel-teste:' + r);
})();
</script></body></html>)HTML";

struct Relato {
    std::optional<nlohmann::json> voz;
    std::string site;
    std::vector<std::string> comandos;
    std::vector<std::string> registros;  // what the page wrote to the voice log
};

Relato rodar_roteiro_voz(bool com_site) {
    Relato relato;
    auto plat = qel::testes::criar_gtk();
    if (!plat) return relato;
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();
    httplib::Server servidor;
    servidor.Get("/site.html", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPaginaSite, "text/html"); });
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    std::thread t([&] { servidor.listen_after_bind(); });
    const auto talvez_sair = [&] {
        if (relato.voz && (!com_site || !relato.site.empty())) plat->app().sair(0);
    };
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome.starts_with("voz_")) {
            relato.comandos.push_back(c.nome);
            if (c.nome == "voz_registrar") {
                const auto j = base::json_ler(c.corpo);
                relato.registros.push_back(j ? j->value("msg", "") : "");
            }
            c.resposta->json("null");
            return true;
        }
        if (c.nome != "teste_marca") return false;
        const auto j = base::json_ler(c.corpo);
        const std::string msg = j ? j->value("msg", "") : "";
        c.resposta->json("null");
        if (msg == "pagina: carregou") {
            plat->webviews().executar("main", kRoteiro);
        } else if (msg.starts_with("relato-voz: ")) {
            relato.voz = base::json_ler(msg.substr(12)).value_or(nlohmann::json());
            talvez_sair();
        }
        return true;
    });
    plat->webviews().ao_mensagem([&](const plataforma::MensagemSite& m) {
        if (m.texto.starts_with("qel-teste:")) relato.site = m.texto.substr(10);
        talvez_sair();
    });
    EXPECT_TRUE(plat->janelas().criar("main", {"Qel", 1000, 700, true, true}));
    EXPECT_TRUE(plat->webviews().criar("main", "main", qel::testes::pagina_inicial()));
    if (com_site) {
        plataforma::OpcoesWebview site;
        site.url = "http://127.0.0.1:" + std::to_string(porta) + "/site.html";
        site.area = plataforma::Retangulo{0, 100, 400, 300};
        EXPECT_TRUE(plat->webviews().criar("site-1-abcd", "main", site));
    }
    (void)qel::testes::rodar_com_limite(*plat, std::chrono::seconds(90));
    servidor.stop();
    t.join();
    runtime.parar();
    return relato;
}

TEST(MicrofoneGtk, APaginaDaQelOuveEOSiteNao) {
    ::setenv("QEL_CAMERA_FALSA", "1", 1);
    const Relato relato = rodar_roteiro_voz(true);
    ::unsetenv("QEL_CAMERA_FALSA");
    ASSERT_TRUE(relato.voz) << "a página não relatou (sem DISPLAY, ou tempo esgotado)";
    const auto& r = *relato.voz;
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r.value("ligada", false), true);
    EXPECT_EQ(r.value("taxa", 0), 16000);
    EXPECT_EQ(r.value("balaoLigada", ""), "Pode falar — ex.: “Qel, abre o feed”");
    // Two seconds at 16 kHz are about 31 blocks; a loaded machine may deliver fewer, but never none.
    EXPECT_GE(r.value("blocos", 0), 10);
    EXPECT_EQ(r["tamanhos"], nlohmann::json::array({1024}));
    EXPECT_EQ(r.value("ligadaDepois", true), false);
    EXPECT_EQ(relato.comandos.front(), "voz_preparar");
    EXPECT_EQ(relato.comandos.back(), "voz_desligar");
    // A site tab has no capture device to open, and the policy refuses it the microphone besides.
    EXPECT_TRUE(relato.site.starts_with("negado: ") || relato.site == "sem getUserMedia") << relato.site;
    std::printf("voz: nível máximo do microfone falso (rms): %.4f\n", r.value("rmsMax", 0.0));
}

TEST(MicrofoneGtk, SemMicrofoneLigarFalhaEDesliga) {
    ::unsetenv("QEL_CAMERA_FALSA");
    const Relato relato = rodar_roteiro_voz(false);
    ASSERT_TRUE(relato.voz) << "a página não relatou (sem DISPLAY, ou tempo esgotado)";
    const auto& r = *relato.voz;
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r.value("ligada", true), false);
    // regression: the bubble showed WebKit's English beside the green dot of a voice that is on.
    EXPECT_EQ(r.value("balao", ""), "Não achei nenhum microfone neste computador");
    EXPECT_EQ(r.value("classe", ""), "aberto erro");
    EXPECT_EQ(r.value("mic", ""), "trilhoItem") << "the rail's microphone does not look on";
    EXPECT_EQ(relato.comandos, (std::vector<std::string>{"voz_preparar", "voz_desligar", "voz_registrar"}));
    // The engine's own words go to the voice log only.
    ASSERT_EQ(relato.registros.size(), 1u);
    EXPECT_EQ(relato.registros[0].rfind("erro no microfone: ", 0), 0u) << relato.registros[0];
    std::printf("voz: sem microfone o WebKit diz: %s\n", relato.registros[0].c_str());
}

}  // namespace
