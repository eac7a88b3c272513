#pragma once
// What a person's quit (sair_de_vez, closing `main` with background mode off) goes through before the application
// ends: a module that holds work not yet saved (the office tabs) may take the quit over, ask, and end the
// application itself once everything let go. A signal ends the application without asking, once that module has
// kept what it holds (the office tabs' recovery copies); the desktop's session end asks as a quit does.
#include <functional>
#include <memory>

namespace qel {

struct Aplicacao;

struct GuardaSaida {
    // True when it took the quit over (it calls App::sair itself, or not at all when the person kept something).
    std::function<bool(Aplicacao& app)> pedir;
    // The desktop says the session is ending (App::ao_fim_de_sessao).
    std::function<void(Aplicacao& app)> fim_de_sessao;
    // A signal ends the application: it calls App::sair itself, once what it must keep is kept.
    std::function<void(Aplicacao& app)> sinal;
};

// Quits, or hands the quit to the guard when there is one. Main thread. Gives true when the guard took it over.
bool sair_perguntando(Aplicacao& app);

}  // namespace qel
