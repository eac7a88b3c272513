// How a save of the history reaches the disk so that a crash at any moment leaves historico.json whole: the bytes
// go to historico.json.tmp, which is synced before it is renamed over the target, and the folder is synced after,
// so the new name is on disk too. A crash before the rename leaves the previous save; after it, this one.
#include "historico/arquivo.hpp"

#include "base/log.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qel::historico {

namespace {

bool escrever_tudo(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t falta = bytes.size();
    while (falta > 0) {
        const ssize_t n = ::write(fd, p, falta);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        falta -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool arquivo_gravar(const std::filesystem::path& pasta, std::string_view bytes) {
    const auto temporario = pasta / kArquivoTemporario;
    const auto destino = pasta / kArquivo;
    // The history is the user's own: readable by them alone.
    const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        base::log("historico", "não consegui gravar {}: {}", temporario.string(), std::strerror(errno));
        return false;
    }
    const bool escrito = escrever_tudo(fd, bytes) && ::fsync(fd) == 0;
    const int erro_escrita = errno;
    if (::close(fd) != 0 || !escrito) {
        base::log("historico", "não consegui gravar {}: {}", temporario.string(), std::strerror(escrito ? errno : erro_escrita));
        return false;
    }
    // Until the rename, historico.json still holds the previous save: this one did not happen, and the next
    // save writes the temporary file again and retries.
    if (::rename(temporario.c_str(), destino.c_str()) != 0) {
        base::log("historico", "não consegui renomear {}: {}", temporario.string(), std::strerror(errno));
        return false;
    }
    if (const int dir = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace qel::historico
