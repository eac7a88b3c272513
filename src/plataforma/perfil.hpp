#pragma once
// Where the web engine keeps the profile's web data: the sites' cookies, storage and caches, and the local
// storage of our own pages (the sign-in token among it). It belongs inside the application's data folder, which
// only its user can open, not in the engine's default folders under the user's umask. Set once by the start-up,
// before the first back end is made (the engine's persistent store is made with it); unset, the engine keeps its
// defaults (the back ends' own tests). Private tabs never touch the disk, whatever is set here.
#include <filesystem>
#include <optional>

namespace plataforma {

void perfil_web_definir(const std::filesystem::path& pasta_dados);
[[nodiscard]] std::optional<std::filesystem::path> perfil_web();

}  // namespace plataforma
