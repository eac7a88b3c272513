#include "lib/vigia_primeiro_plano.hpp"

#include "base/log.hpp"
#include "base/thread.hpp"
#include "lib/aplicacao.hpp"
#include "lib/barra_windows.hpp"
#include "plataforma/plataforma.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace qel {

bool vigia_ciclo(Aplicacao& app, const std::filesystem::path& pasta, Vigia& v) {
    auto& sis = app.plataforma.sistema();
    const std::uint32_t em_frente = sis.processo_em_frente();
    const bool frente = em_frente != 0 && em_frente == sis.processo_atual();
    if (frente != v.na_frente) {
        app.plataforma.eventos().emitir("qel-na-frente", frente ? "true" : "false");
        if (!frente) {
            if (v.barra_recolhida) barra_windows_restaurar(*app.estados.obter_ou_criar<BarraWindows>(), sis, pasta);
            v.na_frente = v.barra_recolhida = false;
            return true;
        }
        v.na_frente = true;
    } else if (!frente || v.barra_recolhida) {
        return true;
    }
    // In front: leave the taskbar alone while the cursor rests on it (or up to 2 pixels above it).
    const auto ret = sis.barra_retangulo();
    const auto cursor = sis.cursor_posicao();
    if (ret && cursor) {
        const auto [x, y] = *cursor;
        if (ret->esquerda <= x && x < ret->direita && static_cast<std::int64_t>(ret->topo) - 2 <= y && y < ret->base)
            return false;
    }
    barra_windows_observar(*app.estados.obter_ou_criar<BarraWindows>(), sis, pasta);
    v.barra_recolhida = true;
    return true;
}

namespace {

// The running watcher, a managed state so set-up and the end of the loop reach the same thread without globals.
// The system's reports of a change (and the end) set `mudou`; the thread, when it has nothing to look at again,
// sleeps until it is set. A report between a look and the sleep is kept in the flag, so none is lost.
struct VigiaPrimeiroPlano {
    std::atomic<bool> parar{false};
    std::mutex trava;
    std::condition_variable acordar;
    bool mudou = false;  // under trava
    base::Thread thread;

    void avisar() {
        {
            std::lock_guard t(trava);
            mudou = true;
        }
        acordar.notify_one();
    }
    void esperar_aviso() {
        std::unique_lock t(trava);
        acordar.wait(t, [this] { return mudou; });
        mudou = false;
    }
};

}  // namespace

void vigia_primeiro_plano_iniciar(Aplicacao& app, std::filesystem::path pasta) {
    auto estado = std::make_shared<VigiaPrimeiroPlano>();
    if (!app.estados.registrar(estado)) return;  // already running
    auto& sis = app.plataforma.sistema();
    // Asked before the first look: a change during it is then a report the thread finds waiting.
    sis.frente_ao_mudar([fraco = std::weak_ptr(estado)] {
        if (auto e = fraco.lock()) e->avisar();
    });
    auto t = base::Thread::iniciar("qel-vigia-frente", [&app, &sis, pasta = std::move(pasta), &e = *estado] {
        Vigia v;
        while (!e.parar.load()) {
            const bool quieto = vigia_ciclo(app, pasta, v);
            if (quieto && sis.frente_avisada())
                e.esperar_aviso();
            else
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
    estado->avisar();
    estado->thread.juntar();
}

}  // namespace qel
