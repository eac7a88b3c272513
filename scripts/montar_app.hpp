#pragma once
// Assembles the shell page's one script, app.js, from its ordered fragments (frontend/app/NN-nome.js) at build
// time, after a generated fragment that declares GLIFOS (icon name → code point of the icon font) for the names
// listed in frontend/app/glifos.txt, taken from the font's published glyph map.
#include <expected>
#include <filesystem>
#include <string>

[[nodiscard]] std::expected<std::string, std::string> montar_app(const std::filesystem::path& pasta_app,
                                                                 const std::filesystem::path& mapa_glifos);

// The same GLIFOS declaration alone, as the script glifos.js, for the small pages that draw icons by name without
// the shell page's code (the frame bar).
[[nodiscard]] std::expected<std::string, std::string> montar_glifos(const std::filesystem::path& pasta_app,
                                                                    const std::filesystem::path& mapa_glifos);
