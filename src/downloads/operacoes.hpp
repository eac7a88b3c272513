#pragma once
// The live downloads the engine is running, as the main thread follows them: which record each operation
// feeds, and each one's progress sample. Touched only on the main thread, where the engine reports, so it has
// no lock.
#include "downloads/download.hpp"

#include <chrono>
#include <cstdint>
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
        // Bytes per second since the last measure, once at least kJanelaVelocidade has passed since it; none
        // before that (the report only moves the byte count).
        std::optional<double> instantanea;
        bool evento_devido = false;
    };
    // One progress report: the speed over the window it closes, if it closes one, and whether an event is due;
    // none for an operation not followed.
    [[nodiscard]] std::optional<Amostra> amostrar(std::uint64_t operacao, std::int64_t recebidos, Instante agora);
    [[nodiscard]] std::optional<std::uint64_t> id_de(std::uint64_t operacao) const;
    [[nodiscard]] std::optional<std::uint64_t> operacao_de(std::uint64_t id) const;
    // The download ended: its operation is no longer followed.
    void terminar(std::uint64_t id);
    [[nodiscard]] std::size_t quantas() const { return m_por_id.size(); }

private:
    struct Viva {
        std::uint64_t id = 0;
        Instante anterior{};            // the start of the measuring window: the last measure (or the start)
        std::int64_t bytes_anterior = 0;  // the bytes received then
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
