#pragma once
// Process-wide values that several modules read: whether the application is hidden to the background, when it
// was last shown and when it started.
#include "base/relogio.hpp"

#include <atomic>
#include <mutex>
#include <optional>

namespace qel {

struct Processo {
    std::atomic<bool> app_escondida{false};

    void marcar_mostrada(base::Instante agora) {
        std::lock_guard t(m_trava);
        m_instante_mostrada = agora;
    }
    [[nodiscard]] std::optional<base::Instante> instante_mostrada() const {
        std::lock_guard t(m_trava);
        return m_instante_mostrada;
    }
    // Set once: the first call wins.
    void marcar_inicio(base::Instante agora) {
        std::lock_guard t(m_trava);
        if (!m_instante_inicio) m_instante_inicio = agora;
    }
    [[nodiscard]] std::optional<base::Instante> instante_inicio() const {
        std::lock_guard t(m_trava);
        return m_instante_inicio;
    }

private:
    mutable std::mutex m_trava;
    std::optional<base::Instante> m_instante_mostrada;
    std::optional<base::Instante> m_instante_inicio;
};

Processo& processo();

}  // namespace qel
