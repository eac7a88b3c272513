#pragma once
// A history entry, as the store keeps it, the file holds it and the commands answer it.
#include <cstdint>
#include <string>

namespace qel::historico {

inline constexpr std::string_view kTipoSite = "site";
inline constexpr std::string_view kTipoBusca = "busca";

struct Item {
    std::uint64_t id = 0;
    std::string tipo;         // kTipoSite or kTipoBusca
    std::string url;          // a site's address as the tab reported it, or the trimmed search term
    std::string titulo;       // empty for searches and for visits recorded before the page had a title
    std::int64_t quando = 0;  // milliseconds since 1970 (0 for a clock before 1970)
    friend bool operator==(const Item&, const Item&) = default;
};

}  // namespace qel::historico
