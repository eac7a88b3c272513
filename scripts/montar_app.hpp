#pragma once
// Assembles the shell page's script, app.js, from its ordered fragments (frontend/app/NN-nome.js) at build time,
// after a generated fragment that declares GLIFOS (icon name → code point of the icon font) for the names listed in
// frontend/app/glifos.txt, taken from the font's published glyph map. The fragments named NN-teste-*.js are the
// probes the real-app tests read the page through: they go into a script of their own, app-teste.js, which only a
// test build carries and the page loads only under the test log, so the shipped page holds none of them.
#include <expected>
#include <filesystem>
#include <string>

// True for a test probe's fragment: "NN-teste-…js".
[[nodiscard]] bool fragmento_de_teste(const std::filesystem::path& fragmento);

[[nodiscard]] std::expected<std::string, std::string> montar_app(const std::filesystem::path& pasta_app,
                                                                 const std::filesystem::path& mapa_glifos);
// app-teste.js: the probes' fragments in the same name order, run after app.js in the same global scope.
[[nodiscard]] std::expected<std::string, std::string> montar_app_teste(const std::filesystem::path& pasta_app);

// The same GLIFOS declaration alone, as the script glifos.js, for the small pages that draw icons by name without
// the shell page's code (the frame bar).
[[nodiscard]] std::expected<std::string, std::string> montar_glifos(const std::filesystem::path& pasta_app,
                                                                    const std::filesystem::path& mapa_glifos);
