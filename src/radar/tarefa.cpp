/*
 * Runs the radar's repeating cycle in the background. A timer hands the work to the blocking pool,
 * where a cycle refreshes the sitemap addresses from robots.txt, reads the sitemaps that are due,
 * prunes and saves the store, and then sets the next timer. In each phase the due sites are copied
 * under a lock, the network is used with no lock held, and the results are merged one by one on
 * the cycle's own thread.
 */
#include "radar/tarefa.hpp"

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/enderecos_app.hpp"
#include "lib/processo.hpp"
#include "radar/leitura.hpp"
#include "radar/radar.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace qel::radar {

namespace {

std::int64_t agora_s(const base::Relogio& r) { return std::max<std::int64_t>(0, r.agora_unix_ms() / 1000); }

// Runs one job per item on the blocking pool and hands each result to `tratar` on the calling thread as it
// arrives; returns when every job of the batch has ended. A job that throws ends without a result.
template <typename Item, typename Res, typename Job, typename Tratar>
void em_lote(base::Runtime& runtime, const std::vector<Item>& itens, Job job, Tratar tratar) {
    // Shared by the jobs and the caller, so it stays alive for a job still leaving its last lines
    // after the caller has taken its result.
    struct Fila {
        std::mutex trava;
        std::condition_variable mudou;
        std::deque<std::optional<Res>> prontos;
    };
    auto fila = std::make_shared<Fila>();
    for (const auto& item : itens) {
        runtime.bloqueante([fila, item, job] {
            std::optional<Res> r;
            try {
                r = job(item);
            } catch (...) {
            }
            // Reached after a throw as well: an empty entry is queued then, because the caller
            // counts one entry per item and would otherwise wait forever.
            std::lock_guard t(fila->trava);
            fila->prontos.push_back(std::move(r));
            fila->mudou.notify_one();
        });
    }
    for (std::size_t vistos = 0; vistos < itens.size(); ++vistos) {
        std::optional<Res> r;
        {
            // The lock is released before `tratar` runs, so other jobs can deliver their results
            // while one is being handled.
            std::unique_lock t(fila->trava);
            fila->mudou.wait(t, [&] { return !fila->prontos.empty(); });
            r = std::move(fila->prontos.front());
            fila->prontos.pop_front();
        }
        if (r) tratar(std::move(*r));
    }
}

// Splits a list into consecutive groups of `n`, the last one perhaps shorter: 5 items by 2 give 2,
// 2 and 1. `n` must be above 0, or the loop would not advance.
template <typename T>
std::vector<std::vector<T>> lotes(const std::vector<T>& v, std::size_t n) {
    std::vector<std::vector<T>> r;
    for (std::size_t i = 0; i < v.size(); i += n)
        r.emplace_back(v.begin() + static_cast<std::ptrdiff_t>(i),
                       v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), i + n)));
    return r;
}

void fase_robots(Radar& radar, const AmbienteRadar& amb, ResumoCiclo& resumo) {
    const std::int64_t corte = agora_s(amb.relogio) - kIntervaloRobots;
    std::vector<std::string> devidos;
    {
        std::lock_guard t(radar.trava_fontes);
        for (const auto& d : amb.candidatos) {
            auto it = radar.fontes.find(d);
            // A site not seen before is due at once. Candidates are taken in list order, so when
            // more are due than the cap allows, the earlier ones go first and the rest wait for a
            // later cycle.
            if (it == radar.fontes.end() || it->second.robots_em < corte) devidos.push_back(d);
            if (devidos.size() == kMaxRobotsPorCiclo) break;
        }
    }
    resumo.robots_lidos = devidos;
    const ClienteRadar cliente{amb.agente_usuario, kTempoRobots, std::make_shared<base::ConexoesHttp>()};
    using Res = std::pair<std::string, std::string>;
    // One batch ends before the next begins, which bounds how many requests this phase has in
    // flight.
    for (const auto& lote : lotes(devidos, kLoteRobots)) {
        em_lote<std::string, Res>(
            amb.runtime, lote,
            [cliente](const std::string& d) {
                return Res{d, radar_ler_robots(cliente, d)};
            },
            [&](Res r) {
                // The handler runs on the calling thread, so `resumo` needs no lock;
                // `radar.fontes` does, since it is shared.
                resumo.bytes += r.second.size();
                auto mapas = radar_mapas_do_robots(r.second);
                std::lock_guard t(radar.trava_fontes);
                Fonte& f = radar.fontes[r.first];  // a new source starts empty
                // Stamped even when the text came back empty, so a site that cannot be read also
                // waits out the interval. The validators and `lido_em` are left as they were.
                f.robots_em = agora_s(amb.relogio);
                f.mapas = std::move(mapas);
            });
    }
}

