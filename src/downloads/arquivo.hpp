#pragma once
// The text of downloads.json and of one record as events and listings carry it (arquivo.cpp).
#include "downloads/download.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::downloads {

inline constexpr std::string_view kArquivo = "downloads.json";
// Where an unreadable downloads.json is kept, before the first save replaces it.
inline constexpr std::string_view kArquivoIlegivel = "downloads.json.ilegivel";

// One record as a compact JSON object, its fifteen keys in field order.
[[nodiscard]] std::string registro_escrever(const Download& d);
// The list as downloads.json holds it: one compact JSON array of records, in list order.
[[nodiscard]] std::string arquivo_escrever(const std::vector<Download>& lista);
// The list a file's text holds; nothing when the text is not one array of valid records.
[[nodiscard]] std::optional<std::vector<Download>> arquivo_ler(std::string_view texto);

}  // namespace qel::downloads
