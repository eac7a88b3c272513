#pragma once
// Test mode's sites (QEL_TESTE_URL): the list of addresses the shell page opens one after another, sent to the page
// kEsperaTesteUrl after start-up and once it listens for it: on a loaded machine the page may still be loading by
// then, and an event sent into it reaches nobody.

#include <chrono>
#include <string>
#include <string_view>

namespace qel {
struct Aplicacao;

inline constexpr std::string_view kEventoTesteAbrir = "teste-abrir";
inline constexpr std::chrono::seconds kEsperaTesteUrl{4};
// How often the page's bridge is asked whether it listens yet, and for how long at most: after that the list goes
// out anyway (a page that never listens loses it, as a test then reports).
inline constexpr std::chrono::milliseconds kPassoTesteUrl{100};
inline constexpr std::chrono::seconds kEsperaMaximaTesteUrl{120};

// Sends `lista` (addresses separated by '|') as kEventoTesteAbrir kEsperaTesteUrl later, on the application's clock,
// or at the first look after that (every kPassoTesteUrl) at which an internal page listens for it.
void teste_url_anunciar(Aplicacao& app, std::string lista);

}  // namespace qel
