#pragma once
// Loading a shared object with the system loader (dlopen), shared by the back ends that run on it.
#include "plataforma/plataforma.hpp"

namespace plataforma {

// The loader's own error text (it names the file and the cause) when the library does not load.
[[nodiscard]] std::expected<std::shared_ptr<Biblioteca>, std::string> biblioteca_dl_abrir(const std::string& caminho);

}  // namespace plataforma
