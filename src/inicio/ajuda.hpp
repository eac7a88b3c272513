#pragma once
// The two options that only answer and end, before anything else starts: --help prints the usage (the options of
// the manual page, pacote/qel.1) and --version the program's name and version. Neither opens a window nor reaches
// a running Qel, so they work from a terminal while Qel runs, and on a machine with no display.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

inline constexpr std::string_view kOpcaoAjuda = "--help";
inline constexpr std::string_view kOpcaoVersao = "--version";

// The usage text --help prints.
[[nodiscard]] std::string ajuda_texto();
// "qel " and the build's version.
[[nodiscard]] std::string versao_texto();
// What the command line asks to print and end with, or none for a normal start. `argumentos` holds the program's
// name first. Of the two, the first one given wins.
[[nodiscard]] std::optional<std::string> resposta_da_linha(const std::vector<std::string>& argumentos);

}  // namespace qel
