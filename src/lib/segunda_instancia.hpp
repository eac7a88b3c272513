#pragma once
// What the running instance does when the program is started again: bring `main` back and tell the pages.
#include <string>
#include <vector>

namespace qel {

struct Aplicacao;

// Runs on the main thread. Each step's failure is ignored and the next one runs.
void ao_abrir_segunda_instancia(Aplicacao& app, const std::vector<std::string>& argumentos, const std::string& pasta);

}  // namespace qel
