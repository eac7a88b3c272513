#pragma once
// Keeping what the user looks at resident: the application's own process, the engine's browser and GPU processes
// and the renderers that host the top frame of a webview on screen get a reservation sized from their current
// use, within a budget taken from the machine's physical memory; renderers off screen, and processes that a
// previous call reserved and this one no longer does, are released. The shell page calls this whenever the set
// of visible tabs changes, and every few seconds while it is visible.
#include "base/json.hpp"
#include "plataforma/plataforma.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qel {
struct Aplicacao;
}

namespace qel::memoria {

inline constexpr std::string_view kErroListarProcessos = "não consegui listar os processos do motor";
// How long the task waits for each main-thread answer; a late answer counts as none.
inline constexpr std::chrono::milliseconds kEsperaProcessos{2000};
inline constexpr std::chrono::milliseconds kEsperaQuadro{800};

inline constexpr std::uint64_t kOrcamentoMaxMb = 2560;
inline constexpr std::uint64_t kOrcamentoPorCento = 35;
inline constexpr std::uint64_t kTetoProprioMb = 220;
inline constexpr std::uint64_t kPisoProprioMb = 120;

// Engine process kinds in the process list.
inline constexpr std::uint32_t kTipoNavegador = 0;
inline constexpr std::uint32_t kTipoRenderizador = 1;
inline constexpr std::uint32_t kTipoGpu = 4;

struct ReservaMemoria {
    std::uint64_t reservado_mb = 0;
    std::uint64_t processos = 0;
    std::uint64_t soltos = 0;
};
void to_json(base::Json& j, const ReservaMemoria& r);

struct AlvoReserva {
    std::uint64_t teto_mb = 0;
    std::uint64_t piso_mb = 0;
    std::uint32_t pid = 0;
    std::uint8_t classe = 0;  // 1 infrastructure (GPU, browser), 2 visible renderer
};

// 35 % of the physical memory, capped at 2,560 MiB; 2,560 when the total is unknown.
[[nodiscard]] std::uint64_t orcamento_mb(std::optional<std::uint64_t> total_mb) noexcept;

using ProcessoMotor = plataforma::Sistema::ProcessoMotor;
// The targets of one call, class 1 before class 2 and the process list's order kept within a class: GPU and
// browser processes always, renderers only when one of their frames is visible.
[[nodiscard]] std::vector<AlvoReserva> alvos_reserva(const std::vector<ProcessoMotor>& processos,
                                                     const std::set<std::uint32_t>& visiveis);

// The command body. `pasta` is the data folder (for the log line), `visiveis` the labels of the webviews on
// screen. Runs on a worker; asks the main thread for what belongs to it.
[[nodiscard]] std::expected<ReservaMemoria, std::string> memoria_reservar(Aplicacao& app, const std::filesystem::path& pasta,
                                                                          const std::vector<std::string>& visiveis);

}  // namespace qel::memoria
