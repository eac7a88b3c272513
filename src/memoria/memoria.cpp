#include "memoria/memoria.hpp"

#include "plataforma/plataforma.hpp"

#include <algorithm>

namespace qel::memoria {

ProcessosReservados& processos_reservados() {
    static ProcessosReservados p;
    return p;
}

std::uint64_t memoria_reservar_processos(plataforma::Sistema& sistema, std::uint32_t pid, std::uint64_t teto, std::uint64_t piso,
                                         std::uint64_t& restante) {
    // A process whose use cannot be read counts as using nothing: it still gets the floor.
    const std::uint64_t uso = sistema.processo_uso_mb(pid).value_or(0);
    const std::uint64_t alvo = std::min(std::clamp(uso, piso, teto), restante);
    std::uint64_t reservado = 0;
    if (alvo >= kMenorReservaMb && sistema.processo_reservar(pid, alvo, alvo + kFolgaMb)) {
        restante -= alvo;
        reservado = alvo;
    }
    return reservado;
}

void memoria_soltar_processo(plataforma::Sistema& sistema, std::uint32_t pid) { sistema.processo_soltar(pid); }

void memoria_aparar(plataforma::Sistema& sistema) {
    std::optional<std::set<std::uint32_t>> conjunto;
    {
        std::lock_guard t(processos_reservados().trava);
        conjunto.swap(processos_reservados().conjunto);
    }
    // The application's own process is trimmed even before its first reservation: hiding is when its spare
    // heap is worth handing back.
    const std::uint32_t eu = sistema.processo_atual();
    bool eu_solto = false;
    if (conjunto)
        for (const auto pid : *conjunto) {
            memoria_soltar_processo(sistema, pid);
            eu_solto |= pid == eu;
        }
    if (!eu_solto) memoria_soltar_processo(sistema, eu);
}

}  // namespace qel::memoria
