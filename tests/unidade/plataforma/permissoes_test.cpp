// Device requests: camera and microphone for our own pages only, decided by one policy on every back end.
#include "plataforma/falsa/falsa.hpp"
#include "plataforma/permissoes.hpp"

#include <gtest/gtest.h>

namespace {

using plataforma::DecisaoPermissao;
using plataforma::PedidoPermissao;

TEST(Permissoes, CameraEMicrofoneSoParaAsPaginasInternas) {
    struct Caso {
        const char* nome;
        const char* uri;
        bool interna;
        PedidoPermissao pedido;
        DecisaoPermissao esperado;
    };
    const Caso casos[] = {
        {"detector de gestos", "qel://app/gesto-detector.html", true, PedidoPermissao::camera, DecisaoPermissao::permitir},
        {"página principal", "qel://app/index.html", true, PedidoPermissao::camera, DecisaoPermissao::permitir},
        {"microfone", "qel://app/index.html", true, PedidoPermissao::microfone, DecisaoPermissao::permitir},
        {"câmera com microfone", "qel://app/index.html", true, PedidoPermissao::camera_e_microfone, DecisaoPermissao::permitir},
        {"microfone de site", "https://exemplo.com/", false, PedidoPermissao::microfone, DecisaoPermissao::negar},
        {"captura de tela", "qel://app/index.html", true, PedidoPermissao::tela, DecisaoPermissao::negar},
        {"outro pedido", "qel://app/index.html", true, PedidoPermissao::outro, DecisaoPermissao::negar},
        {"site", "https://exemplo.com/", false, PedidoPermissao::camera, DecisaoPermissao::negar},
        // boundary: our address in a site webview, and an internal webview that shows something else
        {"endereço nosso em aba de site", "qel://app/index.html", false, PedidoPermissao::camera, DecisaoPermissao::negar},
        {"webview interna fora do app", "https://exemplo.com/", true, PedidoPermissao::camera, DecisaoPermissao::negar},
        {"prefixo parecido", "qel://application/x.html", true, PedidoPermissao::camera, DecisaoPermissao::negar},
        {"outro host do esquema", "qel://apps/x.html", true, PedidoPermissao::camera, DecisaoPermissao::negar},
        {"sem endereço", "", true, PedidoPermissao::camera, DecisaoPermissao::negar},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The decision depends on these three values alone and keeps no state, so the rows can
        // stand in any order.
        EXPECT_EQ(plataforma::decidir_permissao(c.uri, c.interna, c.pedido), c.esperado);
    }
}

TEST(Permissoes, AFalsaDecidePeloEnderecoAtualDaWebview) {
    plataforma::falsa::PlataformaFalsa plat;
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 900, 620, true, false}));
    // The true after the address marks this webview as internal; the site tab below gets false.
    // The flag is given at creation, apart from the address.
    ASSERT_TRUE(plat.webviews().criar("gesto-detector", "main", {"qel://app/gesto-detector.html", true, {}, plataforma::Retangulo{0, 0, 1, 1}}));
    ASSERT_TRUE(plat.webviews().criar("site-1-aaaa", "main", {"https://a.exemplo/", false, {}, plataforma::Retangulo{0, 0, 10, 10}}));
    EXPECT_EQ(plat.pedir_permissao("gesto-detector", PedidoPermissao::camera), DecisaoPermissao::permitir);
    EXPECT_EQ(plat.pedir_permissao("site-1-aaaa", PedidoPermissao::camera), DecisaoPermissao::negar);
    // A label with no webview is refused like a site, not reported as an error.
    EXPECT_EQ(plat.pedir_permissao("nenhuma", PedidoPermissao::camera), DecisaoPermissao::negar);
    // The site navigates to our address: still a site webview, still refused.
    ASSERT_TRUE(plat.webviews().navegar("site-1-aaaa", "qel://app/index.html"));
    // Only the address changed. The webview keeps the false it was created with, so it now matches
    // the table row with our address in a site tab.
    EXPECT_EQ(plat.pedir_permissao("site-1-aaaa", PedidoPermissao::camera), DecisaoPermissao::negar);
}

}  // namespace
