#include "indice/pesquisa.hpp"

#include "base/json.hpp"
#include "indice/formato.hpp"

namespace qel::indice {

std::vector<std::uint64_t> indice_termo_buscar(const Indice& indice, const std::string& termo, const Cancelamento& cancelado) {
    const LugarTermo lugar = indice_lugar_termo(termo, indice.fatias, indice.partes);
    if (lugar.parte >= indice.palavras.size()) return {};
    const base::Json& parte = indice.palavras[lugar.parte];
    if (!parte.is_object()) return {};
    const auto entrada = parte.find(std::to_string(lugar.fatia));
    if (entrada == parte.end()) return {};
    const auto bytes =
        indice_pack_ler(indice.cliente, indice.base, "palavras-" + std::to_string(lugar.parte), *entrada, cancelado);
    if (!bytes) return {};
    const auto membro = base::json_ler(*bytes);
    if (!membro || !membro->is_object()) return {};
    const auto lista = membro->find(termo);
    if (lista == membro->end() || !lista->is_array()) return {};
    std::vector<std::uint64_t> paginas;
    paginas.reserve(lista->size());
    for (const base::Json& e : *lista) {
        if (const auto n = indice_sem_sinal(e)) paginas.push_back(*n);
    }
    return paginas;
}

std::optional<PaginaLocalizada> indice_pagina_localizar(Indice& indice, std::uint64_t pagina) {
    const LugarPagina lugar = indice_lugar_pagina(pagina, indice.paginas_por_bloco, indice.bits_local);
    if (lugar.arquivo) {
        std::scoped_lock l(indice.blocos_trava);
        auto it = indice.blocos.find(*lugar.arquivo);
        if (it == indice.blocos.end()) {
            auto lista =
                indice_json_baixar(indice.cliente, indice.base + indice_pack_arquivo_paginas(*lugar.arquivo) + ".idx.json");
            if (!lista) return std::nullopt;  // not remembered: the next page of this file asks again
            it = indice.blocos.emplace(*lugar.arquivo, std::move(*lista)).first;
        }
        const base::Json& blocos = it->second;
        if (!blocos.is_array() || lugar.bloco >= blocos.size()) return std::nullopt;
        return PaginaLocalizada{indice_pack_arquivo_paginas(*lugar.arquivo), blocos[lugar.bloco], lugar.linha};
    }
    if (!indice.paginas || !indice.paginas->is_array() || lugar.bloco >= indice.paginas->size()) return std::nullopt;
    return PaginaLocalizada{"paginas", (*indice.paginas)[lugar.bloco], lugar.linha};
}

BlocoLido indice_bloco_ler(const Indice& indice, std::string chave, const std::string& pack, const base::Json& entrada,
                           const Cancelamento& cancelado) {
    return {std::move(chave), indice_pack_ler(indice.cliente, indice.base, pack, entrada, cancelado)};
}

}  // namespace qel::indice
