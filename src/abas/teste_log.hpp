#pragma once
// The test log: when QEL_TESTE_LOG names a file, diagnostic marks are appended to it as
// "<ms since the first mark, right-aligned in 7> ms  <text>". Integration tests read it to see when each step
// happened. Unset, nothing is touched.
#include <cstddef>
#include <string>
#include <string_view>

namespace qel::abas {

// Control characters (C0, DEL, C1, the line and paragraph separators) become U+FFFD, so no text a site
// controls can start a line of its own.
void teste_log(std::string_view linha);

// The line for a page message: the label, " mensagem: " and the message cut to its first kMensagemNoLog
// characters.
inline constexpr std::size_t kMensagemNoLog = 2000;
void teste_log_mensagem(std::string_view rotulo, std::string_view mensagem);

// What teste_log writes for a text: control characters replaced.
[[nodiscard]] std::string teste_log_limpar(std::string_view texto);
// The first `n` characters (code points) of a UTF-8 text.
[[nodiscard]] std::string_view utf8_primeiros(std::string_view texto, std::size_t n);

// The line as written (without the newline), for a given elapsed time.
[[nodiscard]] std::string teste_log_formatar(long long ms, std::string_view linha);

}  // namespace qel::abas
