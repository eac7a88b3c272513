#pragma once
// The one record in which the system answers a search with a list of sites (guessed and AI-proposed sites, the
// definition site, the downloaded and the local web index, the live crawl results).

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace qel::busca {

struct ResultadoBusca {
    std::string url;
    std::string titulo;
    std::string resumo;   // may be empty; still written as ""
    std::string dominio;  // host without a leading "www."

    bool operator==(const ResultadoBusca&) const = default;
};

// {"url","titulo","resumo","dominio"} in this order, every value a string.
[[nodiscard]] nlohmann::ordered_json resultado_para_json(const ResultadoBusca& resultado);
// A JSON array in list order; an empty list is [].
[[nodiscard]] nlohmann::ordered_json resultados_para_json(const std::vector<ResultadoBusca>& resultados);

// Host of an address without a leading "www." (empty when the address has no host).
[[nodiscard]] std::string resultado_dominio(std::string_view url);

}  // namespace qel::busca