void fase_sitemaps(Radar& radar, const AmbienteRadar& amb, ResumoCiclo& resumo) {
    const std::int64_t agora = agora_s(amb.relogio);
    std::vector<std::pair<std::string, Fonte>> devidos;
    {
        std::lock_guard t(radar.trava_fontes);
        for (const auto& [d, f] : radar.fontes) {
            if (f.mapas.empty()) continue;
            // Heavy sites have their own interval. The source is copied with its domain, so the
            // jobs can work without the lock.
            if (f.lido_em < agora - (f.pesada ? kReleituraPesada : kReleitura)) devidos.emplace_back(d, f);
        }
    }
    // Longest unread first, with a site never read (0) ahead of the others. The cut below
    // therefore leaves out the most recently read, which move up as their turn nears.
    std::stable_sort(devidos.begin(), devidos.end(),
                     [](const auto& a, const auto& b) { return a.second.lido_em < b.second.lido_em; });
    if (devidos.size() > kMaxSitesPorCiclo) devidos.resize(kMaxSitesPorCiclo);
    for (const auto& [d, f] : devidos) resumo.sites_lidos.push_back(d);
    const ClienteRadar cliente{amb.agente_usuario, kTempoSitemap, std::make_shared<base::ConexoesHttp>()};
    // Each job reads the clock when it runs, so a site in a late batch gets the current time and
    // not the start of the phase.
    const base::Relogio* relogio = &amb.relogio;
    for (const auto& lote : lotes(devidos, kLoteSitemaps)) {
        em_lote<std::pair<std::string, Fonte>, Leitura>(
            amb.runtime, lote,
            [cliente, relogio](const std::pair<std::string, Fonte>& e) {
                return radar_buscar_condicional(cliente, e.first, e.second, agora_s(*relogio));
            },
            [&](Leitura l) {
                resumo.bytes += l.total;
                {
                    std::lock_guard t(radar.trava_fontes);
                    // The whole entry is replaced by the one worked out from the copy taken at the
                    // start of the phase, so a change made to it in between would be lost.
                    radar.fontes[l.dominio] = std::move(l.fonte);
                }
                if (l.noticias.empty()) return;
                // Taken after the sources' lock has been released by the block above, which keeps
                // the two from being held together.
                std::lock_guard t(radar.trava_noticias);
                std::unordered_set<std::string> vistas;
                for (const auto& n : radar.noticias) vistas.insert(n.url);
                // Checked against what was stored before this merge: two new ones with one address both go in.
                for (auto& n : l.noticias)
                    if (!vistas.contains(n.url)) radar.noticias.push_back(std::move(n));
            });
    }
}

// Declared ahead because this function and the next call each other through the timer.
void agendar(std::shared_ptr<Radar> radar, std::shared_ptr<AmbienteRadar> amb, base::Duracao espera);

void rodar_ou_esperar(std::shared_ptr<Radar> radar, std::shared_ptr<AmbienteRadar> amb) {
    // Both callbacks are optional, and one left unset counts as false. While either says yes, no
    // cycle runs and the question is asked again after the pause.
    if ((amb->escondida && amb->escondida()) || (amb->lite && amb->lite())) {
        agendar(std::move(radar), std::move(amb), kEsperaPausa);
        return;
    }
    const auto resumo = radar_ciclo(*radar, *amb);
    if (amb->ao_terminar) amb->ao_terminar(resumo);
    // The next timer is set after the cycle has ended, so this chain does not overlap itself
    // however long a cycle takes.
    agendar(std::move(radar), std::move(amb), kEsperaCiclo);
}

void agendar(std::shared_ptr<Radar> radar, std::shared_ptr<AmbienteRadar> amb, base::Duracao espera) {
    // Taken out before `amb` is moved into the timer's function, which keeps the store and the
    // environment alive until it fires.
    auto* relogio = &amb->relogio;
    // The clock only wakes the cycle up; the cycle itself waits on the network, so it runs on the blocking pool.
    relogio->depois(espera, [radar = std::move(radar), amb = std::move(amb)]() mutable {
        auto& runtime = amb->runtime;
        runtime.bloqueante(
            [radar = std::move(radar), amb = std::move(amb)]() mutable { rodar_ou_esperar(std::move(radar), std::move(amb)); });
    });
}

}  // namespace

ResumoCiclo radar_ciclo(Radar& radar, const AmbienteRadar& amb) {
    ResumoCiclo resumo;
    fase_robots(radar, amb, resumo);
    // Asked again here because the robots phase may take long and the application may have been
    // hidden meanwhile. What that phase learned is still saved.
    if (amb.escondida && amb.escondida()) {
        resumo.sitemaps_pulados = true;
        radar_salvar(radar);
    } else {
        fase_sitemaps(radar, amb, resumo);
        // Pruned before saving, so the file gets the headlines already bounded by age and count.
        radar_podar(radar, agora_s(amb.relogio));
        radar_salvar(radar);
    }
    const auto [manchetes, com_mapa] = radar_contagens(radar);
    resumo.manchetes = manchetes;
    resumo.fontes_com_mapa = com_mapa;
    base::log_nivel(base::NivelLog::info, "radar",
                    fmt::format("ciclo: {} KB baixados, {} fontes com mapa de notícias, {} manchetes guardadas",
                                resumo.bytes / 1024, com_mapa, manchetes));
    return resumo;
}

void radar_tarefa(std::shared_ptr<Radar> radar, std::shared_ptr<AmbienteRadar> ambiente) {
    agendar(std::move(radar), std::move(ambiente), kEsperaInicial);
}

// The two callbacks hold `app` by reference, so it must outlive the task. The candidate list is
// built once here and used by every cycle.
void radar_tarefa_iniciar(Aplicacao& app, std::shared_ptr<Radar> radar) {
    auto amb = std::make_shared<AmbienteRadar>(AmbienteRadar{
        .runtime = app.runtime,
        .relogio = app.relogio,
        .escondida = [&app] { return processo(app).app_escondida.load(); },
        .lite = [&app] { return processo(app).modo_lite.load(); },
        .candidatos = radar_dominios_candidatos(),
        .agente_usuario = base::agente_usuario_site(enderecos(app)),
        .ao_terminar = {},
    });
    radar_tarefa(std::move(radar), std::move(amb));
}

}  // namespace qel::radar
