/*
 * Makes the profile's folders and opens its files with owner-only modes. arquivo_privado_abrir
 * turns an fopen mode into open flags and goes through descritor_privado_abrir, which checks what
 * was opened before handing it out. Failures travel in errno, or in an error_code built from it.
 */
#include "base/arquivo_privado.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {

std::error_code pasta_privada_criar(const std::filesystem::path& pasta) {
    std::filesystem::path atual;
    for (const auto& parte : pasta) {
        // Parents come first: for a/b/c it tries a, then a/b, then a/b/c.
        atual /= parte;
        if (::mkdir(atual.c_str(), kModoPastaPrivada) == 0) {
            // The umask may have taken bits of 0700 too (a umask of 0277): the mode is set as made.
            if (::chmod(atual.c_str(), kModoPastaPrivada) != 0) return {errno, std::generic_category()};
            continue;
        }
        if (errno != EEXIST) return {errno, std::generic_category()};
        struct stat st {};
        // stat follows links, so a link to a folder is accepted as a component.
        if (::stat(atual.c_str(), &st) != 0) return {errno, std::generic_category()};
        if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    }
    return {};
}

int descritor_privado_abrir(const std::filesystem::path& caminho, int bandeiras) {
    const int fd = ::open(caminho.c_str(), bandeiras | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, kModoArquivoPrivado);
    if (fd < 0) return -1;
    struct stat st {};
    int erro = 0;
    // The check is on the open descriptor, not the path, so what was checked is what gets used.
    if (::fstat(fd, &st) != 0) erro = errno;
    else if (!S_ISREG(st.st_mode)) erro = EINVAL;
    else if (const int f = ::fcntl(fd, F_GETFL); f < 0 || ::fcntl(fd, F_SETFL, f & ~O_NONBLOCK) != 0) erro = errno;
    if (erro == 0) return fd;
    ::close(fd);
    // close may change errno, so the first error is put back for the caller.
    errno = erro;
    return -1;
}

std::FILE* arquivo_privado_abrir(const std::filesystem::path& caminho, const char* modo) {
    // The plus may stand anywhere: "rb+" and "r+b" both open for reading and writing.
    const bool mais = std::strchr(modo, '+') != nullptr;
    int bandeiras = O_CLOEXEC;
    switch (modo[0]) {
        case 'r': bandeiras |= mais ? O_RDWR : O_RDONLY; break;
        case 'w': bandeiras |= (mais ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': bandeiras |= (mais ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: errno = EINVAL; return nullptr;
    }
    const int fd = descritor_privado_abrir(caminho, bandeiras);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    std::FILE* f = ::fdopen(fd, modo);
    if (!f) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return f;
}

}  // namespace base
