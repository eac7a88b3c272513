#pragma once
// Background mode and autostart. Background mode is on unless the marker file `segundo-plano-desligado` exists
// in the data folder; autostart follows it, but only the installed copy of the program ever writes or removes
// the autostart entry, so a copy run from a download folder leaves the session alone.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plataforma {
class Sistema;
}

namespace qel {

inline constexpr std::string_view kMarcadorSegundoPlanoDesligado = "segundo-plano-desligado";

[[nodiscard]] bool segundo_plano_ligado(const std::filesystem::path& pasta_dados);
// The first hide of a profile (closing the window while background mode is on) says first, in the window, that Qel
// keeps running and where to quit it: a person who closed it would not know it still runs. True while the marker
// `segundo-plano-avisado` is not in the data folder yet; `segundo_plano_avisado` writes it (once said, the next
// closes hide at once). A marker that cannot be read counts as written: the notice is never repeated on a disk error.
inline constexpr std::string_view kMarcadorSegundoPlanoAvisado = "segundo-plano-avisado";
[[nodiscard]] bool segundo_plano_falta_avisar(const std::filesystem::path& pasta_dados);
[[nodiscard]] std::expected<void, std::string> segundo_plano_avisado(const std::filesystem::path& pasta_dados);
// Off writes the marker (its write failure is an error, as the system's text); on removes it (a missing file is
// fine, any other failure is an error). Either way autostart is applied again; an entry that could not be written
// or removed fails the switch too, and the marker is put back as it was, so the answer tells what changed: on an
// error the mode is still the old one. (Should putting it back fail as well, the new mode stands, the answer is
// success and the autostart failure is logged.)
[[nodiscard]] std::expected<void, std::string> segundo_plano_definir(plataforma::Sistema& sistema,
                                                                     const std::filesystem::path& pasta_dados, bool ligado);
// Writes or removes the autostart entry to match the mode (installed copy only); fails when the system refused.
[[nodiscard]] std::expected<void, std::string> segundo_plano_aplicar(plataforma::Sistema& sistema,
                                                                     const std::filesystem::path& pasta_dados);

// The folder a per-user install puts the program in: $LOCALAPPDATA/Qel when that is set, else ~/.local/lib/Qel.
[[nodiscard]] std::optional<std::filesystem::path> pasta_instalacao();
// The program folder of the system package (/usr/lib/qel; the build's QEL_PASTA_PROGRAMA, which the packaging
// script reads from the same build).
[[nodiscard]] std::string_view pasta_programa_sistema() noexcept;
// Every folder whose copy counts as the installed program: the system package's folder, then the per-user one.
[[nodiscard]] std::vector<std::filesystem::path> pastas_instalacao();
// A plain text prefix after full lower-casing: a sibling folder whose name starts with "Qel" counts too.
[[nodiscard]] bool eh_copia_instalada(std::string_view executavel, std::string_view pasta);
// The launcher's command line that starts the program hidden: the path quoted for an XDG Exec key, then
// "--segundo-plano".
[[nodiscard]] std::string linha_autoinicio(std::string_view executavel);

}  // namespace qel
