// Handing an installer package to the system: the check every back end shares.
#include "plataforma/plataforma.hpp"

#include <sys/stat.h>

namespace plataforma {

std::expected<void, std::string> Sistema::instalar_pacote(const std::filesystem::path& pacote, const std::string& executavel) {
    if (!pacote.is_absolute()) return std::unexpected("o pacote do instalador precisa de um caminho completo");
    // lstat, not stat: a link in the folder would hand the installer a file nobody verified.
    struct stat info {};
    if (::lstat(pacote.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::unexpected("o pacote do instalador não é um arquivo comum: " + pacote.string());
    return instalar_pacote_impl(pacote, executavel);
}

}  // namespace plataforma
