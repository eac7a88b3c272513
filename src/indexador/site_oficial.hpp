#pragma once
// The official-site probe: a search term's likely site names (capitalised words first), each tried as
// "https://" + word + ".com" with a HEAD request; the first that answers below 500 gives its final address.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::indexador {

inline constexpr std::size_t kMaxPalavrasSite = 3;
inline constexpr std::size_t kMaxBytesPalavraSite = 30;
inline constexpr std::size_t kMinCaracteresPalavraSite = 3;
inline constexpr std::chrono::milliseconds kTempoSondaSite{2500};

// Up to 3 words of lower-case ASCII letters and digits: the pieces written with a capital initial, then the others
// of at least 3 characters; stop words and pieces past 30 bytes skipped.
[[nodiscard]] std::vector<std::string> crawler_palavras_site(std::string_view termo);

// Blocking: up to 3 requests of at most 2.5 s each. Outside addresses only (the internal-address guard is on).
[[nodiscard]] std::optional<std::string> crawler_site_oficial(std::string_view termo);

}  // namespace qel::indexador
