#include "base/rodadas.hpp"

#include <mutex>

namespace base {

struct Rodadas::Estado {
    Relogio& relogio;
    const Duracao intervalo;
    mutable std::mutex trava;
    std::function<bool()> rodada;  // under trava
    bool armadas = false;          // under trava: a round is scheduled or running
    // Under trava: armar() was called since the running round began; the subject may have come after the round
    // looked, so the next round looks again.
    bool de_novo = false;
};

namespace {

void agendar(const std::weak_ptr<Rodadas::Estado>& fraco, Relogio& relogio, Duracao intervalo) {
    relogio.depois(intervalo, [fraco] {
        auto e = fraco.lock();
        if (!e) return;  // the owner is gone, and its rounds with it
        std::function<bool()> rodada;
        {
            std::lock_guard t(e->trava);
            rodada = e->rodada;
            e->de_novo = false;
        }
        const bool continuar = rodada && rodada();
        {
            std::lock_guard t(e->trava);
            if (!continuar && !e->de_novo) {
                e->armadas = false;
                return;
            }
        }
        agendar(fraco, e->relogio, e->intervalo);
    });
}

}  // namespace

Rodadas::Rodadas(Relogio& relogio, Duracao intervalo) : m_estado(std::make_shared<Estado>(relogio, intervalo)) {}

Rodadas::~Rodadas() = default;

void Rodadas::definir(std::function<bool()> rodada) {
    std::lock_guard t(m_estado->trava);
    m_estado->rodada = std::move(rodada);
}

void Rodadas::armar() {
    {
        std::lock_guard t(m_estado->trava);
        if (!m_estado->rodada) return;
        m_estado->de_novo = true;
        if (m_estado->armadas) return;
        m_estado->armadas = true;
    }
    agendar(m_estado, m_estado->relogio, m_estado->intervalo);
}

bool Rodadas::armadas() const {
    std::lock_guard t(m_estado->trava);
    return m_estado->armadas;
}

}  // namespace base
