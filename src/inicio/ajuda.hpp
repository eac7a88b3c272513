#pragma once
// What the command line's options ask before anything else starts. --help prints the usage (the options of the
// manual page, pacote/qel.1) and --version the program's name and version; neither opens a window nor reaches a
// running Qel, so they work from a terminal while Qel runs, and on a machine with no display. An option Qel does not
// know ends the start the same way, with a line on the standard error and status 2 (the usual exit status of a usage
// error), instead of starting as if it had not been given or being handed silently to the running Qel.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

inline constexpr std::string_view kOpcaoAjuda = "--help";
inline constexpr std::string_view kOpcaoAjudaCurta = "-h";
inline constexpr std::string_view kOpcaoVersao = "--version";
inline constexpr std::string_view kOpcaoSegundoPlano = "--segundo-plano";
// After it every argument is an address or a file, even one that begins with '-'.
inline constexpr std::string_view kFimDasOpcoes = "--";

// The usage text --help prints.
[[nodiscard]] std::string ajuda_texto();
// "qel " and the build's version.
[[nodiscard]] std::string versao_texto();

// An answer that ends the start: `texto` goes to the standard output with status 0 (help, version), or to the
// standard error with status 2 (an unknown option).
struct RespostaDaLinha {
    std::string texto;
    int codigo = 0;
    friend bool operator==(const RespostaDaLinha&, const RespostaDaLinha&) = default;
};

// What the command line asks to print and end with, or none for a normal start. `argumentos` holds the program's
// name first. The first option that answers wins, reading from the left; "-" alone and everything after "--" are
// not options.
[[nodiscard]] std::optional<RespostaDaLinha> resposta_da_linha(const std::vector<std::string>& argumentos);

// The arguments that name something to open: every one after the program's name but the options and "--".
[[nodiscard]] std::vector<std::string> operandos_da_linha(const std::vector<std::string>& argumentos);

}  // namespace qel
