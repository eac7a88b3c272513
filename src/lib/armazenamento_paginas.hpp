#pragma once
// The web engine's store of the application's own pages (their local storage: the theme, the user's shortcuts, the
// sign-in token, the recent searches) is a SQLite database the engine keeps in the profile. One it cannot read
// (random bytes, a link, a file it may not open) the engine deletes and starts anew, with nothing kept and nothing
// said. Before the engine opens it, at start, the application checks it: a file under its name that is not a
// regular file of this user, or not a readable database with the engine's table, is set aside beside it with its
// journal files (as every unreadable profile file is, lib/perfil_ler.hpp), and the person is told that the pages'
// settings start again; the ones the shell cannot lose come back from its own copy (lib/ajustes_paginas.hpp).
#include <filesystem>

namespace qel {

// The pages' store file under the engine's data folder of the profile (plataforma/perfil.hpp).
inline constexpr const char* kArmazenamentoPaginas = "qel_app_0.localstorage";

// Checks (and sets aside when it does not read) the store of the pages in `pasta_dados`. Blocking, short: one
// small database opened read-only. Call before the web engine is made, and only in the instance that will run.
void armazenamento_paginas_conferir(const std::filesystem::path& pasta_dados) noexcept;

}  // namespace qel
