#include "memoria/reservar.hpp"

#include "lib/janela_principal.hpp"
#include "lib/principal_esperar.hpp"
#include "memoria/memoria.hpp"
#include "memoria/travadas.hpp"
#include "plataforma/plataforma.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <limits>

namespace qel::memoria {

void to_json(base::Json& j, const ReservaMemoria& r) {
    j = base::Json::object();
    j["reservado_mb"] = r.reservado_mb;
    j["processos"] = r.processos;
    j["soltos"] = r.soltos;
}

std::uint64_t orcamento_mb(std::optional<std::uint64_t> total_mb) noexcept {
    if (!total_mb) return kOrcamentoMaxMb;
    // Divided before multiplying where the product could overflow: the cap is reached long before.
    const std::uint64_t parte = *total_mb > std::numeric_limits<std::uint64_t>::max() / kOrcamentoPorCento
                                    ? *total_mb / 100 * kOrcamentoPorCento
                                    : *total_mb * kOrcamentoPorCento / 100;
    return std::min(parte, kOrcamentoMaxMb);
}

std::vector<AlvoReserva> alvos_reserva(const std::vector<ProcessoMotor>& processos, const std::set<std::uint32_t>& visiveis) {
    std::vector<AlvoReserva> alvos;
    for (const auto& p : processos) {
        if (p.tipo == kTipoGpu) {
            alvos.push_back({450, 96, p.pid, 1});
        } else if (p.tipo == kTipoNavegador) {
            alvos.push_back({160, 48, p.pid, 1});
        } else if (p.tipo == kTipoRenderizador &&
                   std::any_of(p.quadros.begin(), p.quadros.end(), [&](std::uint32_t q) { return visiveis.contains(q); })) {
            alvos.push_back({700, 64, p.pid, 2});
        }
    }
    // The infrastructure gets the budget first.
    std::stable_sort(alvos.begin(), alvos.end(), [](const AlvoReserva& a, const AlvoReserva& b) { return a.classe < b.classe; });
    return alvos;
}

namespace {

std::expected<ReservaMemoria, std::string> reservar(Aplicacao& app, const std::vector<std::string>& visiveis) {
    auto& plat = app.plataforma;
    auto& sistema = plat.sistema();
    // The engine's processes are listed only while the shell's own webview exists: without it no page is on
    // screen and nothing may be touched.
    const auto tem_principal =
        no_principal_ate(app, kEsperaProcessos, [&plat] { return plat.webviews().existe(kJanelaPrincipal); });
    if (!tem_principal.value_or(false)) return std::unexpected(std::string(kErroListarProcessos));
    // Where the system keeps nothing resident, nothing is asked of the engine's processes: no list of them (a read
    // of every thread's children on Linux, every 5 s while the page is visible), no frames from the main thread.
    // The call still answers and leaves its line, with the application's own process as its one process.
    const bool reserva = sistema.reserva_possivel();
    const auto processos = reserva ? sistema.processos_motor() : std::vector<ProcessoMotor>{};

    // One question at a time, each with its own limit: a label without a webview or an answer of 0 adds nothing.
    std::set<std::uint32_t> quadros;
    auto olhar = [&](const std::string& rotulo) {
        const auto q = no_principal_ate(app, kEsperaQuadro, [&plat, rotulo] { return plat.webviews().quadro_principal(rotulo); });
        if (q && *q != 0) quadros.insert(*q);
    };
    if (reserva) {
        olhar(std::string(kJanelaPrincipal));
        for (const auto& rotulo : visiveis) olhar(rotulo);
    }

    std::uint64_t restante = orcamento_mb(sistema.memoria_total_mb());
    ReservaMemoria r;
    std::set<std::uint32_t> novos;
    const std::uint32_t eu = sistema.processo_atual();
    if (reserva) r.reservado_mb += memoria_reservar_processos(sistema, eu, kTetoProprioMb, kPisoProprioMb, restante);
    novos.insert(eu);
    for (const auto& alvo : alvos_reserva(processos, quadros)) {
        r.reservado_mb += memoria_reservar_processos(sistema, alvo.pid, alvo.teto_mb, alvo.piso_mb, restante);
        novos.insert(alvo.pid);
    }

    auto& reservados = processos_reservados();
    {
        // Held across the releases, so a trim to the background never sees half of one call's set.
        std::lock_guard t(reservados.trava);
        const std::set<std::uint32_t> anteriores = reservados.conjunto.value_or(std::set<std::uint32_t>{});
        for (const auto pid : anteriores) {
            if (novos.contains(pid)) continue;
            memoria_soltar_processo(sistema, pid);
            ++r.soltos;
        }
        // Renderers that only host hidden tabs give their memory back at every call, uncounted.
        for (const auto& p : processos)
            if (p.tipo == kTipoRenderizador && !novos.contains(p.pid) && !anteriores.contains(p.pid))
                memoria_soltar_processo(sistema, p.pid);
        r.processos = novos.size();
        reservados.conjunto = std::move(novos);
    }
    return r;
}

}  // namespace

std::expected<ReservaMemoria, std::string> memoria_reservar(Aplicacao& app, const std::filesystem::path& pasta,
                                                            const std::vector<std::string>& visiveis) {
    // Linux has no privilege to enable before a raised working set, so there is no once-guarded first step.
    auto r = reservar(app, visiveis);
    auto& sistema = app.plataforma.sistema();
    const std::string linha = r ? fmt::format("reserva\t{} MB em {} processos (soltos {})\t\t{}", r->reservado_mb, r->processos,
                                              r->soltos, campo_ram_livre(sistema.memoria_livre_mb()))
                                : "reserva\tERRO " + r.error();
    travadas_anotar(pasta, app.relogio.agora_unix_ms(), linha);
    return r;
}

}  // namespace qel::memoria
