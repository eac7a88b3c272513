#pragma once
// Ranking the popular-domain list against a site name: exact base name, prefix, inner match and one-word match,
// less a small penalty for the entry's rank, plus a nudge for Brazilian domains. Called while the user types, so
// the walk over the list allocates nothing per entry; only candidates are collected.
#include "lib/sites_populares.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::abrir_site {

inline constexpr double kForte = 90;          // a best score from here makes the result strong
inline constexpr double kMinimoForte = 85;    // in a strong result, weaker candidates are dropped
inline constexpr std::size_t kPorRotulo = 2;  // domains kept per first label
inline constexpr std::size_t kPorSomMaximo = 30000;

// Candidate domains of `lista` for `nome`, best first, at most `limite`.
[[nodiscard]] std::vector<std::string> sites_por_nome(const std::vector<SitePopular>& lista, std::string_view nome,
                                                      std::size_t limite);
// Over the built-in list.
[[nodiscard]] std::vector<std::string> sites_por_nome(std::string_view nome, std::size_t limite);

// The first of the first kPorSomMaximo entries whose base name (of at least 4 bytes) sounds like `nome`.
[[nodiscard]] std::optional<std::string> abrir_site_por_som(const std::vector<SitePopular>& lista, std::string_view nome);

}  // namespace qel::abrir_site
