// The GTK bridge under Xvfb meets hostile JSON from an internal page: an event and a call nested 100,000
// levels (which once overflowed the UI process's stack) are refused or delivered as null, and the page and the
// process go on.
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include <gtest/gtest.h>

namespace {

// Balanced brackets keep both bodies valid JSON, so depth alone can get them refused. They go
// straight through postMessage as hand-built text, with token, verb, name and body on separate
// lines, and the wrapper comes off first so they leave by the ordinary channel. recebido starts as
// 'nada', which tells an event delivered as null from one that never came; the 50 ms pause gives
// it time to arrive.
constexpr const char* kScriptHostil = R"JS((async () => {
  const canal = window.webkit.messageHandlers.qel;
  // The page's own token, the first line of every message its bridge sends (ponte.js): this script runs in the
  // page's top frame, as the bridge does, and reads it off the bridge's next message.
  let ficha = null;
  const enviar = canal.postMessage;
  canal.postMessage = function (t) { if (ficha === null) ficha = String(t).split('\n')[0]; return enviar.call(this, t); };
  await window.__qel.invoke('teste_marca', { msg: 'ficha' });
  canal.postMessage = enviar;
  let recebido = 'nada';
  window.__qel.listen('qel-fundo', (e) => { recebido = JSON.stringify(e.payload); });
  let emitiu;
  try { await canal.postMessage(ficha + '\nemitir\nqel-fundo\n' + '['.repeat(100000) + ']'.repeat(100000)); emitiu = 'ok'; }
  catch (e) { emitiu = 'erro'; }
  const r = await canal.postMessage(ficha + '\ninvocar\nteste_fundo\n{"x":' + '['.repeat(100000) + ']'.repeat(100000) + '}');
  await new Promise((ok) => setTimeout(ok, 50));
  await window.__qel.invoke('teste_marca', { msg: 'fundo: ' + JSON.stringify({ emitiu, recebido, chamada: r }) });
})();)JS";

TEST(PonteGtkJson, DeeplyNestedEventAndCallLeaveTheProcessAlive) {
    int argc = 1;
    char nome[] = "qel_gtk_testes";
    char* args[] = {nome, nullptr};
    char** argv = args;
    auto plat = plataforma::gtk::criar(argc, argv);
    ASSERT_TRUE(plat) << "sem DISPLAY: rode sob xvfb-run";
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();

    // The dispatcher fills these by reference while the loop runs, and the checks read them after
    // it returns.
    std::string relato;
    std::string erro_fundo;
    // Keeps a second load mark from starting the script again.
    bool enviado = false;
    // True means the call was answered here; false leaves the name to the bridge's not-found
    // answer.
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome == "teste_fundo") {
            // What the real dispatcher does first with every body.
            auto j = base::json_ler(c.corpo);
            // "lido" would mean the reader accepted the nesting, and the check on the exact error
            // text would then fail.
            erro_fundo = j ? "lido" : j.error();
            c.resposta->erro(erro_fundo);
            return true;
        }
        if (c.nome != "teste_marca") return false;
        auto j = base::json_ler(c.corpo);
        const std::string msg = j ? j->value("msg", "") : "";
        // The script awaits each teste_marca, so even the first one, 'ficha', which matches no
        // branch below, needs this answer to let it go on.
        c.resposta->json("null");
        if (msg == "pagina: carregou" && !enviado) {
            enviado = true;
            plat->webviews().executar("main", kScriptHostil);
        } else if (msg.starts_with("fundo: ")) {
            // Skips the 7 characters of "fundo: ", leaving the JSON report.
            relato = msg.substr(7);
            plat->app().sair(0);
        }
        return true;
    });

    ASSERT_TRUE(plat->janelas().criar("main", {"Qel", 900, 620, true, true}));
    ASSERT_TRUE(plat->webviews().criar("main", "main", qel::testes::pagina_inicial()));  // the page marks its load

    const int codigo = qel::testes::rodar_com_limite(*plat, std::chrono::seconds(60));

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    // {"x": takes 5 characters and the object is level 1, so the 512th bracket, at position 517,
    // opens level 513.
    EXPECT_EQ(erro_fundo, "JSON inválido na posição 517: aninhamento passa do limite de 512 níveis");
    const auto r = base::json_ler(relato);
    ASSERT_TRUE(r) << relato;
    EXPECT_EQ((*r)["emitiu"], "ok");
    EXPECT_EQ((*r)["recebido"], "null") << "o evento chegou sem ser trocado por null";
    // A raw postMessage resolves even for an error, whose text comes marked with a leading "e".
    EXPECT_EQ((*r)["chamada"], "e" + erro_fundo) << "the call is answered with the reader's error";
    runtime.parar();
}

}  // namespace
