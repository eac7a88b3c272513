#include "lib/pasta_dados.hpp"

#include "base/arquivo_privado.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#ifndef QEL_APP_ID
#define QEL_APP_ID "br.qel.navegador"
#endif

namespace qel {

std::string_view identificador_app() noexcept { return QEL_APP_ID; }

std::expected<std::filesystem::path, std::string> pasta_dados_resolver() {
    // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / identificador_app();
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') {
        const passwd* pw = getpwuid(getuid());
        if (!pw || !pw->pw_dir || *pw->pw_dir != '/')
            return std::unexpected("não encontrei a pasta de dados do usuário (sem HOME)");
        home = pw->pw_dir;
    }
    return std::filesystem::path(home) / ".local" / "share" / identificador_app();
}

void perfil_proteger(const std::filesystem::path& pasta_dados) noexcept {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made here, 0700 with the parents it lacks (as the XDG base folders are to be made), before anything is
    // written inside; the modules make their folders and files private by their own modes too.
    if (!pasta_dados.empty()) (void)base::pasta_privada_criar(pasta_dados);
    const auto fechar = [](const fs::path& p, const fs::file_status& st) {
        std::error_code e;
        if (fs::is_directory(st))
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, e);
        else if (fs::is_regular_file(st))
            fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, e);
    };
    const auto raiz = fs::symlink_status(pasta_dados, ec);
    if (ec || !fs::is_directory(raiz)) return;
    // A folder already closed was closed with everything in it: the walk runs once, for a folder an older
    // version made, not on every start over a data folder that grows with the index.
    if (raiz.permissions() == fs::perms::owner_all) return;
    fechar(pasta_dados, raiz);
    for (auto it = fs::recursive_directory_iterator(pasta_dados, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fechar(it->path(), it->symlink_status(ec));
}

}  // namespace qel
