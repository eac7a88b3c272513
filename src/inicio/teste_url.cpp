#include "inicio/teste_url.hpp"

#include <utility>

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

namespace qel {

namespace {

void teste_url_olhar(Aplicacao& app, std::string lista, int restantes) {
    app.runtime.no_principal([&app, lista = std::move(lista), restantes]() mutable {
        if (restantes > 0 && !app.plataforma.eventos().ouvido(kEventoTesteAbrir)) {
            (void)app.relogio.depois(kPassoTesteUrl, [&app, lista = std::move(lista), restantes]() mutable {
                teste_url_olhar(app, std::move(lista), restantes - 1);
            });
            return;
        }
        if (restantes == 0) base::log("lib", "QEL_TESTE_URL: nenhuma página ouviu; enviado assim mesmo");
        app.plataforma.eventos().emitir(kEventoTesteAbrir, base::json_texto(base::Json(lista)));
    });
}

}  // namespace

void teste_url_anunciar(Aplicacao& app, std::string lista) {
    (void)app.relogio.depois(kEsperaTesteUrl, [&app, lista = std::move(lista)]() mutable {
        teste_url_olhar(app, std::move(lista), static_cast<int>(kEsperaMaximaTesteUrl / kPassoTesteUrl));
    });
}

}  // namespace qel
