#pragma once
// comando_despachar: matches a page's call to the table, reads its arguments and states, runs the body on the
// main thread (sync commands) or on the runtime's blocking pool (async commands) and answers once.
#include "plataforma/chamada.hpp"

namespace qel {
struct Aplicacao;
}

namespace qel::despacho {

class Tabela;

// True when the call was taken over (answered already, or a task will answer it); false when the name is not
// one of the application's, and the call was left unanswered for the back end to reject as not found.
// Called on the main thread. Keeps nothing between calls.
[[nodiscard]] bool comando_despachar(Aplicacao& app, const Tabela& tabela, plataforma::Chamada& chamada);

// The back end's not-found text for a name the dispatcher did not take.
[[nodiscard]] std::string erro_nao_encontrado(std::string_view nome);

}  // namespace qel::despacho
