#include "lib/vigia_primeiro_plano.hpp"

#include "base/log.hpp"
#include "base/thread.hpp"
#include "lib/aplicacao.hpp"
#include "lib/barra_windows.hpp"
#include "plataforma/plataforma.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>

namespace qel {

void vigia_ciclo(Aplicacao& app, const std::filesystem::path& pasta, Vigia& v) {
    auto& sis = app.plataforma.sistema();
    const std::uint32_t em_frente = sis.processo_em_frente();
    const bool frente = em_frente != 0 && em_frente == sis.processo_atual();
    if (frente != v.na_frente) {
        app.plataforma.eventos().emitir("qel-na-frente", frente ? "true" : "false");
        if (!frente) {
            if (v.barra_recolhida) barra_windows_restaurar(*app.estados.obter_ou_criar<BarraWindows>(), sis, pasta);
            v.na_frente = v.barra_recolhida = false;
            return;
        }
        v.na_frente = true;
    } else if (!frente || v.barra_recolhida) {
        return;
    }
    // In front: leave the taskbar alone while the cursor rests on it (or up to 2 pixels above it).
    const auto ret = sis.barra_retangulo();
    const auto cursor = sis.cursor_posicao();
    if (ret && cursor) {
        const auto [x, y] = *cursor;
        if (ret->esquerda <= x && x < ret->direita && static_cast<std::int64_t>(ret->topo) - 2 <= y && y < ret->base) return;
    }
    barra_windows_observar(*app.estados.obter_ou_criar<BarraWindows>(), sis, pasta);
    v.barra_recolhida = true;
}

namespace {

// The running watcher, a managed state so set-up and the end of the loop reach the same thread without globals.
struct VigiaPrimeiroPlano {
    std::atomic<bool> parar{false};
    base::Thread thread;
};

}  // namespace

void vigia_primeiro_plano_iniciar(Aplicacao& app, std::filesystem::path pasta) {
    auto estado = std::make_shared<VigiaPrimeiroPlano>();
    if (!app.estados.registrar(estado)) return;  // already running
    auto t = base::Thread::iniciar("qel-vigia-frente", [&app, pasta = std::move(pasta), &parar = estado->parar] {
        Vigia v;
        while (!parar.load()) {
            vigia_ciclo(app, pasta, v);
            app.relogio.dormir(kCicloVigia);
        }
    });
    if (!t) {
        base::log("lib", "{}", t.error());
        std::abort();
    }
    estado->thread = std::move(*t);
}

void vigia_primeiro_plano_parar(Aplicacao& app) {
    auto estado = app.estados.obter<VigiaPrimeiroPlano>();
    if (!estado) return;
    estado->parar = true;
    estado->thread.juntar();
}

}  // namespace qel
