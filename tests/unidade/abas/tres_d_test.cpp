// Depth answers to a tab's "qel-3d:" requests: the callback script, the null answer while no depth model is
// built in, and the answer dropped when the tab has gone.
#include "../comum/app_falsa.hpp"

#include "abas/estado.hpp"
#include "abas/tres_d.hpp"
#include "lib/processo.hpp"

#include <thread>

namespace {

using namespace qel;
using Tipo = plataforma::falsa::Recebido::Tipo;

// The number is echoed unsigned, up to 4294967295, and the guard before the call makes the script
// do nothing on a page without the callback.
TEST(TresDScript, BuiltOnlyFromTheNumberAndTheSerialisedAnswer) {
    EXPECT_EQ(abas::tres_d_script(7, std::nullopt), "window.__qel3dResposta && window.__qel3dResposta(7, null)");
    // The quote inside the map text must come out as \" so that the rest stays within the JSON
    // string instead of ending the call. The U+2028 passes through unescaped.
    abas::ResultadoProfundidade r{"data:image/png;base64,AA==", "data:x\");alert(1);//\u2028", 640, 480, 1234};
    EXPECT_EQ(abas::tres_d_script(4294967295u, r),
              "window.__qel3dResposta && window.__qel3dResposta(4294967295, "
              R"({"foto":"data:image/png;base64,AA==","mapa":"data:x\");alert(1);//)" "\u2028" R"(","largura":640,"altura":480,"ms":1234}))");
}

struct TresD : testes::AppFalsa {
    static constexpr const char* kAba = "site-1-abcd";
    void SetUp() override {
        AppFalsa::SetUp();
        criar_principal();
        ASSERT_EQ(chamar("aba_criar", R"({"rotulo":"site-1-abcd","url":"https://fotos.example/","x":0,"y":0,"largura":800,"altura":600})").tipo,
                  Tipo::json);
        processo(app).tres_d_ligado = true;
    }
    // Serves the main thread until the tab has run `n` scripts or the time runs out.
    std::vector<std::string> scripts(std::size_t n) {
        // Up to 5000 rounds of one millisecond, so a missing answer fails the test after some
        // seconds instead of hanging it.
        for (int i = 0; i < 5000; ++i) {
            plat.processar();
            auto w = plat.webview(kAba);
            // The list covers the tab's whole life, so a second request has to wait for 2 scripts,
            // not 1. A tab that has gone ends the wait at once with an empty list.
            if (!w || w->scripts_executados.size() >= n) return w ? w->scripts_executados : std::vector<std::string>{};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return plat.webview(kAba)->scripts_executados;
    }
};

TEST_F(TresD, WithoutADepthModelTheRequestIsAnsweredWithNull) {
    // The 12 between the colons is the request number, which returns as the first argument of the
    // callback.
    plat.mensagem_de_site(kAba, "qel-3d:12:https://fotos.example/a.jpg");
    const auto s = scripts(1);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], "window.__qel3dResposta && window.__qel3dResposta(12, null)");
}

TEST_F(TresD, TheEstimateReachesThePageAndAFailureIsNull) {
    abas::estado(app).ganchos_alterar([](abas::Ganchos& g) {
        g.profundidade_estimar = [](Aplicacao&, const std::string& url) -> std::expected<abas::ResultadoProfundidade, std::string> {
            // The error text stays on this side: the page receives the same null as when there is
            // no model.
            if (url.ends_with("grande.jpg")) return std::unexpected(std::string("imagem grande demais"));
            return abas::ResultadoProfundidade{"f", "m", 2, 3, 4};
        };
    });
    plat.mensagem_de_site(kAba, "qel-3d:1:https://fotos.example/a.jpg");
    // Waiting for the first answer before sending the second request fixes the order of the two
    // scripts checked below.
    ASSERT_EQ(scripts(1).size(), 1u);
    plat.mensagem_de_site(kAba, "qel-3d:2:https://fotos.example/grande.jpg");
    const auto s = scripts(2);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], R"(window.__qel3dResposta && window.__qel3dResposta(1, {"foto":"f","mapa":"m","largura":2,"altura":3,"ms":4}))");
    EXPECT_EQ(s[1], "window.__qel3dResposta && window.__qel3dResposta(2, null)");
}

TEST_F(TresD, AnAnswerForATabThatWentIsDropped) {
    const auto antes = contar_prefixo("webview.executar");
    abas::aba_3d_responder(app, "site-que-fechou", "https://fotos.example/a.jpg", 3);
    // Runs whatever the call may have queued for the main thread, so the unchanged count covers
    // deferred work as well.
    plat.processar();
    EXPECT_EQ(contar_prefixo("webview.executar"), antes);
    EXPECT_FALSE(plat.webview("site-que-fechou"));
}

}  // namespace
