#pragma once
// Downloads stop before they fill the disk. Nothing bounded a download's bytes: hidden frames of one page wrote
// gigabytes, and a disk filled by a download leaves the system, this application's own files (the history, the
// index, the profile) and every other program without room to write. A download stops with the state "falhou" and
// kMotivoSemEspaco when the file system of its file has less than kEspacoLivreMinimo free; what arrived stays in
// the file.
//
// 1 GiB: room for what the system and this application write in the next minutes (an index merge writes its new
// segment before it drops the old ones; a history or downloads save writes a whole copy beside the file), and
// below what desktops warn about. Free space is looked at, after a progress report, at most once per
// kIntervaloEspaco for each download: at the fastest local write rates that lets a few hundred MiB past the
// margin at most, well inside it.
//
// On the main thread, where the engine's progress reports arrive.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace qel {
struct Aplicacao;
}

namespace qel::downloads {

inline constexpr std::uint64_t kEspacoLivreMinimo = 1ull << 30;
inline constexpr std::chrono::milliseconds kIntervaloEspaco{100};
inline constexpr std::string_view kMotivoSemEspaco =
    "O disco está quase cheio (menos de 1 GB livre): o download parou, e o que já tinha chegado ficou no arquivo";

// The bytes an unprivileged program may still write on the file system that holds `caminho`; none when it cannot
// tell (a download then goes on).
using LerEspacoLivre = std::function<std::optional<std::uint64_t>(const std::filesystem::path& caminho)>;
// Tests give their own disk.
void espaco_leitor_definir(Aplicacao& app, LerEspacoLivre ler);

// After a progress report of the live download `operacao`: stops it when its disk is under the margin. True when
// it stopped (its record is then final and the operation no longer followed).
bool espaco_conferir(Aplicacao& app, std::uint64_t operacao);

}  // namespace qel::downloads
