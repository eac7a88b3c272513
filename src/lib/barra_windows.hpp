#pragma once
// The taskbar switch: while the application is in front the taskbar is set to auto-hide, and its former state
// is kept in `barra-windows.txt` in the data folder so a run that ends without restoring it is repaired at the
// next start. The taskbar calls go through the platform (a system without such a taskbar answers no state, and
// nothing is switched).
#include "lib/perfil_arquivos.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace plataforma {
class Sistema;
}

namespace qel {

inline constexpr std::string_view kArquivoBarra = perfil::kBarraWindows.caminho;
inline constexpr std::uint32_t kBarraAutoEsconder = 1;

// An unsigned 32-bit decimal after trimming white space: an optional "+", then digits only.
[[nodiscard]] std::optional<std::uint32_t> barra_ler_numero(std::string_view texto);

// Start-up, before the watcher exists: applies a state left by an earlier run and consumes the file (an
// unreadable one is set aside as barra-windows.txt.ilegivel instead).
void barra_windows_ler(plataforma::Sistema& sistema, const std::filesystem::path& pasta);
// What the switch remembers: whether it changed the taskbar, and the state it found. A managed state of the
// application (the watcher gets it from Estados), so each application starts with nothing switched.
struct BarraWindows {
    std::mutex trava;
    bool alterada = false;
    std::uint32_t estado_original = 0;
};
void barra_windows_observar(BarraWindows& barra, plataforma::Sistema& sistema, const std::filesystem::path& pasta);
void barra_windows_restaurar(BarraWindows& barra, plataforma::Sistema& sistema, const std::filesystem::path& pasta);

// Whether a shortcut pinned to the taskbar points at the executable (the `.lnk` files of `pasta_fixados`, read
// as UTF-8 and as UTF-16LE, compared lower-cased).
[[nodiscard]] bool esta_fixada_na_barra(std::string_view executavel, const std::filesystem::path& pasta_fixados);
// The command's answer: the executable's shortcuts among those pinned in the folder that `APPDATA` names; false
// when the executable's path or that variable is missing (always, on a system without such a taskbar).
[[nodiscard]] bool barra_fixada(plataforma::Sistema& sistema);

}  // namespace qel
