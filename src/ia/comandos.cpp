#include "ia/comandos.hpp"

#include "ia/office.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"

namespace qel::ia {

void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    // Async: each attempt waits on a cloud service. The answer is the recipe as a JSON text (the page parses it);
    // the error is every failed attempt's text.
    tabela.registrar(
        "ia_office",
        [](Aplicacao& app, std::string pedido, std::optional<std::string> contexto) -> std::expected<std::string, std::string> {
            return ia_office(enderecos(app), pedido, contexto ? std::optional<std::string_view>(*contexto) : std::nullopt);
        },
        p_app, arg<std::string>("pedido"), arg<std::optional<std::string>>("contexto"));
}

}  // namespace qel::ia
