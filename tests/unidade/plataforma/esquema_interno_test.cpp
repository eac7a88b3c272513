// Requests for our own scheme: answered for our own pages only, whatever the engine lets through.
#include "plataforma/esquema_interno.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using plataforma::PedidoEsquemaInterno;

TEST(EsquemaInterno, SoAsNossasPaginasSaoAtendidas) {
    constexpr std::optional<std::string_view> nada;
    struct Caso {
        const char* nome;
        PedidoEsquemaInterno pedido;
        bool aceito;
    };
    const Caso casos[] = {
        // valid: what our pages send (a file, a module script, a fetch of the application's address)
        {"página principal, sem cabeçalhos", {true, "qel://app/index.html", nada, nada}, true},
        {"módulo da página", {true, "qel://app/index.html", "qel://app", nada}, true},
        {"fetch da aba do office", {true, "qel://app/office/index.html?tipo=doc", nada, "qel://app/office/index.html?tipo=doc"}, true},
        {"post da aba do office", {true, "qel://app/office/index.html", "qel://app", "qel://app/office/index.html"}, true},
        // invalid: the sync XMLHttpRequest of a site tab, and of a site's frame inside our own page
        {"XHR síncrono de um site", {true, "http://127.0.0.1:8080/", "http://127.0.0.1:8080", "http://127.0.0.1:8080/"}, false},
        {"quadro de site na página interna", {true, "qel://app/index.html", "http://localhost:8080", "http://localhost:8080/q.html"}, false},
        {"quadro de site sem referência", {true, "qel://app/index.html", "https://anuncio.exemplo", nada}, false},
        {"quadro opaco", {true, "qel://app/index.html", "null", nada}, false},
        {"só a referência de um site", {true, "qel://app/office/index.html", nada, "https://exemplo.com/"}, false},
        // a site document still alive while its tab goes back to one of our pages
        {"site saindo para o office", {true, "qel://app/office/index.html", "https://exemplo.com", "https://exemplo.com/"}, false},
        {"webview desconhecida", {false, "qel://app/index.html", nada, nada}, false},
        {"aba de site", {true, "https://exemplo.com/", nada, nada}, false},
        {"popup em branco", {true, "about:blank", nada, nada}, false},
        {"webview sem endereço", {true, "", nada, nada}, false},
        // boundary: look-alike origins and addresses
        {"origem parecida", {true, "qel://app/index.html", "qel://app.exemplo.com", nada}, false},
        {"origem com porta", {true, "qel://app/index.html", "qel://app:80", nada}, false},
        {"origem vazia", {true, "qel://app/index.html", "", nada}, false},
        {"referência de outro host do esquema", {true, "qel://app/index.html", nada, "qel://apps/x.html"}, false},
        {"referência sem barra", {true, "qel://app/index.html", nada, "qel://app"}, false},
        {"webview em host parecido", {true, "qel://application/index.html", nada, nada}, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(plataforma::esquema_interno_aceitar(c.pedido), c.aceito);
    }
}

}  // namespace
