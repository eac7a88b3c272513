#pragma once
// Values of the running application that several modules read: whether it is hidden to the background, when it
// was last shown and when it started. A managed state (processo(app)), so each application, and each test's,
// starts from its defaults.
#include "base/relogio.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace qel {

struct Processo {
    std::atomic<bool> app_escondida{false};
    // Lite mode: set by the page's choice, never stored; prefetch, warm-ups and the radar hold back while set.
    std::atomic<bool> modo_lite{false};
    // The voice is prepared and in use (set by the voice module, cleared by hiding, lite mode, switching off).
    std::atomic<bool> voz_ligada{false};
    // The 3D photo settings, loaded at set-up by the depth module and read by the settings command.
    std::atomic<bool> tres_d_recurso{false};
    std::atomic<std::uint8_t> tres_d_forca{0};
    std::atomic<bool> tres_d_definido{false};
    std::atomic<bool> tres_d_ligado{false};
    // Head positions pushed so far while QEL_DEPURAR was present (every 30th is logged).
    std::atomic<std::uint64_t> tres_d_cabecas{0};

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

struct Aplicacao;
// The application's Processo, made on first use.
[[nodiscard]] Processo& processo(Aplicacao& app);

}  // namespace qel
