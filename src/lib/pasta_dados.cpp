#include "lib/pasta_dados.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#ifndef QEL_APP_ID
#define QEL_APP_ID "br.qel.navegador"
#endif

namespace qel {

std::string_view identificador_app() noexcept { return QEL_APP_ID; }

std::expected<std::filesystem::path, std::string> pasta_dados_resolver() {
    // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / identificador_app();
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') {
        const passwd* pw = getpwuid(getuid());
        if (!pw || !pw->pw_dir || *pw->pw_dir != '/') return std::unexpected("não encontrei a pasta de dados do usuário (sem HOME)");
        home = pw->pw_dir;
    }
    return std::filesystem::path(home) / ".local" / "share" / identificador_app();
}

}  // namespace qel
