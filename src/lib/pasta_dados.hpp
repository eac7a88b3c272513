#pragma once
// The data folder (`PastaDados`): the per-user application-data folder joined with the application identifier.
// On Linux: $XDG_DATA_HOME (default ~/.local/share) / <application id>. Nothing here creates it.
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

// A browser profile is private: from here on every folder and file this process creates (the data folder, the
// engine's cache and storage, logs) is made for the user alone, 0700 and 0600, whatever the inherited umask.
// Folders and files an older version left open in the data folder are closed too, once, while the folder
// itself is still open (links are left alone).
void perfil_proteger(const std::filesystem::path& pasta_dados) noexcept;

}  // namespace qel
