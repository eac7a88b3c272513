#pragma once
// A tab's address changes made into visits of the history. A page can change its own address as fast as its
// script runs (pushState, replaceState, fragments), each change a visit of its own: a loop of them filled the
// history with hundreds of entries a minute. The changes of one tab are one visit instead, of the address the
// document settles on: it is recorded once the address has held still for kVisitaAssentar, and no later than
// kVisitaEsperaMaxima after the first change not yet recorded (a page that never stops still makes one visit per
// that time). A tab that closes first records its last address then. An address reported again unchanged (a tab put
// to sleep) is no change: nobody visited it anew, and after a clear of the history it would come back.
//
// Everything here runs on the main thread; the clock's timers only post to it.
#include <chrono>
#include <cstddef>
#include <string>

namespace qel {
struct Aplicacao;
}

namespace qel::abas {

inline constexpr std::chrono::milliseconds kVisitaAssentar{1000};
inline constexpr std::chrono::seconds kVisitaEsperaMaxima{10};

// The tab's top document has a new address (the tab is neither anonymous nor gone).
void visita_endereco_mudou(Aplicacao& app, const std::string& rotulo);
// The tab went: a visit still waiting is recorded now, with the address and title it last had.
void visita_aba_fechada(Aplicacao& app, const std::string& rotulo);
// The person cleared the sites of the history: every visit still waiting is dropped, never recorded. Each would
// be stamped with the time it is recorded, after the clear, so each falls in any period the clear covers. Answers
// how many went.
std::size_t visitas_descartar(Aplicacao& app);

}  // namespace qel::abas
