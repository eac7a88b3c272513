#include "base/guardar_de_lado.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace base {

namespace {

// How many numbered names a kept copy may take before giving up keeping one more.
constexpr int kCopiasGuardadas = 1000;

}  // namespace

std::expected<std::string, std::error_code> guardar_de_lado(const std::filesystem::path& arquivo,
                                                            const std::filesystem::path& pasta,
                                                            std::string_view nome) {
    std::error_code ultimo;
    for (int n = 0; n < kCopiasGuardadas; ++n) {
        std::string tentado(nome);
        if (n > 0) tentado += "." + std::to_string(n);
        const auto destino = pasta / tentado;
        int r = ::renameat2(AT_FDCWD, arquivo.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link fails just the same on a taken name.
            r = ::link(arquivo.c_str(), destino.c_str());
            if (r == 0) ::unlink(arquivo.c_str());
        }
        if (r == 0) return tentado;
        ultimo = std::error_code(errno, std::generic_category());
        if (errno != EEXIST) break;
    }
    return std::unexpected(ultimo);
}

}  // namespace base
