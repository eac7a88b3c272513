#pragma once
// Process memory primitives: reserving physical memory for one process (a hard minimum sized from its current
// use), releasing one process, the set of processes that hold a reservation and its trim when the application
// goes to the background.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

namespace plataforma {
class Sistema;
}

namespace qel::memoria {

inline constexpr std::uint64_t kMenorReservaMb = 16;
inline constexpr std::uint64_t kFolgaMb = 512;

// Reserves for one process: its use clamped to piso..teto, then to the remaining budget; 16 MiB or more is
// asked for. Answers the MiB reserved (0 when nothing was) and lowers `restante` by it. Needs piso <= teto.
std::uint64_t memoria_reservar_processos(plataforma::Sistema& sistema, std::uint32_t pid, std::uint64_t teto, std::uint64_t piso,
                                         std::uint64_t& restante);
void memoria_soltar_processo(plataforma::Sistema& sistema, std::uint32_t pid);
// Releases every reserved process and leaves the set absent.
void memoria_aparar(plataforma::Sistema& sistema);

// The reserved set, guarded by its own lock; absent before the first reservation and after each trim.
struct ProcessosReservados {
    std::mutex trava;
    std::optional<std::set<std::uint32_t>> conjunto;
};
ProcessosReservados& processos_reservados();

}  // namespace qel::memoria
