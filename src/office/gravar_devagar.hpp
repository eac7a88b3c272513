#pragma once
// Test switch QEL_TESTE_GRAVAR_DEVAGAR, read only by a test build (gravar_devagar_de_teste.cpp; a product build's
// gravar_devagar_de_produto.cpp reads nothing) and only while the test log is on (QEL_TESTE_LOG): the real app's saves
// through the office bridge made slow on purpose, so a test under Xvfb sees what the page and the host make of a
// save whose last step outlasts the page's time-out, in seconds rather than minutes. The value names one way per
// save, in the order the saves come, separated by commas; the saves after the list run as always:
//   parado  right before its rename the save does nothing until the page cancels it (kParadoMaximo at most, and
//           then it goes on to the rename's own look at the cancel);
//   lento   right before its rename the save works for twice the page's time-out, in kPassosLentos steps, each
//           counted as headway.
// While the switch is on, the page is given kPrazoDeTeste as its time-out.

#include <chrono>
#include <string_view>
#include <vector>

#include "base/relogio.hpp"
#include "office/controle_gravacao.hpp"

namespace qel::office {

enum class ModoDevagar { parado, lento };

inline constexpr std::chrono::milliseconds kPrazoDeTeste{3000};
inline constexpr std::chrono::milliseconds kParadoMaximo{30000};
inline constexpr int kPassosLentos = 12;
// How often a stalled save looks whether it was cancelled.
inline constexpr std::chrono::milliseconds kOlharCancelamento{50};

// The ways named in `texto`; none for an empty text, or for one with a name that is not a way. Test builds only.
[[nodiscard]] std::vector<ModoDevagar> gravar_devagar_ler(std::string_view texto);
// The ways the environment asks for; none unless both variables are there.
[[nodiscard]] std::vector<ModoDevagar> gravar_devagar_do_ambiente();
// The step one save runs before its rename in that way, timed by `relogio`.
[[nodiscard]] AntesDeTrocar gravar_devagar_passo(ModoDevagar modo, base::Relogio& relogio);

}  // namespace qel::office
