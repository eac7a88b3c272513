/*
 * Hands the recipe's instruction, user text and reader to the attempt loop, so a reply that is no
 * recipe makes it try the next model.
 */
#include "ia/office.hpp"

#include "ia/receita.hpp"

namespace qel::ia {

std::expected<std::string, std::string> ia_office(const base::Enderecos& enderecos, std::string_view pedido,
                                                  std::optional<std::string_view> contexto,
                                                  std::span<const TentativaIa> tentativas) {
    return ia_tentar(enderecos, tentativas, ia_instrucao_office(), ia_pedido_texto(pedido, contexto), ia_receita_ler);
}

}  // namespace qel::ia
