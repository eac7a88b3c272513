#pragma once
// How a trail build reports its progress: a live emitter takes one update at a time. `trilha_montar` discards
// them; `trilha_ao_vivo` pushes each as the event `trilha-ao-vivo`. For a person trail the builder puts an
// EnvioAoVivo in front of the emitter, so the page gets the head only once the trail is sure to have steps and
// the concurrently running arms of the build send their steps in one order.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "trilha/registros.hpp"

namespace qel {
struct Aplicacao;
}

namespace qel::trilha {

using EmissorAoVivo = std::function<void(AtualizacaoTrilha)>;

inline constexpr const char* kEventoAoVivo = "trilha-ao-vivo";

// Discards every update.
[[nodiscard]] EmissorAoVivo trilha_emissor_silencioso();
// Emits each update's payload (trilha_evento_json) as `trilha-ao-vivo` to every page; a failed emission is ignored.
// The application must outlive the emitter (it lives as long as the command that made it).
[[nodiscard]] EmissorAoVivo trilha_emitir_ao_vivo(Aplicacao& app, std::uint64_t pedido);

// The buffered sender of one person-trail build. Updates reach the emitter while the lock is held, so the updates
// of one build leave in one order. Steps still held when the build ends are never sent.
class EnvioAoVivo {
public:
    // The head is copied with its steps emptied.
    EnvioAoVivo(const Trilha& cabecalho, EmissorAoVivo emissor);
    EnvioAoVivo(const EnvioAoVivo&) = delete;
    EnvioAoVivo& operator=(const EnvioAoVivo&) = delete;

    // Sends the head now, unless it has gone out already; held steps stay held.
    void emitir_cabecalho();
    // Once the head is out, every update passes unchanged. Before: steps are held until three are known, then the
    // head and all held steps go out as one update; a head or photos update is dropped.
    void emitir_passos(AtualizacaoTrilha atualizacao);

    // A live emitter that feeds this sender (the live step sink handed to the arms of the build).
    [[nodiscard]] EmissorAoVivo emissor_de_passos();

private:
    void enviar_cabecalho();  // requires m_trava held

    std::mutex m_trava;
    Trilha m_cabecalho;
    EmissorAoVivo m_emissor;
    bool m_enviado = false;
    std::vector<Passo> m_pendentes;
};

// The functions the builder calls, by their names in the rest of the subsystem.
inline void trilha_emitir_cabecalho(EnvioAoVivo& envio) { envio.emitir_cabecalho(); }
inline void trilha_emitir_passos(EnvioAoVivo& envio, AtualizacaoTrilha atualizacao) {
    envio.emitir_passos(std::move(atualizacao));
}

}  // namespace qel::trilha
