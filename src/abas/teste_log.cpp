/*
 * Appends timed diagnostic lines to the file named by QEL_TESTE_LOG, and writes nothing while that
 * variable is unset. A page message is first cut and labelled by teste_log_mensagem, then takes
 * the same path as other marks through teste_log, which cleans the text, puts the elapsed time in
 * front and appends the line. The start instant is the shared state: the first line logged sets
 * it, so times count from that line and not from program start.
 */
#include "abas/teste_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace qel::abas {

namespace {
std::once_flag g_inicio_definido;
std::chrono::steady_clock::time_point g_inicio;
}  // namespace

std::string teste_log_formatar(long long ms, std::string_view linha) { return fmt::format("{:>7} ms  {}", ms, linha); }

std::string teste_log_limpar(std::string_view s) {
    constexpr std::string_view kTroca = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            out += kTroca;
            // Bytes are read as UTF-8, so a multi-byte control is consumed whole and leaves one
            // U+FFFD, not one per byte.
            ++i;
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            out += kTroca;  // C1 controls, NEL among them
            i += 2;
        } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            out += kTroca;  // U+2028, U+2029
            i += 3;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

std::string_view utf8_primeiros(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    // The count is compared before it grows, so the loop stops at the first byte of character n +
    // 1 and never splits one: with n = 1, "éa" gives both bytes of "é".
    for (std::size_t contados = 0; i < s.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && contados++ == n) break;
    }
    return s.substr(0, i);
}

void teste_log_mensagem(std::string_view rotulo, std::string_view mensagem) {
    if (!std::getenv("QEL_TESTE_LOG")) return;
    std::string linha(rotulo);
    linha += " mensagem: ";
    linha += utf8_primeiros(mensagem, kMensagemNoLog);
    teste_log(linha);
}

void teste_log(std::string_view linha) {
    const char* caminho = std::getenv("QEL_TESTE_LOG");
    if (!caminho) return;
    std::call_once(g_inicio_definido, [] { g_inicio = std::chrono::steady_clock::now(); });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_inicio).count();
    std::string texto = teste_log_formatar(ms, teste_log_limpar(linha));
    // Added after the cleaning, which would have replaced it like other control characters.
    texto += '\n';
    // One open, one append, one close per line: O_APPEND keeps lines from different writers whole.
    const int fd = ::open(caminho, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, texto.data(), texto.size());
    ::close(fd);
}

}  // namespace qel::abas
