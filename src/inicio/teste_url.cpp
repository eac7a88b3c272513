/*
 * Schedules a single event that carries the test addresses, leaving the delay and the polling to
 * quando_ouvido.
 */
#include "inicio/teste_url.hpp"

#include <utility>

#include "base/json.hpp"
#include "base/log.hpp"
#include "lib/aplicacao.hpp"
#include "lib/quando_ouvido.hpp"
#include "plataforma/plataforma.hpp"

namespace qel {

void teste_url_anunciar(Aplicacao& app, std::string lista) {
    quando_ouvido(app, kEventoTesteAbrir, kEsperaTesteUrl, kPassoTesteUrl, kEsperaMaximaTesteUrl,
                  [&app, lista = std::move(lista)](bool ouvido) {
                      if (!ouvido) base::log("lib", "QEL_TESTE_URL: nenhuma página ouviu; enviado assim mesmo");
                      // The payload is one JSON string, quoted and escaped, with the '|'
                      // separators left in for the receiver.
                      app.plataforma.eventos().emitir(kEventoTesteAbrir, base::json_texto(base::Json(lista)));
                  });
}

}  // namespace qel
