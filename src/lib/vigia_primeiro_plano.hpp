#pragma once
// The foreground watcher: a thread of its own that looks at the window in front, tells the pages with
// `qel-na-frente` when the application comes to the front or leaves it, and switches the taskbar while the
// application is in front. Where the system reports the changes of the window in front (a window manager's record
// of the active window) it looks once per report and sleeps in between; elsewhere, and while the taskbar waits for
// the cursor to leave it, it looks every 300 ms.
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

// One cycle: emits on a change and deals with the taskbar. True when the cycle left nothing to look at again
// until the window in front changes (false while in front with the taskbar not dealt with yet: the cursor on it).
bool vigia_ciclo(Aplicacao& app, const std::filesystem::path& pasta, Vigia& v);
// Starts the thread, which runs for the life of the application. Stops the process if the thread cannot start.
// Main thread (it asks the platform for the reports of the foreground's changes).
void vigia_primeiro_plano_iniciar(Aplicacao& app, std::filesystem::path pasta);
// At the end of the event loop, before the platform goes away: the thread ends within one cycle.
void vigia_primeiro_plano_parar(Aplicacao& app);

}  // namespace qel
