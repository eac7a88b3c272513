#pragma once
// Which downloaded files the application opens with the desktop's handler: never one that would run as a
// program (an executable bit, a desktop entry, an executable content type), whatever the page confirmed.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qel::downloads {

inline constexpr std::string_view kErroAbrirPrograma =
    "Por segurança, a Qel não abre programas baixados — use “Mostrar na pasta” se você confia nele";
inline constexpr std::string_view kErroAbrir = "O sistema não conseguiu abrir esse arquivo";

// Whether the content type (parameters and letter case ignored) is one the desktop would run as code.
[[nodiscard]] bool tipo_executavel(std::string_view mime);
// Null when the file may be opened; the refusal text otherwise. `tipo_sistema` is what the system's type
// database says of the file, `mime` what the server said.
[[nodiscard]] std::expected<void, std::string> abertura_permitida(const std::filesystem::path& arquivo,
                                                                  std::string_view tipo_sistema, std::string_view mime);

}  // namespace qel::downloads
