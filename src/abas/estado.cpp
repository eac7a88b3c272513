/*
 * Keeps the tab module's records by label under two locks: m_trava_engatilhadas for the primed
 * list, m_trava for the other containers and the hooks. registrar must come before a tab's scroll
 * or depth calls, which ignore or refuse unknown labels. Readers hand out copies, so nothing
 * points into the maps once a lock is released.
 */
#include "abas/estado.hpp"

#include "lib/aplicacao.hpp"

#include <algorithm>

namespace qel::abas {

void EstadoAbas::registrar(const std::string& rotulo, ContextoAba c) {
    std::lock_guard t(m_trava);
    m_abas[rotulo] = c;
}

void EstadoAbas::esquecer(std::string_view rotulo) {
    std::lock_guard t(m_trava);
    if (auto it = m_abas.find(rotulo); it != m_abas.end()) m_abas.erase(it);
    if (auto it = m_tres_d.find(rotulo); it != m_tres_d.end()) m_tres_d.erase(it);
    if (auto it = m_rolagens.find(rotulo); it != m_rolagens.end()) m_rolagens.erase(it);
}

void EstadoAbas::popup_registrar(const std::string& rotulo) {
    std::lock_guard t(m_trava);
    m_popups_abertos.insert(rotulo);
}

void EstadoAbas::popup_esquecer(std::string_view rotulo) {
    std::lock_guard t(m_trava);
    if (auto it = m_popups_abertos.find(rotulo); it != m_popups_abertos.end()) m_popups_abertos.erase(it);
}

bool EstadoAbas::eh_popup(std::string_view rotulo) const {
    std::lock_guard t(m_trava);
    return m_popups_abertos.find(rotulo) != m_popups_abertos.end();
}

void EstadoAbas::rolagem_anotar(std::string_view rotulo, std::int64_t y) {
    std::lock_guard t(m_trava);
    // A report that arrives after esquecer would otherwise leave an entry for a tab that is gone.
    if (m_abas.find(rotulo) == m_abas.end()) return;
    m_rolagens.insert_or_assign(std::string(rotulo), y);
}

void EstadoAbas::rolagem_esquecer(std::string_view rotulo) {
    std::lock_guard t(m_trava);
    if (auto it = m_rolagens.find(rotulo); it != m_rolagens.end()) m_rolagens.erase(it);
}

std::optional<std::int64_t> EstadoAbas::rolagem(std::string_view rotulo) const {
    std::lock_guard t(m_trava);
    auto it = m_rolagens.find(rotulo);
    if (it == m_rolagens.end()) return std::nullopt;
    return it->second;
}

std::optional<ContextoAba> EstadoAbas::contexto(std::string_view rotulo) const {
    std::lock_guard t(m_trava);
    auto it = m_abas.find(rotulo);
    if (it == m_abas.end()) return std::nullopt;
    return it->second;
}

void EstadoAbas::engatilhadas_marcar(std::string_view rotulo, bool engatilhada) {
    std::lock_guard t(m_trava_engatilhadas);
    // Removing first keeps the label at most once, even when it is marked twice.
    std::erase(m_engatilhadas, rotulo);
    if (engatilhada) m_engatilhadas.emplace_back(rotulo);
}

bool EstadoAbas::eh_engatilhada(std::string_view rotulo) const {
    std::lock_guard t(m_trava_engatilhadas);
    return std::find(m_engatilhadas.begin(), m_engatilhadas.end(), rotulo) != m_engatilhadas.end();
}

bool EstadoAbas::tres_d_reservar(std::string_view rotulo) {
    std::lock_guard t(m_trava);
    if (m_abas.find(rotulo) == m_abas.end()) return false;
    auto it = m_tres_d.find(rotulo);
    if (it == m_tres_d.end()) it = m_tres_d.emplace(std::string(rotulo), 0).first;
    // With kTresDPorAba at 2 the count goes 0, 1, 2 and a third request is refused until
    // tres_d_liberar lowers it.
    if (it->second >= kTresDPorAba) return false;
    ++it->second;
    return true;
}

void EstadoAbas::tres_d_liberar(std::string_view rotulo) {
    std::lock_guard t(m_trava);
    auto it = m_tres_d.find(rotulo);
    // A release may come after esquecer dropped the count; it is then ignored, and the count never
    // goes below zero.
    if (it != m_tres_d.end() && it->second > 0) --it->second;
}

void EstadoAbas::ganchos_alterar(const std::function<void(Ganchos&)>& fn) {
    std::lock_guard t(m_trava);
    // Runs with m_trava held: fn must not call ganchos() or another method that takes this
    // non-recursive lock.
    fn(m_ganchos);
}

Ganchos EstadoAbas::ganchos() const {
    std::lock_guard t(m_trava);
    // A copy, so callers run the hooks unlocked and a hook may use this state again.
    return m_ganchos;
}

EstadoAbas& estado(Aplicacao& app) {
    // The reference relies on app.estados keeping the object alive after e is gone.
    if (auto e = app.estados.obter<EstadoAbas>()) return *e;
    // Two first uses at once: registering keeps the first, and both then read that one.
    app.estados.registrar(std::make_shared<EstadoAbas>());
    return *app.estados.obter<EstadoAbas>();
}

}  // namespace qel::abas
