// The bridge's answers as a real page receives them on WebKitGTK: JSON answered on the main thread, raw bytes
// answered from another thread (an ArrayBuffer), error texts, the not-found text, a name the page refuses to
// send, and a message that is not the bridge's text form.
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr const char* kRoteiro = R"JS((async () => {
  const r = {};
  const b = await window.__qel.invoke('teste_bytes', {});
  r.bytes = b instanceof ArrayBuffer ? Array.from(new Uint8Array(b)) : 'não é ArrayBuffer: ' + String(b);
  try { await window.__qel.invoke('teste_erro', {}); r.erro = 'resolveu'; } catch (e) { r.erro = e; }
  try { await window.__qel.invoke('nenhum', {}); r.ausente = 'resolveu'; } catch (e) { r.ausente = e; }
  r.json = await window.__qel.invoke('teste_json', { x: 'ç\n' });
  try { await window.__qel.invoke('a\nb', {}); r.quebra = 'resolveu'; } catch (e) { r.quebra = e; }
  r.cru = await window.webkit.messageHandlers.qel.postMessage(42);
  await window.__qel.invoke('teste_fim', r);
})();)JS";

TEST(PonteGtkRespostas, EachKindOfAnswerReachesThePageAsItsOwnValue) {
    auto plat = qel::testes::criar_gtk();
    ASSERT_TRUE(plat) << "sem DISPLAY: rode sob xvfb-run";
    base::Runtime runtime{base::Runtime::Opcoes{2, 2}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();

    std::optional<base::Thread> trabalhador;
    std::string corpo_json;
    std::optional<base::Json> relato;
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome == "teste_bytes") {
            // Answered from another thread: the answer is carried to the main thread.
            auto t = base::Thread::iniciar("teste-bytes", [r = std::shared_ptr<plataforma::Resposta>(std::move(c.resposta))] {
                r->bytes(std::string("\x00\x01\x7f\x80\xff", 5));
            });
            if (t) trabalhador = std::move(*t);
            return true;
        }
        if (c.nome == "teste_erro") {
            c.resposta->erro("falhou de propósito");
            return true;
        }
        if (c.nome == "teste_json") {
            corpo_json = c.corpo;
            c.resposta->json(R"({"a":[1,"ç"],"n":null})");
            return true;
        }
        if (c.nome != "teste_fim") return false;
        auto j = base::json_ler(c.corpo);
        if (j) relato = *j;
        c.resposta->json("null");
        plat->app().sair(0);
        return true;
    });
    bool iniciado = false;
    plat->webviews().ao_evento([&](const plataforma::EventoWebview& e) {
        if (e.tipo != plataforma::EventoWebview::Tipo::carregamento_terminou || iniciado) return;
        iniciado = true;
        plat->webviews().executar("main", kRoteiro);
    });
    ASSERT_TRUE(plat->janelas().criar("main", {"Qel", 400, 300, true, true}));
    plataforma::OpcoesWebview o;
    o.url = "about:blank";
    o.interna = true;  // the bridge is there; this test's dispatcher answers whoever calls
    ASSERT_TRUE(plat->webviews().criar("main", "main", o));

    const int codigo = qel::testes::rodar_com_limite(*plat, std::chrono::seconds(60));
    if (trabalhador) trabalhador->juntar();
    runtime.parar();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_TRUE(relato.has_value());
    const auto& r = *relato;
    EXPECT_EQ(r["bytes"], base::Json::parse("[0,1,127,128,255]")) << "bytes arrive whole, NUL and high bytes included";
    EXPECT_EQ(r["erro"], "falhou de propósito");
    EXPECT_EQ(r["ausente"], "comando `nenhum` não encontrado");
    EXPECT_EQ(r["json"], base::Json::parse(R"({"a":[1,"ç"],"n":null})"));
    EXPECT_EQ(corpo_json, R"({"x":"ç\n"})") << "the body reaches the command as the page wrote it";
    EXPECT_EQ(r["quebra"], "nome inválido") << "a name with a line break is refused before it is sent";
    EXPECT_EQ(r["cru"], "emensagem inválida") << "what is not the bridge's text is refused with its text";
}

}  // namespace
