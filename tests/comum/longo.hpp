#pragma once
// The long versions of the suite's loops: crash loops, soaks, large corpora, many random rounds. The ordinary run
// keeps a short version of each, chosen so that it still meets the fault the test is there for; with
// QEL_TESTES_LONGOS=1 in the environment (`make test-longo`) the long version runs, unchanged.
// Shell tests read ${QEL_TESTES_LONGOS:-0}, page tests process.env.QEL_TESTES_LONGOS: the same switch.
#include <cstdlib>
#include <cstring>

namespace qel::testes {

// True when the long versions were asked for.
inline bool testes_longos() {
    const char* valor = std::getenv("QEL_TESTES_LONGOS");
    return valor != nullptr && std::strcmp(valor, "1") == 0;
}

// `curto` in the ordinary run, `longo` when the long versions were asked for: a count of rounds, seeds, documents.
template <class T>
T rodadas(T curto, T longo) {
    return testes_longos() ? longo : curto;
}

}  // namespace qel::testes
