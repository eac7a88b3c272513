#include "trilha/ao_vivo.hpp"

#include <nlohmann/json.hpp>

#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"
#include "trilha/json.hpp"

namespace qel::trilha {
namespace {

// More than this many held steps (three or more) show the trail will have steps: the head may go out.
constexpr std::size_t kPassosAntesDoCabecalho = 2;

}  // namespace

EmissorAoVivo trilha_emissor_silencioso() {
    return [](AtualizacaoTrilha) {};
}

EmissorAoVivo trilha_emitir_ao_vivo(Aplicacao& app, std::uint64_t pedido) {
    return [&app, pedido](AtualizacaoTrilha atualizacao) {
        std::string texto;
        try {
            texto =
                trilha_evento_json(pedido, std::move(atualizacao)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        } catch (...) {
            // Only running out of memory gets here; the build goes on without this update, as after a failed emission.
            return;
        }
        app.plataforma.eventos().emitir(kEventoAoVivo, std::move(texto));
    };
}

EnvioAoVivo::EnvioAoVivo(const Trilha& cabecalho, EmissorAoVivo emissor) : m_cabecalho(cabecalho), m_emissor(std::move(emissor)) {
    m_cabecalho.passos.clear();
}

void EnvioAoVivo::enviar_cabecalho() {
    m_enviado = true;
    m_emissor(CabecalhoTrilha{trilha_copiar(m_cabecalho)});
}

void EnvioAoVivo::emitir_cabecalho() {
    std::lock_guard trava(m_trava);
    if (!m_enviado) enviar_cabecalho();
}

void EnvioAoVivo::emitir_passos(AtualizacaoTrilha atualizacao) {
    std::lock_guard trava(m_trava);
    if (m_enviado) {
        m_emissor(std::move(atualizacao));
        return;
    }
    auto* passos = std::get_if<PassosTrilha>(&atualizacao);
    if (passos == nullptr) return;  // a head or photos update before the head: dropped
    m_pendentes.insert(m_pendentes.end(), std::make_move_iterator(passos->passos.begin()),
                       std::make_move_iterator(passos->passos.end()));
    if (m_pendentes.size() <= kPassosAntesDoCabecalho) return;
    enviar_cabecalho();
    m_emissor(PassosTrilha{std::exchange(m_pendentes, {})});
}

EmissorAoVivo EnvioAoVivo::emissor_de_passos() {
    return [this](AtualizacaoTrilha atualizacao) { emitir_passos(std::move(atualizacao)); };
}

}  // namespace qel::trilha
