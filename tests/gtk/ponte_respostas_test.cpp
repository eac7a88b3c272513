// The bridge's answers as a real page receives them on WebKitGTK: JSON answered on the main thread, raw bytes
// answered from another thread (an ArrayBuffer), error texts, the not-found text, a name the page refuses to
// send, and a message that is not the bridge's text form; and that an answer, once the page has it, no longer takes
// the host's memory.
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of what is allocated (its header does not come with this compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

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

// What the host's allocator holds in use now (under the address sanitizer, its own count: it replaces malloc).
std::size_t memoria_em_uso() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// Every answer of the bridge crosses to the page as a copy; the shell asks a tab for its address every second and
// a half, and a page can make that address hundreds of KiB long. Forty-eight answers of 1 MiB, after a few to warm
// up: kept, they would be 48 MiB.
constexpr int kRespostasGrandes = 48;
constexpr std::size_t kTamanhoResposta = 1 << 20;
std::string roteiro_grandes() {
    return R"JS((async () => {
  let certas = 0;
  for (let i = 0; i < 4; i++) await window.__qel.invoke('teste_grande', {});
  await window.__qel.invoke('teste_marco', {});
  for (let i = 0; i < )JS" +
           std::to_string(kRespostasGrandes) + R"JS(; i++) {
    const t = await window.__qel.invoke('teste_grande', {});
    if (typeof t === 'string' && t.length === )JS" +
           std::to_string(kTamanhoResposta) + R"JS() certas++;
  }
  await window.__qel.invoke('teste_fim', { certas });
})();)JS";
}

TEST(PonteGtkRespostas, AnAnswerDeliveredNoLongerTakesTheHostsMemory) {
    auto plat = qel::testes::criar_gtk();
    ASSERT_TRUE(plat) << "sem DISPLAY: rode sob xvfb-run";
    const std::string grande = base::json_texto(base::Json(std::string(kTamanhoResposta, 'x')));
    std::optional<std::size_t> marco;
    std::size_t no_fim = 0;
    std::optional<base::Json> relato;
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome == "teste_grande") {
            c.resposta->json(grande);
            return true;
        }
        if (c.nome == "teste_marco") {
            marco = memoria_em_uso();
            c.resposta->json("null");
            return true;
        }
        if (c.nome != "teste_fim") return false;
        no_fim = memoria_em_uso();
        if (auto j = base::json_ler(c.corpo)) relato = *j;
        c.resposta->json("null");
        plat->app().sair(0);
        return true;
    });
    bool iniciado = false;
    plat->webviews().ao_evento([&](const plataforma::EventoWebview& e) {
        if (e.tipo != plataforma::EventoWebview::Tipo::carregamento_terminou || iniciado) return;
        iniciado = true;
        plat->webviews().executar("main", roteiro_grandes());
    });
    ASSERT_TRUE(plat->janelas().criar("main", {"Qel", 400, 300, true, true}));
    plataforma::OpcoesWebview o;
    o.url = "about:blank";
    o.interna = true;
    ASSERT_TRUE(plat->webviews().criar("main", "main", o));

    ASSERT_EQ(qel::testes::rodar_com_limite(*plat, std::chrono::seconds(120)), 0) << "tempo esgotado";
    ASSERT_TRUE(relato.has_value() && marco.has_value());
    EXPECT_EQ((*relato)["certas"], kRespostasGrandes) << "every answer reached the page whole";
    // A quarter of each answer is room for what the engine keeps on its own.
    const auto cresceu = no_fim > *marco ? no_fim - *marco : 0;
    EXPECT_LT(cresceu, kRespostasGrandes * kTamanhoResposta / 4)
        << "the host kept " << cresceu / (1 << 20) << " MiB after the answers";
}

}  // namespace
