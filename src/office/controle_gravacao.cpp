/*
 * Settles the race between cancelling a save and its rename: under one mutex the outcome leaves
 * em_curso once and then stays.
 */
#include "office/controle_gravacao.hpp"

namespace qel::office {

ControleGravacao::Situacao ControleGravacao::cancelar() {
    std::scoped_lock l(m_trava);
    if (m_situacao.desfecho == Desfecho::em_curso) m_situacao.desfecho = Desfecho::cancelado;
    return m_situacao;
}

ControleGravacao::Situacao ControleGravacao::situacao() const {
    std::scoped_lock l(m_trava);
    return m_situacao;
}

std::expected<void, std::string> ControleGravacao::trocar_se_em_curso(
    const std::function<std::expected<void, std::string>()>& trocar, std::optional<std::string> original) {
    // Held while trocar runs, so a cancel arriving meanwhile waits and then sees salvo or falhou;
    // trocar must not call this object, as the mutex isn't recursive.
    std::scoped_lock l(m_trava);
    if (m_situacao.desfecho != Desfecho::em_curso) return std::unexpected(std::string(kSalvamentoCancelado));
    auto r = trocar();
    if (r) {
        m_situacao.desfecho = Desfecho::salvo;
        m_situacao.original = std::move(original);
    } else {
        m_situacao.desfecho = Desfecho::falhou;
    }
    return r;
}

void ControleGravacao::encerrar_sem_trocar() {
    std::scoped_lock l(m_trava);
    // Keeps an outcome already reached, such as cancelado.
    if (m_situacao.desfecho != Desfecho::em_curso) return;
    m_situacao.desfecho = Desfecho::falhou;
}

}  // namespace qel::office
