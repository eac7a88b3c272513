#pragma once
// Start-up: single instance, platform, dispatcher, set-up, then the event loop for the rest of the process.
#include "plataforma/plataforma.hpp"

#include <memory>

namespace qel {

using CriarPlataforma = std::unique_ptr<plataforma::Plataforma> (*)(int& argc, char**& argv);

// Answers the process's exit code.
int run(int argc, char** argv, CriarPlataforma criar);

// Loads the compiler runtime libraries a model runtime may need from `pasta`, before that runtime is loaded.
// On Linux the C++ runtime is a normal dependency of the executable, resolved by the dynamic loader, so there is
// nothing to preload; the call stays so the model loaders keep one order on every system.
void runtime_msvc_precarregar(const std::string& pasta);

}  // namespace qel
