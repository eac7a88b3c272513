#pragma once
// The live downloads the engine is running, as the main thread follows them: which record each operation
// feeds, and each one's progress sample. Touched only on the main thread, where the engine reports, so it has
// no lock.
#include "downloads/download.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string_view>

namespace qel {
struct Aplicacao;
}

namespace qel::downloads {

class Operacoes {
public:
    using Instante = std::chrono::steady_clock::time_point;

    // A new live download: its first progress report is sent at once.
    void comecar(std::uint64_t operacao, std::uint64_t id, Instante agora);
    struct Amostra {
        std::uint64_t id = 0;
        // Bytes per second over about the last second (kJanelaVelocidade; since the start while the download is
        // younger), measured when at least kPassoVelocidade has passed since the last measure; none before that
        // (the report only moves the byte count).
        std::optional<double> velocidade;
        bool evento_devido = false;
    };
    // One progress report: a new measure of the speed when one is due, and whether an event is due; none for an
    // operation not followed.
    [[nodiscard]] std::optional<Amostra> amostrar(std::uint64_t operacao, std::int64_t recebidos, Instante agora);
    [[nodiscard]] std::optional<std::uint64_t> id_de(std::uint64_t operacao) const;
    [[nodiscard]] std::optional<std::uint64_t> operacao_de(std::uint64_t id) const;
    // The download ended: its operation is no longer followed.
    void terminar(std::uint64_t id);
    [[nodiscard]] std::size_t quantas() const { return m_por_id.size(); }

private:
    // The byte count at one moment.
    struct Marca {
        Instante quando{};
        std::int64_t bytes = 0;
    };
    struct Viva {
        std::uint64_t id = 0;
        // One mark per measure, kPassoVelocidade apart at least: the oldest kept is the newest one at least
        // kJanelaVelocidade old (the start while there is none), where the window of the next measure begins.
        // At most a second's worth of marks, about five.
        std::deque<Marca> marcas;
        Instante ultimo_evento{};
    };
    std::map<std::uint64_t, Viva> m_por_operacao;
    std::map<std::uint64_t, std::uint64_t> m_por_id;  // operacoes_ativas: id -> operation
};

// The application's table (made on first use).
[[nodiscard]] Operacoes& operacoes(Aplicacao& app);

// Emits `evento` with the record, its `existe` computed.
void download_emitir(Aplicacao& app, std::string_view evento, Download d);

}  // namespace qel::downloads
