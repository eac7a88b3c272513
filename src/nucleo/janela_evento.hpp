#pragma once
// Window life of `main`: closing hides the application to the background while background mode is on and ends
// it otherwise; the hide routine releases memory and models and puts the page to sleep a little later.
#include "base/relogio.hpp"

#include <chrono>
#include <string_view>

namespace qel {

struct Aplicacao;

inline constexpr base::Duracao kDormirAposEsconder = std::chrono::milliseconds(2500);
inline constexpr base::Duracao kEsconderAposInicio = std::chrono::seconds(5);
// To the shell page at the first close of a profile while background mode is on: the window shows that Qel keeps
// running in the background and where to quit it, and the page's answer closes the window again (or quits).
inline constexpr std::string_view kEventoSegundoPlanoAviso = "segundo-plano-aviso";

// The close and destroy handlers of the windows, and the handler of the system's end requests (SIGTERM, SIGINT,
// SIGHUP), which ends the loop with code 0 as sair_de_vez does, without asking: run() then does the orderly exit's
// final saves.
void janela_evento_instalar(Aplicacao& app);
// The close handler's decision: true keeps the window (the application was hidden instead).
bool janela_pedir_fechar(Aplicacao& app, std::string_view rotulo);
// Hides the application to the background. Main thread.
void esconder_qel(Aplicacao& app);
// After a start with "--segundo-plano": hides the application once the delay passes, unless a second launch
// has shown `main` meanwhile.
void tarefa_esconder_inicio(Aplicacao& app);
// True only when `main` exists and is not visible. Main thread.
[[nodiscard]] bool esta_escondida(Aplicacao& app);

}  // namespace qel
