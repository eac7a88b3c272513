// The persistent store's folders: the profile's web data and caches inside the application's data folder
// (plataforma/perfil.hpp), made for the user alone, and the move of what an earlier version left in the engine's
// default folders, which are named after the program ($XDG_DATA_HOME/<program> and $XDG_CACHE_HOME/<program>).
//
// The move runs once, when the profile has no web folder yet, and takes only the entries the engine writes there,
// by name: a folder of that name may hold other programs' files too. It takes regular files and folders only: a
// link (symbolic or hard), followed or carried in, would have the profile's data written outside it. What cannot
// move (a link, an entry on another file system) stays where it was, and the log says so; its site data then
// starts afresh in the profile.
#include "plataforma/gtk/estado_gtk.hpp"

#include "base/log.hpp"
#include "plataforma/perfil.hpp"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace plataforma::gtk {

namespace {

namespace fs = std::filesystem;

// What the engine keeps in its data folder and in its cache folder.
constexpr std::array<const char*, 12> kEntradasDados = {
    "localstorage", "databases", "storage", "mediakeys", "deviceidhashsalts", "itp", "resourceloadstatistics",
    "serviceworkers", "hsts-storage.sqlite", "hsts-storage.sqlite-wal", "hsts-storage.sqlite-shm", "cookies.sqlite"};
constexpr std::array<const char*, 3> kEntradasCache = {"WebKitCache", "CacheStorage", "applications"};

// A folder for the user alone: made 0700 with its missing parents, closed to 0700 when it exists.
bool pasta_so_do_usuario(const fs::path& p) {
    if (g_mkdir_with_parents(p.c_str(), 0700) != 0) {
        base::log("webview", "não consegui criar {}: {}", p.string(), std::strerror(errno));
        return false;
    }
    return ::chmod(p.c_str(), 0700) == 0;
}

// What moves in is closed like the rest of the profile: folders 0700, files 0600. Nothing that moves is a link.
void fechar_entrada(const fs::path& raiz) {
    std::error_code ec;
    const auto um = [](const fs::path& p, const fs::file_status& st) {
        if (fs::is_directory(st))
            ::chmod(p.c_str(), 0700);
        else if (fs::is_regular_file(st))
            ::chmod(p.c_str(), 0600);
    };
    um(raiz, fs::symlink_status(raiz, ec));
    if (!fs::is_directory(fs::symlink_status(raiz, ec))) return;
    for (auto it = fs::recursive_directory_iterator(raiz, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        um(it->path(), it->symlink_status(ec));
}

// Why an entry cannot move: a link would let the engine write the profile's data wherever it leads (a symbolic
// link), or into a file that also has a name outside the profile (a hard link); a pipe, socket or device is no
// data. None for a regular file or a folder.
const char* fica_porque(const fs::path& p, const fs::file_status& st) {
    std::error_code ec;
    if (fs::is_symlink(st)) return "é um link simbólico";
    if (fs::is_directory(st)) return nullptr;
    if (!fs::is_regular_file(st)) return "não é arquivo nem pasta";
    if (fs::hard_link_count(p, ec) > 1) return "tem outro nome fora dali (link físico)";
    return nullptr;
}

// True when nothing under the folder has to stay behind: it can move in one rename.
bool so_arquivos_e_pastas(const fs::path& pasta) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(pasta, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (fica_porque(it->path(), it->symlink_status(ec))) return false;
    return !ec;
}

// Moves one entry of an old folder into the profile, taking regular files and folders only, and logs each thing
// that stays. A folder with something that stays is made anew and its contents move one by one. False when nothing
// of it moved.
bool mover(const fs::path& origem, const fs::path& destino) {
    std::error_code ec;
    const auto st = fs::symlink_status(origem, ec);
    if (const char* motivo = fica_porque(origem, st)) {
        base::log("webview", "{} ficou onde estava: {}", origem.string(), motivo);
        return false;
    }
    if (!fs::is_directory(st) || so_arquivos_e_pastas(origem)) {
        if (::rename(origem.c_str(), destino.c_str()) == 0) return true;
        base::log("webview", "{} ficou onde estava ({}): os dados da web dele recomeçam no perfil", origem.string(),
                  std::strerror(errno));
        return false;
    }
    if (::mkdir(destino.c_str(), 0700) != 0 && errno != EEXIST) {
        base::log("webview", "{} ficou onde estava: não consegui criar {} ({})", origem.string(), destino.string(),
                  std::strerror(errno));
        return false;
    }
    std::vector<fs::path> filhos;
    for (auto it = fs::directory_iterator(origem, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        filhos.push_back(it->path().filename());
    for (const auto& nome : filhos) (void)mover(origem / nome, destino / nome);
    ::rmdir(origem.c_str());  // only when nothing stayed in it
    return true;
}

template <std::size_t N>
void mover_entradas(const fs::path& de, const fs::path& para, const std::array<const char*, N>& entradas) {
    std::error_code ec;
    const auto st = fs::symlink_status(de, ec);
    if (!fs::exists(st)) return;
    // Through a linked folder the entries would come from wherever it leads.
    if (!fs::is_directory(st)) {
        base::log("webview", "{} ficou onde estava: não é uma pasta", de.string());
        return;
    }
    std::size_t movidas = 0;
    for (const char* nome : entradas) {
        if (!fs::exists(fs::symlink_status(de / nome, ec))) continue;
        if (!mover(de / nome, para / nome)) continue;
        fechar_entrada(para / nome);
        ++movidas;
    }
    if (movidas > 0)
        base::log("webview", "{} dados da web de uma versão anterior movidos de {} para {}", movidas, de.string(), para.string());
    ::rmdir(de.c_str());  // only when nothing else is left in it
}

}  // namespace

fs::path perfil_web_dados(const fs::path& pasta_dados) { return pasta_dados / "webkit" / "dados"; }
fs::path perfil_web_cache(const fs::path& pasta_dados) { return pasta_dados / "webkit" / "cache"; }

WebKitWebsiteDataManager* gerente_do_perfil() {
    const auto pasta = perfil_web();
    if (!pasta) return nullptr;
    const fs::path dados = perfil_web_dados(*pasta), cache = perfil_web_cache(*pasta);
    std::error_code ec;
    const bool primeira_vez = !fs::exists(*pasta / "webkit", ec);
    if (!pasta_so_do_usuario(*pasta) || !pasta_so_do_usuario(dados) || !pasta_so_do_usuario(cache)) {
        // Never the engine's defaults for a profile that asked for its own folder: its data stays in memory.
        base::log("webview", "os dados da web desta sessão ficam só na memória");
        return webkit_website_data_manager_new_ephemeral();
    }
    const char* programa = g_get_prgname();
    if (primeira_vez && programa && *programa) {
        const fs::path dados_antigos = fs::path(g_get_user_data_dir()) / programa;
        // A program named like the application keeps its data folder there: its entries cannot be told apart.
        if (dados_antigos != *pasta) mover_entradas(dados_antigos, dados, kEntradasDados);
        mover_entradas(fs::path(g_get_user_cache_dir()) / programa, cache, kEntradasCache);
    }
    return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dados.c_str(),
                                                    "base-cache-directory", cache.c_str(), nullptr));
}

}  // namespace plataforma::gtk
