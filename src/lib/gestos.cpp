/*
 * Turns gestures into calls on the platform's input object and, after clicks and scrolls,
 * schedules the cursor's return. The position is read before the move, handed to devolver_depois,
 * kept in a Devolucao shared through `app.estados`, and put back by a timer whose callback posts
 * the actual move. A bare cursor move schedules nothing and answers the earlier position instead.
 */
#include "lib/gestos.hpp"

#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

#include <memory>
#include <mutex>

namespace qel {

namespace {

using plataforma::Entrada;
using plataforma::PontoTela;

std::optional<Entrada::Tecla> tecla_de(const std::string& nome) {
    if (nome == "tab") return Entrada::Tecla::tab;
    if (nome == "enter") return Entrada::Tecla::enter;
    if (nome == "apagar") return Entrada::Tecla::apagar;
    if (nome == "direita") return Entrada::Tecla::direita;
    if (nome == "esquerda") return Entrada::Tecla::esquerda;
    return std::nullopt;
}

// The cursor's way back. While a restore is pending, a second gesture keeps the position the first one saved
// (where the user left the cursor) and only moves the restore later; otherwise it would save the first gesture's
// point and the cursor would end there.
struct Devolucao {
    std::mutex trava;
    std::optional<PontoTela> guardado;
    base::Temporizador temporizador;
    std::uint64_t vez = 0;  // which scheduling is the live one
};

void devolver_depois(Aplicacao& app, std::optional<PontoTela> lido) {
    auto d = app.estados.obter_ou_criar<Devolucao>();
    std::uint64_t vez = 0;
    {
        std::lock_guard t(d->trava);
        // With the cursor at (10, 10), a click at (50, 50) saves (10, 10); a second click 20 ms
        // later reads (50, 50), which is dropped here.
        if (!d->guardado) d->guardado = lido;
        if (!d->guardado) return;
        d->temporizador.cancelar();
        // Cancelling cannot recall a restore that is already posted; the new number makes that one
        // give up when it runs.
        vez = ++d->vez;
    }
    auto t = app.relogio.depois(kDevolverCursor, [&app, d, vez] {
        app.plataforma.app().postar([&app, d, vez] {
            std::optional<PontoTela> p;
            {
                std::lock_guard t(d->trava);
                if (d->vez != vez) return;
                // Emptied as it is taken, so the next gesture saves a fresh position.
                p = std::exchange(d->guardado, std::nullopt);
            }
            if (p) app.plataforma.entrada().cursor_mover(*p);
        });
    });
    std::lock_guard trava(d->trava);
    // The timer was made without the lock held; if another gesture scheduled meanwhile, storing
    // this one would overwrite the newer timer.
    if (d->vez == vez) d->temporizador = t;
}

}  // namespace

void gesto_teclar(Aplicacao& app, const std::optional<std::string>& texto, const std::optional<std::string>& tecla) {
    const auto t = tecla ? tecla_de(*tecla) : std::nullopt;
    const std::string_view s = texto ? std::string_view(*texto) : std::string_view();
    // An unknown key name alone sends nothing, but text beside it is still typed.
    if (s.empty() && !t) return;
    app.plataforma.entrada().teclar(s, t);
}

void gesto_clicar_tela(Aplicacao& app, std::int32_t x, std::int32_t y, bool direito, bool voltar) {
    auto& e = app.plataforma.entrada();
    const auto antes = voltar ? e.cursor() : std::nullopt;
    e.cursor_mover({x, y});
    e.clicar(direito ? Entrada::Botao::direito : Entrada::Botao::esquerdo);
    if (voltar) devolver_depois(app, antes);
}

void gesto_rolar_tela(Aplicacao& app, std::int32_t x, std::int32_t y, std::int32_t delta) {
    auto& e = app.plataforma.entrada();
    const auto antes = e.cursor();
    e.cursor_mover({x, y});
    e.rolar(delta);
    devolver_depois(app, antes);
}

std::optional<std::vector<std::int32_t>> gesto_cursor_ir(Aplicacao& app, std::int32_t x, std::int32_t y) {
    auto& e = app.plataforma.entrada();
    const auto antes = e.cursor();
    e.cursor_mover({x, y});
    if (!antes) return std::nullopt;
    return std::vector<std::int32_t>{antes->x, antes->y};
}

}  // namespace qel
