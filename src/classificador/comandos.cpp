#include "classificador/comandos.hpp"

#include "classificador/classificador.hpp"
#include "lib/despacho/tabela.hpp"

namespace qel::classificador {

void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    // An async command: the body runs on the blocking pool, where loading and running the network may take a while.
    tabela.registrar(
        "busca_eh_pergunta",
        [](std::shared_ptr<Classificador> c, std::string termo) -> std::expected<std::optional<float>, std::string> {
            try {
                return classificador_pontuar(*c, termo);
            } catch (const std::exception& e) {
                return std::unexpected(std::string(e.what()));
            }
        },
        estado<Classificador>("classificador"), arg<std::string>("termo"));
}

}  // namespace qel::classificador
