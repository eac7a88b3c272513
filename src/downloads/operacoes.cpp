/*
 * Keeps two maps in step, operation to live state and record id to operation, so a report can be
 * traced to its record and a record to its operation. `comecar` fills both, `amostrar` turns byte
 * counts into speed and event timing, and `terminar` empties both.
 */
#include "downloads/operacoes.hpp"

#include "downloads/downloads.hpp"
#include "lib/aplicacao.hpp"

namespace qel::downloads {

void Operacoes::comecar(std::uint64_t operacao, std::uint64_t id, Instante agora) {
    // An older operation under the same id is let go of.
    if (auto it = m_por_id.find(id); it != m_por_id.end()) m_por_operacao.erase(it->second);
    m_por_id[id] = operacao;
    // The last event is dated one interval back, so the first `amostrar` already finds an event
    // due.
    m_por_operacao[operacao] = Viva{id, {Marca{agora, 0}}, agora - kIntervaloProgresso};
}

std::optional<Operacoes::Amostra> Operacoes::amostrar(std::uint64_t operacao, std::int64_t recebidos, Instante agora) {
    auto it = m_por_operacao.find(operacao);
    if (it == m_por_operacao.end()) return std::nullopt;
    Viva& v = it->second;
    Amostra a;
    a.id = v.id;
    if (agora - v.marcas.back().quando >= kPassoVelocidade) {
        // The new mark goes in before old ones are dropped. At least two stay, so the front is an
        // earlier mark and `t` is at least kPassoVelocidade, never zero.
        v.marcas.push_back(Marca{agora, recebidos});
        while (v.marcas.size() > 2 && agora - v.marcas[1].quando >= kJanelaVelocidade) v.marcas.pop_front();
        const Marca& de = v.marcas.front();
        const double t = std::chrono::duration<double>(agora - de.quando).count();
        const std::int64_t diferenca = recebidos - de.bytes;
        // A count that stood still or went back gives 0, not a negative speed.
        a.velocidade = diferenca >= 1 ? static_cast<double>(diferenca) / t : 0;
    }
    if (agora - v.ultimo_evento >= kIntervaloProgresso) {
        a.evento_devido = true;
        v.ultimo_evento = agora;
    }
    return a;
}

std::optional<std::uint64_t> Operacoes::id_de(std::uint64_t operacao) const {
    auto it = m_por_operacao.find(operacao);
    if (it == m_por_operacao.end()) return std::nullopt;
    return it->second.id;
}

std::optional<std::uint64_t> Operacoes::operacao_de(std::uint64_t id) const {
    auto it = m_por_id.find(id);
    if (it == m_por_id.end()) return std::nullopt;
    return it->second;
}

void Operacoes::terminar(std::uint64_t id) {
    auto it = m_por_id.find(id);
    if (it == m_por_id.end()) return;
    // The operation is erased first, since its key is read through `it`.
    m_por_operacao.erase(it->second);
    m_por_id.erase(it);
}

Operacoes& operacoes(Aplicacao& app) { return *app.estados.obter_ou_criar<Operacoes>(); }

}  // namespace qel::downloads
