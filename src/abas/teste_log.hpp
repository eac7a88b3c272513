#pragma once
// The test log: when QEL_TESTE_LOG names a file, diagnostic marks are appended to it as
// "<ms since the first mark, right-aligned in 7> ms  <text>". Integration tests read it to see when each step
// happened. Unset, nothing is touched.
#include <string>
#include <string_view>

namespace qel::abas {

void teste_log(std::string_view linha);

// The line as written (without the newline), for a given elapsed time.
[[nodiscard]] std::string teste_log_formatar(long long ms, std::string_view linha);

}  // namespace qel::abas
