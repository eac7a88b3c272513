// The real-app tests' switch for slow saves: which ways a value names, and that a stalled or slow last step ends at
// once for a save that is cancelled.
#include "office/gravar_devagar.hpp"

#include <gtest/gtest.h>

#include "base/relogio.hpp"

namespace qel::office {
namespace {

TEST(GravarDevagar, OsModosNomeados) {
    using enum ModoDevagar;
    struct Caso {
        const char* texto;
        std::vector<ModoDevagar> modos;
    };
    const Caso casos[] = {
        {"parado", {parado}},
        {"parado,lento", {parado, lento}},
        {"lento,lento,parado", {lento, lento, parado}},
        {"", {}},               // boundary: nothing asked
        {"rapido", {}},         // invalid: not a way
        {"parado,", {}},        // invalid: an empty name
        {"parado, lento", {}},  // invalid: names are exact
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(gravar_devagar_ler(c.texto), c.modos);
    }
}

// The fake clock stands still: a step that slept would never come back.
TEST(GravarDevagar, UmSalvamentoCanceladoNaoEspera) {
    base::RelogioFalso relogio;
    for (const ModoDevagar modo : {ModoDevagar::parado, ModoDevagar::lento}) {
        ControleGravacao c;
        (void)c.cancelar();
        gravar_devagar_passo(modo, relogio)(c);
        EXPECT_EQ(c.progresso(), 0u);
    }
}

}  // namespace
}  // namespace qel::office
