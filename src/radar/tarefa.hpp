#pragma once
// The radar's background task: every 15 minutes, the robots.txt of sites not seen for 30 days (their news
// sitemaps), then the sitemaps of the sites due, merged into the store, pruned, saved and logged in one line.
// It waits while the application is hidden or in lite mode, only between cycles. Every wait is on the injectable
// clock; network work runs on the blocking pool.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/relogio.hpp"

namespace base {
class Runtime;
}
namespace qel {
struct Aplicacao;
}

namespace qel::radar {

struct Radar;

inline constexpr base::Duracao kEsperaInicial = std::chrono::seconds(20);
inline constexpr base::Duracao kEsperaPausa = std::chrono::seconds(15);
inline constexpr base::Duracao kEsperaCiclo = std::chrono::seconds(900);
inline constexpr std::int64_t kIntervaloRobots = 2'592'000;  // 30 days
inline constexpr std::int64_t kReleitura = 1'800;            // 30 minutes
inline constexpr std::int64_t kReleituraPesada = 10'800;     // 3 hours
inline constexpr std::size_t kMaxRobotsPorCiclo = 150;
inline constexpr std::size_t kLoteRobots = 8;
inline constexpr std::size_t kMaxSitesPorCiclo = 60;
inline constexpr std::size_t kLoteSitemaps = 6;

// What a cycle saw, for the log line and for tests.
struct ResumoCiclo {
    std::size_t bytes = 0;
    std::vector<std::string> robots_lidos;  // domains whose robots.txt was asked, in order
    std::vector<std::string> sites_lidos;   // domains whose sitemaps were read, in order
    bool sitemaps_pulados = false;          // hidden during the robots phase
    std::size_t fontes_com_mapa = 0;
    std::size_t manchetes = 0;
};

// What the task needs of the application.
struct AmbienteRadar {
    base::Runtime& runtime;
    base::Relogio& relogio;
    std::function<bool()> escondida;
    std::function<bool()> lite;
    std::vector<std::string> candidatos;  // sites to look at, in order
    std::string agente_usuario;
    std::function<void(const ResumoCiclo&)> ao_terminar;  // after every cycle (tests watch it)
};

// One whole cycle, blocking (run it on the blocking pool).
ResumoCiclo radar_ciclo(Radar& radar, const AmbienteRadar& ambiente);
// Starts the cycles: the first 20 s from now, then every 15 minutes; never ends.
void radar_tarefa(std::shared_ptr<Radar> radar, std::shared_ptr<AmbienteRadar> ambiente);
// The task for the application: the built-in candidate list, the site user agent, the hidden and lite flags.
void radar_tarefa_iniciar(Aplicacao& app, std::shared_ptr<Radar> radar);

}  // namespace qel::radar
