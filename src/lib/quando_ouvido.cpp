/*
 * Polls for a listener without blocking a thread: each look is posted to the main thread, and one
 * that finds nobody books the next on the clock, handing the shared Espera along.
 */
#include "lib/quando_ouvido.hpp"

#include <memory>
#include <string>
#include <utility>

#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

namespace qel {

namespace {

struct Espera {
    std::string evento;
    std::chrono::milliseconds passo;
    std::function<void(bool)> fn;
};

void olhar(Aplicacao& app, std::shared_ptr<const Espera> e, long restantes) {
    app.runtime.no_principal([&app, e = std::move(e), restantes]() mutable {
        const bool ouvido = app.plataforma.eventos().ouvido(e->evento);
        if (!ouvido && restantes > 0) {
            // Copied first: the capture below moves `e`, and the order in which call arguments are
            // evaluated is not fixed.
            const auto passo = e->passo;
            (void)app.relogio.depois(passo, [&app, e = std::move(e), restantes]() mutable { olhar(app, std::move(e), restantes - 1); });
            return;
        }
        e->fn(ouvido);
    });
}

}  // namespace

void quando_ouvido(Aplicacao& app, std::string_view evento, std::chrono::milliseconds antes, std::chrono::milliseconds passo,
                   std::chrono::milliseconds maximo, std::function<void(bool ouvido)> fn) {
    auto e = std::make_shared<const Espera>(Espera{std::string(evento), passo, std::move(fn)});
    // Repeats after the first look: 1000 ms by 300 ms gives 3, so at most 4 looks; a `passo` of
    // zero or less gives one.
    const long olhadas = passo.count() > 0 ? static_cast<long>(maximo / passo) : 0;
    (void)app.relogio.depois(antes, [&app, e = std::move(e), olhadas]() mutable { olhar(app, std::move(e), olhadas); });
}

}  // namespace qel
