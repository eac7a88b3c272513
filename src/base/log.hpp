#pragma once
// Diagnostic lines on stderr, "[modulo] text", one whole line per call even from many threads.
// Tests can capture the lines instead (log_capturar), so a test can check what was reported.
#include <fmt/core.h>

#include <functional>
#include <string>
#include <string_view>

namespace base {

void log_linha(std::string_view modulo, std::string_view texto);

template <typename... Args>
void log(std::string_view modulo, fmt::format_string<Args...> formato, Args&&... args) {
    log_linha(modulo, fmt::format(formato, std::forward<Args>(args)...));
}

// Leveled lines (the warnings and information lines of the model modules): the application installs no logger,
// so they are written nowhere, unless a test captures the lines (log_capturar) or the diagnostic switch
// QEL_DIAGNOSTICO is present in the environment, which sends them to stderr like log_linha.
enum class NivelLog { aviso, info };
void log_nivel(NivelLog nivel, std::string_view modulo, std::string_view texto);

// The desktop program's own policy, set once at its start: its diagnostic lines are written nowhere (a program the
// desktop starts has no terminal, and one started from a terminal should print only what its user has to read), unless
// the debug switch QEL_DEPURAR, the diagnostic switch QEL_DIAGNOSTICO or a test's log QEL_TESTE_LOG is present in the
// environment. Tools and tests never call it: their lines stay on stderr. A sink (log_capturar) still gets every line.
void log_so_com_depuracao();

// Replaces stderr with a sink (nullptr restores stderr). The sink gets the whole line without its newline.
void log_capturar(std::function<void(std::string_view linha)> destino);

}  // namespace base
