#pragma once
// Work for the internal pages that must wait until one of them listens: an event sent while the shell page is still
// loading reaches nobody, and on a loaded machine a fixed wait after start-up does not cover that load.
#include <chrono>
#include <functional>
#include <string_view>

namespace qel {

struct Aplicacao;

// `antes` later on the application's clock, then at the first look (every `passo`) at which an internal page listens
// for `evento`, runs `fn(true)` on the main thread; after `maximo` of looking it runs `fn(false)` all the same, so
// what `fn` registers is still there for a page that asks later.
void quando_ouvido(Aplicacao& app, std::string_view evento, std::chrono::milliseconds antes, std::chrono::milliseconds passo,
                   std::chrono::milliseconds maximo, std::function<void(bool ouvido)> fn);

}  // namespace qel
