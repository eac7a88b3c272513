#pragma once
// The local language model's state: one GGUF file in <data folder>/motor, loaded into memory on first use and
// released again by a watchdog 3 s after its last use (its rounds run only while the model is loaded), its download status shown to the page, the removal marker.
//
// Locks of Motor (each held only for a copy or a store, except trava_carga):
//   trava_carga      held for a whole load and a whole inference; the watchdog releases only when it can take it
//                    at once, so a running load or request is never undercut;
//   trava_modelo     around `modelo`;
//   trava_uso        around `ultimo_uso`;
//   trava_situacao   around `situacao`.
// Order: trava_carga before trava_modelo and before trava_uso when they nest; trava_situacao is never held with
// another one. A failure while a lock is held unwinds normally (std::mutex has no poisoned state), so a failed
// load leaves the next one free to try again.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/relogio.hpp"
#include "base/rodadas.hpp"

namespace base {
class Runtime;
}
namespace plataforma {
class Sistema;
}
namespace qel {
struct Processo;
}

namespace qel::motor {

class ModeloLlama;

inline constexpr std::string_view kNomeModelo = "qwen2.5-1.5b-instruct-q4_k_m.gguf";
inline constexpr std::uint64_t kTamanhoModelo = 1'117'320'736;
inline constexpr std::string_view kNomeMarcador = "removido";
inline constexpr std::string_view kTextoMarcador = "a pessoa removeu no Perfil";
// The libraries of llama.cpp lie in this folder beside the executable.
inline constexpr std::string_view kPastaLlama = "llama";
inline constexpr std::string_view kErroSemModelo = "modelo ainda não baixado";

// The watchdog looks every half second while the model is loaded and releases after 3 whole idle seconds.
inline constexpr std::chrono::milliseconds kIntervaloSoltar{500};
inline constexpr std::chrono::seconds kOciosoSoltar{3};
// The on-demand release dates the last use this far back, so the watchdog releases about a second later.
inline constexpr std::chrono::seconds kRecuoSobDemanda{2};

// The status the page sees; its JSON keeps this key order.
struct EstadoMotor {
    std::string estado;
    std::uint64_t baixado = 0;
    std::uint64_t total = 0;
    bool carregado = false;
    std::string erro;
    friend bool operator==(const EstadoMotor&, const EstadoMotor&) = default;
};
[[nodiscard]] base::Json estado_motor_json(const EstadoMotor& e);

class Motor {
public:
    Motor(std::filesystem::path pasta, std::filesystem::path pasta_llama, plataforma::Sistema& sistema, base::Relogio& relogio);
    ~Motor();
    Motor(const Motor&) = delete;
    Motor& operator=(const Motor&) = delete;

    const std::filesystem::path pasta;           // <data folder>/motor
    const std::filesystem::path caminho_modelo;  // pasta / kNomeModelo
    const std::filesystem::path pasta_llama;     // the llama.cpp libraries
    plataforma::Sistema& sistema;
    base::Relogio& relogio;

    std::mutex trava_carga;
    std::mutex trava_modelo;
    std::shared_ptr<ModeloLlama> modelo;  // under trava_modelo; an inference holds its own reference
    std::mutex trava_uso;
    base::Instante ultimo_uso;  // under trava_uso
    std::mutex trava_situacao;
    EstadoMotor situacao;  // under trava_situacao; `carregado` stays false here

    std::atomic<bool> baixando_em_curso{false};  // one download pass at a time
    // The person asked for the download again while a pass pauses between failed attempts: the pause ends now and
    // the pass starts a fresh round of attempts (set by a refused start, read and cleared by the pass).
    std::atomic<bool> tentar_agora{false};
    // The model file did not load and its digest showed it damaged: it was deleted, and a download pass brings it
    // again (the one running now, when one runs, goes again at its end).
    std::atomic<bool> refazer_passo{false};
    // The file's digest was found right (or the file was just verified by the download): a model that does not
    // load is then not the file's doing, and the file is not hashed again.
    std::atomic<bool> conferido{false};
    // How the last download pass was started, kept so that a damaged file found later starts one the same way:
    // the pass itself, and the page's status events.
    std::mutex trava_origem;
    std::function<void()> rebaixar;                          // under trava_origem
    std::function<void(const std::string&)> emitir_situacao;  // under trava_origem
    // The logical processors a request sizes its threads by; 0 asks the system. Tests running many models side by
    // side on one machine set it low, as spinning threads that outnumber the cores slow every request down.
    unsigned processadores = 0;
    // The idle watchdog's rounds (motor_tarefa_soltar), started again by each load.
    base::Rodadas vigia;
};

// Builds the state for the data folder (creating <dados>/motor; a failure shows later as a missing model).
// The libraries are looked for in `pasta_llama`.
[[nodiscard]] std::shared_ptr<Motor> motor_novo(const std::filesystem::path& dados, const std::filesystem::path& pasta_llama,
                                                plataforma::Sistema& sistema, base::Relogio& relogio);

void motor_marcar_uso(Motor& m);
void motor_soltar_sob_demanda(Motor& m);
void motor_soltar(Motor& m);
[[nodiscard]] bool motor_carregado(Motor& m);
// Makes sure the model is in memory; answers the milliseconds the load took (0 when it was there already). A
// file the library refuses is checked against its digest (motor_conferir_apos_falha).
// Blocking: call it on the blocking pool.
[[nodiscard]] std::expected<std::uint64_t, std::string> motor_carregar(Motor& m);
[[nodiscard]] EstadoMotor motor_estado_ler(Motor& m);

// The idle watchdog: every 0.5 s on the state's clock while the model is loaded, from now and from each later load,
// for as long as the state lives.
void motor_tarefa_soltar(const std::shared_ptr<Motor>& m);

// The body of motor_baixar before the download starts: deletes the marker, shows "ausente".
void motor_baixar_preparar(Motor& m);
// `pasta`/<model name>.parcial: the suffix follows the whole name (".gguf" stays in front of it).
[[nodiscard]] std::filesystem::path motor_caminho_parcial(const Motor& m);
// Releases the model, deletes the model file and the partial download, writes the marker, shows "removido".
[[nodiscard]] std::expected<void, std::string> motor_remover(Motor& m);

namespace motor_testes {
// Models the library has loaded in this process so far.
[[nodiscard]] std::uint64_t modelos_abertos();
}  // namespace motor_testes

}  // namespace qel::motor
