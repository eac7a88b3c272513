/*
 * Holds one descriptor that abrir fills, escrever writes through and fechar releases, with -1
 * meaning none is held. Opening again closes the previous file first, and the destructor closes
 * what is left. Failures are returned as the system's text for errno.
 */
#include "base/arquivo_escrita.hpp"
#include "base/arquivo_privado.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {

std::string texto_errno(int e) { return std::strerror(e != 0 ? e : EIO); }

ArquivoEscrita::~ArquivoEscrita() { (void)fechar(); }

std::expected<void, std::string> ArquivoEscrita::abrir(const std::filesystem::path& caminho, Modo modo) {
    (void)fechar();
    const int modo_abertura = modo == Modo::acrescentar ? O_APPEND : O_TRUNC;
    m_fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | modo_abertura, kModoArquivoPrivado);
    if (m_fd < 0) return std::unexpected(texto_errno(errno));
    return {};
}

std::expected<void, std::string> ArquivoEscrita::escrever(std::string_view bytes) {
    if (m_fd < 0) return std::unexpected(texto_errno(EBADF));
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(texto_errno(errno));
        }
        // A write that takes nothing and names no error would repeat forever.
        if (n == 0) return std::unexpected(texto_errno(EIO));
        // A write may take only part of the bytes, so the next turn continues from the first one
        // not taken.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, std::string> ArquivoEscrita::fechar() {
    if (m_fd < 0) return {};
    const int r = ::close(m_fd);
    // Forgotten even when close fails: the number may already belong to another file, and a second
    // close would hit that one.
    m_fd = -1;
    if (r != 0) return std::unexpected(texto_errno(errno));
    return {};
}

}  // namespace base
