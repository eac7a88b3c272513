/*
 * Builds the script that hands an event to a page; name and payload both pass through the JSON
 * writer, which escapes quotes in them.
 */
#include "plataforma/evento.hpp"

#include "base/json.hpp"

namespace plataforma {

std::string evento_script(std::string_view nome, std::string_view payload_json) {
    auto payload = base::json_ler(payload_json);
    return "window.__qel&&window.__qel.__entregar(" + base::json_texto(base::Json(std::string(nome))) + "," +
           (payload ? base::json_texto(*payload) : std::string("null")) + ");";
}

}  // namespace plataforma
