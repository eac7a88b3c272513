#pragma once
// Downloads stop before they fill the disk. Nothing bounded a download's bytes: hidden frames of one page wrote
// gigabytes, and a disk filled by a download leaves the system, this application's own files (the history, the
// index, the profile) and every other program without room to write. A download stops with the state "falhou"
// and a reason that says how much room it needed (espaco_motivo) when:
//   - its size is known: what is still to come of it, plus kMargemEspaco, is more than its disk has free;
//   - its size is unknown: its disk has less than kMargemEspaco free.
// What arrived stays in the file.
//
// The margin is the room the system and this application need for their next writes (a history or downloads save
// writes a whole copy beside its file, at most some 16 MiB), not a share of the disk: a small file still downloads
// onto a nearly full disk that holds it. A known size is judged on what is left of it, so the rule stands still as
// the file grows (each byte written is one less free and one less to come) and moves only when something else
// fills the disk. Free space is looked at, after a progress report, at most once per kIntervaloEspaco for each
// download: at the fastest local write rates that lets a few MiB past the margin at most.
//
// On the main thread, where the engine's progress reports arrive.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qel {
struct Aplicacao;
}

namespace qel::downloads {

inline constexpr std::uint64_t kMargemEspaco = 32ull << 20;
inline constexpr std::chrono::milliseconds kIntervaloEspaco{100};

// The bytes the download must find free to go on: what is left of it (`total` - `recebidos`, when `total` is known)
// plus the margin.
[[nodiscard]] std::uint64_t espaco_necessario(std::int64_t recebidos, std::int64_t total) noexcept;
// The reason a download stopped for room: how much it needed and how much there was, in megabytes as the panel
// shows sizes ("… precisa de 41,0 MB livres no disco e só há 12,5 MB …").
[[nodiscard]] std::string espaco_motivo(std::uint64_t necessario, std::uint64_t livre);

// The bytes an unprivileged program may still write on the file system that holds `caminho`; none when it cannot
// tell (a download then goes on).
using LerEspacoLivre = std::function<std::optional<std::uint64_t>(const std::filesystem::path& caminho)>;
// Tests give their own disk.
void espaco_leitor_definir(Aplicacao& app, LerEspacoLivre ler);

// After a progress report of the live download `operacao`: stops it when its disk has less free than it needs
// (espaco_necessario). True when it stopped (its record is then final and the operation no longer followed).
bool espaco_conferir(Aplicacao& app, std::uint64_t operacao);

}  // namespace qel::downloads
