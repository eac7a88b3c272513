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

// Replaces stderr with a sink (nullptr restores stderr). The sink gets the whole line without its newline.
void log_capturar(std::function<void(std::string_view linha)> destino);

}  // namespace base
