/*
 * Copies an instant answer's fields into a JSON object whose ordered type keeps the keys in the
 * order they are assigned here.
 */
#include "busca/resposta.hpp"

#include <nlohmann/json.hpp>

namespace qel::busca {

nlohmann::ordered_json resposta_para_json(const RespostaInstantanea& resposta) {
    nlohmann::ordered_json objeto = nlohmann::ordered_json::object();
    objeto["tipo"] = resposta.tipo;
    objeto["titulo"] = resposta.titulo;
    objeto["valor"] = resposta.valor;
    objeto["detalhe"] = resposta.detalhe;
    objeto["fonte"] = resposta.fonte;
    return objeto;
}

}  // namespace qel::busca
