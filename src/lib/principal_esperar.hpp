#pragma once
// A question to the main thread with a time limit: windows and webviews belong to the main thread, so a task that
// needs one of their answers posts the question there and waits for the reply, at most `limite` on the
// application's clock. A reply that comes after the limit is dropped.
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "base/unico.hpp"
#include "lib/aplicacao.hpp"

#include <optional>
#include <utility>

namespace qel {

template <typename F>
auto no_principal_ate(Aplicacao& app, base::Duracao limite, F&& pergunta) -> std::optional<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    if (app.runtime.na_principal()) return pergunta();
    base::Unico<std::optional<T>> resposta;
    auto prazo = app.relogio.depois(limite, [resposta] { resposta.definir(std::nullopt); });
    app.runtime.no_principal([resposta, pergunta = std::forward<F>(pergunta)]() mutable { resposta.definir(pergunta()); });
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
    app.runtime.no_principal([responder, pedido = std::forward<F>(pedido)]() mutable { pedido(responder); });
    auto r = resposta.esperar();
    prazo.cancelar();
    return r;
}

}  // namespace qel
