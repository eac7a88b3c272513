#pragma once
// Command bodies that the command layer holds itself, between reading the arguments and answering: the local
// index's size cap, the news lookup, starting the language-model download, the on-demand release of the models,
// switching the voice off and the 3D-photo settings. What they call belongs to the local index, the news radar
// and the model modules; each such call is a parameter here, so the layer's own work (arithmetic, order, flags,
// answers) is fixed whoever provides the call.
//
// Each is registered in registrar_comandos_camada together with the state it names.
#include "base/json.hpp"
#include "profundidade/ajustes.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace base {
class Runtime;
}
namespace qel {
struct Processo;
}
namespace qel::despacho {
class Tabela;
}

namespace qel::camada {

// The crawler's estimate of one indexed page, to turn free bytes under the cap into pages.
inline constexpr std::uint64_t kBytesPorPagina = 450;
inline constexpr std::size_t kLimiteNoticias = 6;
inline constexpr std::string_view kLinhaVozDesligada = "desligada (memória liberada)";

// The largest cap in MiB whose byte count fits in 64 bits; a larger one is refused with kErroTetoGrande.
inline constexpr std::uint64_t kMaxTetoMb = UINT64_MAX >> 20;
inline constexpr std::string_view kErroTetoGrande = "tetoMb grande demais: o teto vai até 17592186044415 MB";

// The size cap is an atomic of the index's state, read and written without the index's lock.
[[nodiscard]] std::uint64_t teto_mb(const std::atomic<std::uint64_t>& teto_bytes) noexcept;
// `mb` × 1 MiB in unsigned 64-bit arithmetic; nothing is checked against the index's current size.
void definir_teto_mb(std::atomic<std::uint64_t>& teto_bytes, std::uint64_t mb) noexcept;
// Pages that still fit under the cap: (cap − size) ÷ 450 while the cap is above the size, else 0.
[[nodiscard]] std::uint64_t rotas_restantes(std::uint64_t teto_bytes, std::uint64_t tamanho_bytes) noexcept;

// The news radar's search with the command's limit, its order kept, at most six items.
template <typename Buscar>
auto fonte_noticias(Buscar&& buscar, const std::string& termo) {
    auto lista = buscar(termo, kLimiteNoticias);
    if (lista.size() > kLimiteNoticias) lista.resize(kLimiteNoticias);
    return lista;
}

// Prepares the model for download, then starts the download on the runtime and returns at once; no handle to the
// task is kept (its progress goes out as events).
void motor_baixar(base::Runtime& runtime, const std::function<void()>& preparar, std::function<void()> tarefa);

// Moves the language model's last use into the past always, and the classifier's only while the voice is off:
// voice commands are matched with the classifier. The idle watchdogs then do the release.
void sob_demanda_soltar(const Processo& processo, const std::function<void()>& motor_sob_demanda,
                        const std::function<void()>& classificador_sob_demanda);

// Frees the speech model, clears the voice flag, then writes the voice log line; the same with no model loaded.
void voz_desligar(Processo& processo, const std::function<void()>& voz_soltar,
                  const std::function<void(std::string_view)>& voz_log);

// The 3D settings record is the depth module's (profundidade/ajustes.hpp).
using profundidade::AjustesTresD;
using profundidade::tres_d_ajustes;

// Saves the settings; on an error the pages are not told and the error is the answer, else they are pushed.
[[nodiscard]] std::expected<void, std::string> tres_d_definir(const std::function<std::expected<void, std::string>()>& salvar,
                                                              const std::function<void()>& enviar);

void registrar_comandos_camada(despacho::Tabela& tabela);

}  // namespace qel::camada
