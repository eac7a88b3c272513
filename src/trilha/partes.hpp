#pragma once
// What Wikidata says of a subject's make-up, asked all at once: whether it is a process, the dated discoveries of
// its instances (for a class of objects), and its dated parts, stages or events.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

struct ResultadoPartes {
    std::vector<Passo> descobertas;  // one per discovered object
    bool e_processo = false;
    std::vector<Passo> partes;  // in the query's row order (most sitelinks first)
};

inline constexpr std::uint64_t kTempoEntidadesMs = 5000;
inline constexpr std::uint64_t kTempoConsultaMs = 8000;

// The three at once (each on the blocking pool); an empty id asks nothing. Never fails.
[[nodiscard]] ResultadoPartes trilha_wikidata_partes(const base::Enderecos& enderecos, std::string_view id);

[[nodiscard]] bool trilha_e_processo(const base::Enderecos& enderecos, std::string_view id);
[[nodiscard]] std::vector<Passo> trilha_descobertas(const base::Enderecos& enderecos, std::string_view id);
[[nodiscard]] std::vector<Passo> trilha_partes_datadas(const base::Enderecos& enderecos, std::string_view id);

// The SPARQL texts, as sent (before form encoding).
[[nodiscard]] std::string trilha_consulta_descobertas(std::string_view id);
[[nodiscard]] std::string trilha_consulta_partes(const base::Enderecos& enderecos, std::string_view id);

// A row's variable as text (empty when missing or not a string), its precision (9 when unreadable), and the item
// id at the end of an entity address (empty unless it is a valid item id).
[[nodiscard]] std::string trilha_valor_da_linha(const nlohmann::ordered_json& linha, std::string_view variavel);
[[nodiscard]] std::int64_t trilha_precisao_da_linha(const nlohmann::ordered_json& linha);
[[nodiscard]] std::string trilha_id_do_endereco(std::string_view endereco);

}  // namespace qel::trilha
