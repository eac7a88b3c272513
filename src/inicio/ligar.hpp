#pragma once
// The wiring every host of the application does alike (the executable, qel-comando, the test fixtures), kept in
// one place so they cannot drift apart: the engine's diagnostics reach the log, the calling thread is the main
// thread, the runtime reaches it through the platform's post, the whole command table is registered and page
// calls go through the dispatcher, and the window and site-message handlers are installed. The states and set-up come after, and
// are the host's own.
namespace qel {

struct Aplicacao;
namespace despacho {
class Tabela;
}

// `tabela` must outlive the platform's dispatcher (the host keeps both for the life of the loop).
void aplicacao_ligar(Aplicacao& app, despacho::Tabela& tabela);

}  // namespace qel
