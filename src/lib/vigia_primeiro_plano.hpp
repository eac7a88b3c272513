#pragma once
// The foreground watcher: a thread of its own that looks at the window in front every 300 ms, tells the pages
// with `qel-na-frente` when the application comes to the front or leaves it, and switches the taskbar while the
// application is in front.
#include "base/relogio.hpp"

#include <chrono>
#include <filesystem>

namespace qel {

struct Aplicacao;

inline constexpr base::Duracao kCicloVigia = std::chrono::milliseconds(300);

// One cycle's state, local to the watcher thread.
struct Vigia {
    bool na_frente = false;
    bool barra_recolhida = false;
};

// One cycle: emits on a change and deals with the taskbar.
void vigia_ciclo(Aplicacao& app, const std::filesystem::path& pasta, Vigia& v);
// Starts the thread, which runs for the life of the application. Stops the process if the thread cannot start.
void vigia_primeiro_plano_iniciar(Aplicacao& app, std::filesystem::path pasta);
// At the end of the event loop, before the platform goes away: the thread ends within one cycle.
void vigia_primeiro_plano_parar(Aplicacao& app);

}  // namespace qel
