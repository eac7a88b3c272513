#pragma once
// A question to the main thread with a time limit: windows and webviews belong to the main thread, so a task that
// needs one of their answers posts the question there and waits for the reply, at most `limite` on the
// application's clock. A reply that comes after the limit is dropped.
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "base/unico.hpp"
#include "lib/aplicacao.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace qel {

namespace detail {

// Rides in the function posted to the main thread. A function posted after the main loop ended is discarded
// without running; the waiting task then gets "no answer" at once, since the clock of its time limit stops with
// the runtime, which joins that very task (quitting hung while a tab was being created).
template <typename T>
struct SemResposta {
    base::Unico<std::optional<T>> resposta;
    std::atomic<bool> correu{false};
    ~SemResposta() {
        if (!correu) resposta.definir(std::nullopt);
    }
};

}  // namespace detail

template <typename F>
auto no_principal_ate(Aplicacao& app, base::Duracao limite, F&& pergunta) -> std::optional<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    if (app.runtime.na_principal()) return pergunta();
    base::Unico<std::optional<T>> resposta;
    auto prazo = app.relogio.depois(limite, [resposta] { resposta.definir(std::nullopt); });
    auto guarda = std::make_shared<detail::SemResposta<T>>();
    guarda->resposta = resposta;
    app.runtime.no_principal([guarda = std::move(guarda), pergunta = std::forward<F>(pergunta)]() mutable {
        guarda->correu = true;
        guarda->resposta.definir(pergunta());
    });
    auto r = resposta.esperar();
    prazo.cancelar();
    return r;
}

// For engine work that answers later: `pedido(responder)` runs on the main thread and starts the work, and
// whoever answers calls `responder(valor)` once, from any thread. The answer, or none when `limite` passed first
// (the late answer is then dropped).
template <typename T, typename F>
std::optional<T> no_principal_responder(Aplicacao& app, base::Duracao limite, F&& pedido) {
    base::Unico<std::optional<T>> resposta;
    auto prazo = app.relogio.depois(limite, [resposta] { resposta.definir(std::nullopt); });
    auto responder = [resposta](T valor) { resposta.definir(std::optional<T>(std::move(valor))); };
    auto guarda = std::make_shared<detail::SemResposta<T>>();
    guarda->resposta = resposta;
    app.runtime.no_principal([guarda = std::move(guarda), responder, pedido = std::forward<F>(pedido)]() mutable {
        guarda->correu = true;
        pedido(responder);
    });
    auto r = resposta.esperar();
    prazo.cancelar();
    return r;
}

}  // namespace qel
