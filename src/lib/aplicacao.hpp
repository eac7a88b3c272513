#pragma once
// The application handle (`app` in the command table): the platform, the managed states, the runtime and
// the clock, reached by every command and background task.
#include "lib/estados.hpp"

#include <string>
#include <vector>

namespace base {
class Runtime;
class Relogio;
}  // namespace base
namespace plataforma {
class Plataforma;
}

namespace qel {

struct Aplicacao {
    plataforma::Plataforma& plataforma;
    base::Runtime& runtime;
    base::Relogio& relogio;
    Estados estados;
    // The process's argument list, the program path first.
    std::vector<std::string> argumentos;
};

}  // namespace qel
