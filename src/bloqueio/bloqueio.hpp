#pragma once
// The block list in the application: its state, set-up, the tab hook, the background refresh and the commands.
#include "bloqueio/lista.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace base {
class Enderecos;
}

namespace qel {
struct Aplicacao;
namespace despacho {
class Tabela;
}
}  // namespace qel

namespace qel::bloqueio {

inline constexpr std::chrono::seconds kIdadeMaxima{604800};  // a stored list this old is fetched again
inline constexpr std::chrono::seconds kEsperaDownload{60};   // after the initial build
inline constexpr std::chrono::seconds kTempoDownload{60};

// The state of this application, made on first use; its replacements are published to the site tabs' filters.
[[nodiscard]] EstadoBloqueio& estado(Aplicacao& app);

// Set-up: remembers the data folder, reads the off marker, starts the background task.
void bloqueio_carregar(Aplicacao& app, const std::filesystem::path& pasta);
// Filters a new site tab (unless QEL_SEM_BLOQUEIO is set).
void bloqueio_instalar(Aplicacao& app, const std::string& rotulo, const std::string& url);

// The background task: builds the set, then refreshes the stored list when it is missing, from the future, or
// at least kIdadeMaxima old. Runs its waits on the clock and its work on the blocking pool.
void bloqueio_baixar_lista(Aplicacao& app, std::filesystem::path arquivo, std::filesystem::path pasta);
// Whether a stored list of that modification time needs fetching again, now being `agora`.
[[nodiscard]] bool bloqueio_precisa_baixar(std::optional<std::filesystem::file_time_type> modificado,
                                           std::filesystem::file_time_type agora);
// One fetch (steps after the wait) from the list service of `enderecos`: false when nothing was written or installed.
bool bloqueio_baixar_agora(EstadoBloqueio& estado, const base::Enderecos& enderecos, const std::filesystem::path& arquivo,
                           const std::filesystem::path& pasta);

// bloqueio_definir's body.
[[nodiscard]] std::expected<void, std::string> bloqueio_definir(EstadoBloqueio& estado, bool ligado);

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::bloqueio
