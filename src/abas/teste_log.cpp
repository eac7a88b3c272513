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

void teste_log(std::string_view linha) {
    const char* caminho = std::getenv("QEL_TESTE_LOG");
    if (!caminho) return;
    std::call_once(g_inicio_definido, [] { g_inicio = std::chrono::steady_clock::now(); });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_inicio).count();
    std::string texto = teste_log_formatar(ms, linha);
    texto += '\n';
    // One open, one append, one close per line: O_APPEND keeps lines from different writers whole.
    const int fd = ::open(caminho, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, texto.data(), texto.size());
    ::close(fd);
}

}  // namespace qel::abas
