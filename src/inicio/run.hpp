#pragma once
// Start-up: single instance, platform, dispatcher, set-up, then the event loop for the rest of the process.
#include "plataforma/plataforma.hpp"

#include <memory>

namespace qel {

using CriarPlataforma = std::unique_ptr<plataforma::Plataforma> (*)(int& argc, char**& argv);

// Answers the process's exit code.
int run(int argc, char** argv, CriarPlataforma criar);

}  // namespace qel
