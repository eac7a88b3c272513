/*
 * Turns a depth result into JSON text: the implicit conversion to base::Json calls to_json, which
 * fills the object, and json_texto writes it out.
 */
#include "profundidade/resultado.hpp"

#include "profundidade/resultado_json.hpp"

namespace qel::profundidade {

void to_json(base::Json& j, const ResultadoProfundidade& r) {
    j = base::Json::object();
    j["foto"] = r.foto;
    j["mapa"] = r.mapa;
    j["largura"] = r.largura;
    j["altura"] = r.altura;
    j["ms"] = r.ms;
}

std::string resultado_profundidade_json(const ResultadoProfundidade& r) {
    base::Json j = r;
    return base::json_texto(j);
}

}  // namespace qel::profundidade
