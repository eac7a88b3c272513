#pragma once
// Set-up: what runs once, on the main thread, after the platform exists and before any page is served.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qel {

struct Aplicacao;

// Creates and registers the managed states that commands name, in set-up's order. Shared with the command-line
// tool that runs one command, so both see the same states.
[[nodiscard]] std::expected<void, std::string> estados_registrar(Aplicacao& app, const std::filesystem::path& pasta_dados);

// How long the shell page waits, at a start with a page on the command line, for that page's tab to paint.
inline constexpr std::chrono::milliseconds kEsperaAbaDaLinha{1000};

// The whole set-up. An error stops start-up with its text.
[[nodiscard]] std::expected<void, std::string> configurar_app(Aplicacao& app);

// True when an argument after the program path is exactly "--segundo-plano".
[[nodiscard]] bool iniciado_em_segundo_plano(const std::vector<std::string>& argumentos);
// True when an argument after the program path, lower-cased and stripped of its double quotes at both ends,
// ends with ".docx", ".xlsx" or ".pptx".
[[nodiscard]] bool argumentos_tem_office(const std::vector<std::string>& argumentos);

}  // namespace qel
