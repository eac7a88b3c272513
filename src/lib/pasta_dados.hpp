#pragma once
// The data folder (`PastaDados`): the per-user application-data folder joined with the application identifier.
// On Linux: $XDG_DATA_HOME (default ~/.local/share) / <application id>. perfil_proteger creates it.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qel {

struct PastaDados {
    std::filesystem::path caminho;
};

// The application identifier (a build setting), the last component of the data folder.
[[nodiscard]] std::string_view identificador_app() noexcept;

[[nodiscard]] std::expected<std::filesystem::path, std::string> pasta_dados_resolver();

// A browser profile is private: the data folder is made 0700 here (the web engine's store, the index and every
// file of the modules go inside it, each made 0700 or 0600 by its own mode, base/arquivo_privado.hpp). Folders and
// files an older version left open in the data folder are closed too, once, while the folder itself is still open
// (links are left alone). The process's umask stays the user's: what Qel makes for the user (downloads, their
// folder, office saves) and the programs it starts follow it.
void perfil_proteger(const std::filesystem::path& pasta_dados) noexcept;

}  // namespace qel
