/*
 * Decides whether a downloaded file may be handed to the desktop, from three independent signs:
 * its execute bits on disk, its extension, and the content types given by the system and by the
 * server. One sign is enough to refuse, so a harmless type does not outweigh an execute bit. Each
 * type loses its parameters and its upper case before an exact lookup in one fixed table. Nothing
 * is kept between calls.
 */
#include "downloads/abrir.hpp"

#include <array>
#include <system_error>

namespace qel::downloads {

namespace {

// Types the desktop hands to a program that runs the file itself (an interpreter, a loader, an installer of
// sandboxes), as the shared MIME database and servers name them.
constexpr std::array<std::string_view, 24> kTiposExecutaveis = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-elf",
    "application/x-shellscript",
    "application/x-sh",
    "application/x-csh",
    "application/x-perl",
    "application/x-ruby",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-dosexec",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/vnd.microsoft.portable-executable",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/x-java-archive",
    "application/java-archive",
    "application/x-java-jnlp-file",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/x-bat",
};

std::string minusculo(std::string_view s) {
    std::string r(s);
    // Only A to Z change, whatever the locale; bytes of UTF-8 sequences stay as they are.
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string_view sem_parametros(std::string_view mime) {
    // The cut comes before the trimming, since it can expose a blank: "text/plain ; charset=utf-8"
    // becomes "text/plain " and then "text/plain". The result is a view into the caller's text.
    if (const auto p = mime.find(';'); p != std::string_view::npos) mime = mime.substr(0, p);
    while (!mime.empty() && (mime.back() == ' ' || mime.back() == '\t')) mime.remove_suffix(1);
    while (!mime.empty() && (mime.front() == ' ' || mime.front() == '\t')) mime.remove_prefix(1);
    return mime;
}

}  // namespace

bool tipo_executavel(std::string_view mime) {
    const std::string t = minusculo(sem_parametros(mime));
    for (auto e : kTiposExecutaveis)
        if (t == e) return true;
    return false;
}

std::expected<void, std::string> abertura_permitida(const std::filesystem::path& arquivo, std::string_view tipo_sistema,
                                                    std::string_view mime) {
    const auto recusa = std::unexpected(std::string(kErroAbrirPrograma));
    std::error_code ec;
    // The target of a link is what would be opened.
    const auto st = std::filesystem::status(arquivo, ec);
    if (!ec) {
        using std::filesystem::perms;
        // Any one of the three bits refuses: mode 0644 passes, 0744 does not. Directories are
        // exempt because their execute bit means permission to enter.
        if ((st.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none &&
            !std::filesystem::is_directory(st))
            return recusa;
    }
    if (minusculo(arquivo.extension().string()) == ".desktop") return recusa;
    if (tipo_executavel(tipo_sistema) || tipo_executavel(mime)) return recusa;
    return {};
}

}  // namespace qel::downloads
