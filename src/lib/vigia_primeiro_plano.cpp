#include "lib/vigia_primeiro_plano.hpp"

#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/barra_windows.hpp"
#include "plataforma/plataforma.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace qel {

void vigia_ciclo(Aplicacao& app, const std::filesystem::path& pasta, Vigia& v) {
    auto& sis = app.plataforma.sistema();
    const std::uint32_t em_frente = sis.processo_em_frente();
    const bool frente = em_frente != 0 && em_frente == sis.processo_atual();
    if (frente != v.na_frente) {
        app.plataforma.eventos().emitir("qel-na-frente", frente ? "true" : "false");
        if (!frente) {
            if (v.barra_recolhida) barra_windows_restaurar(sis, pasta);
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
    barra_windows_observar(sis, pasta);
    v.barra_recolhida = true;
}

namespace {
std::atomic<bool> g_parar{false};
std::thread g_thread;
}  // namespace

void vigia_primeiro_plano_iniciar(Aplicacao& app, std::filesystem::path pasta) {
    g_parar = false;
    try {
        g_thread = std::thread([&app, pasta = std::move(pasta)] {
            base::thread_nomear("qel-vigia-frente");
            Vigia v;
            while (!g_parar.load()) {
                vigia_ciclo(app, pasta, v);
                app.relogio.dormir(kCicloVigia);
            }
        });
    } catch (const std::system_error&) {
        std::fprintf(stderr, "failed to spawn thread\n");
        std::abort();
    }
}

void vigia_primeiro_plano_parar() {
    g_parar = true;
    if (g_thread.joinable()) g_thread.join();
}

}  // namespace qel
