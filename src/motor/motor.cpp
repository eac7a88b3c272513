/*
 * Loads a model file on request, stamps its uses, drops it from memory once idle, and keeps a
 * status record for its download and removal. motor_novo builds the state and motor_tarefa_soltar
 * gives the watchdog its round, which each successful load arms again. The model sits behind a
 * shared pointer, so releasing it drops only this state's reference and a running inference can
 * finish with its own.
 */
#include "motor/motor.hpp"

#include "motor/baixar.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/arquivo_privado.hpp"
#include "base/log.hpp"
#include "lib/perfil_ler.hpp"
#include "motor/llama_api.hpp"

namespace qel::motor {

namespace {

constexpr std::string_view kModuloMotor = "motor";

// Only the folder of `caminho` is used; the file name comes from perfil::kMotorRemovido. Failures
// answer the system's error text.
std::expected<void, std::string> escrever_marcador(const std::filesystem::path& caminho) {
    // Never waits on a FIFO, never writes through a link.
    const int fd = perfil_abrir_para_gravar(caminho.parent_path(), perfil::kMotorRemovido, kModuloMotor, O_CREAT | O_TRUNC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    std::string_view resto = kTextoMarcador;
    while (!resto.empty()) {
        const ssize_t n = ::write(fd, resto.data(), resto.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close() may change errno, so the write's error is saved first.
            const int e = errno;
            ::close(fd);
            return std::unexpected(std::string(std::strerror(e)));
        }
        // write() may take fewer bytes than asked: if 10 of the 26 go out, the loop comes back for
        // the other 16.
        resto.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) return std::unexpected(std::string(std::strerror(errno)));
    return {};
}

}  // namespace

std::filesystem::path motor_caminho_parcial(const Motor& m) { return m.pasta / (std::string(kNomeModelo) + ".parcial"); }

base::Json estado_motor_json(const EstadoMotor& e) {
    base::Json j = base::Json::object();
    j["estado"] = e.estado;
    j["baixado"] = e.baixado;
    j["total"] = e.total;
    j["carregado"] = e.carregado;
    j["erro"] = e.erro;
    return j;
}

// Members are initialized in the class's declaration order, so caminho_modelo reads the member
// `pasta`, already built, and not the moved-from parameter.
Motor::Motor(std::filesystem::path pasta_, std::filesystem::path pasta_llama_, plataforma::Sistema& sistema_,
             base::Relogio& relogio_)
    : pasta(std::move(pasta_)),
      caminho_modelo(pasta / kNomeModelo),
      pasta_llama(std::move(pasta_llama_)),
      sistema(sistema_),
      relogio(relogio_),
      ultimo_uso(relogio_.agora()),
      vigia(relogio_, kIntervaloSoltar) {}

Motor::~Motor() = default;

std::shared_ptr<Motor> motor_novo(const std::filesystem::path& dados, const std::filesystem::path& pasta_llama,
                                  plataforma::Sistema& sistema, base::Relogio& relogio) {
    auto m = std::make_shared<Motor>(dados / "motor", pasta_llama, sistema, relogio);
    (void)base::pasta_privada_criar(m->pasta);  // a failure shows when the model is written there
    std::error_code ec;
    // Only whether the file is there counts here: its size and digest are the download task's business.
    EstadoMotor e;
    e.total = kTamanhoModelo;
    // The model file wins over the marker: with both present the state is "pronto". A path that
    // cannot be checked counts as absent, without throwing.
    if (std::filesystem::exists(m->caminho_modelo, ec)) {
        e.estado = "pronto";
        e.baixado = kTamanhoModelo;
    } else if (std::filesystem::exists(m->pasta / kNomeMarcador, ec)) {
        e.estado = "removido";
    } else {
        e.estado = "ausente";
    }
    // No lock is needed, as no other thread has the object yet.
    m->situacao = std::move(e);
    return m;
}

void motor_marcar_uso(Motor& m) {
    std::lock_guard t(m.trava_uso);
    m.ultimo_uso = m.relogio.agora();
}

void motor_soltar_sob_demanda(Motor& m) {
    std::lock_guard t(m.trava_uso);
    const auto agora = m.relogio.agora();
    // With a clock reading of 100 s the last use becomes 98 s, so the idle limit of 3 s is reached
    // at 101 s. In the clock's first 2 seconds the stamp is left alone, which keeps it from
    // falling before the epoch.
    if (agora.time_since_epoch() >= kRecuoSobDemanda) m.ultimo_uso = agora - kRecuoSobDemanda;
}

// The move leaves m.modelo null, so motor_carregado answers false at once even while an inference
// keeps the model alive.
void motor_soltar(Motor& m) {
    std::shared_ptr<ModeloLlama> velho;
    {
        std::lock_guard t(m.trava_modelo);
        velho = std::move(m.modelo);
    }
    // Freed here, outside the lock, unless a running inference still holds it.
}

bool motor_carregado(Motor& m) {
    std::lock_guard t(m.trava_modelo);
    return m.modelo != nullptr;
}

std::expected<std::uint64_t, std::string> motor_carregar(Motor& m) {
    // Stamped before the check, so a watchdog round that reads the time after this sees a fresh
    // use.
    motor_marcar_uso(m);
    if (motor_carregado(m)) return 0;
    std::lock_guard carga(m.trava_carga);
    // Another caller may have loaded it while this one waited for trava_carga.
    if (motor_carregado(m)) return 0;
    std::error_code ec;
    if (!std::filesystem::exists(m.caminho_modelo, ec)) return std::unexpected(std::string(kErroSemModelo));
    const auto inicio = m.relogio.agora();
    auto api = motor_backend_llama(m.sistema, m.pasta_llama);
    if (!api) return std::unexpected(api.error());
    auto modelo = llama_modelo_abrir(**api, m.caminho_modelo);
    if (!modelo) {
        // trava_carga is still held during this call, and std::mutex is not recursive: the
        // function must not lock it again.
        motor_conferir_apos_falha(m);
        return std::unexpected(modelo.error());
    }
    {
        std::lock_guard t(m.trava_modelo);
        m.modelo = std::move(*modelo);
    }
    // A load of 5 s would make the first stamp look idle already, so the time is taken again
    // before the watchdog is armed.
    motor_marcar_uso(m);
    // Armed after the model is stored, because a round that finds no model answers false.
    m.vigia.armar();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(m.relogio.agora() - inicio).count());
}

// The two locks are taken one after the other, never nested. `carregado` is worked out from the
// model pointer on each read.
EstadoMotor motor_estado_ler(Motor& m) {
    EstadoMotor e;
    {
        std::lock_guard t(m.trava_situacao);
        e = m.situacao;
    }
    e.carregado = motor_carregado(m);
    return e;
}

namespace {

// One round: releases the model after 3 whole idle seconds; answers whether a model is still loaded.
bool rodada_soltar(Motor& m) {
    base::Instante ultimo;
    {
        std::lock_guard t(m.trava_uso);
        ultimo = m.ultimo_uso;
    }
    // The cast drops the fraction: 2.999 s counts as 2 and the model stays, 3.0 s releases it.
    const auto inteiros = std::chrono::duration_cast<std::chrono::seconds>(m.relogio.agora() - ultimo);
    if (inteiros >= kOciosoSoltar && motor_carregado(m)) {
        // A load or an inference holds trava_carga: this round leaves the model alone.
        std::unique_lock carga(m.trava_carga, std::try_to_lock);
        if (carga.owns_lock()) {
            motor_soltar(m);
            base::log_nivel(base::NivelLog::info, kModuloMotor, "parado — saiu da memória");
        }
    }
    // When trava_carga was busy the model is still there, so this answers true and a later round
    // tries again.
    return motor_carregado(m);
}

}  // namespace

void motor_tarefa_soltar(const std::shared_ptr<Motor>& m) {
    // The watchdog is a member of Motor, so capturing a shared_ptr here would make the state keep
    // itself alive.
    m->vigia.definir([fraco = std::weak_ptr(m)] {
        auto vivo = fraco.lock();
        return vivo && rodada_soltar(*vivo);  // the state gone: so is its watchdog
    });
    m->vigia.armar();
}

void motor_baixar_preparar(Motor& m) {
    std::error_code ec;
    std::filesystem::remove(m.pasta / kNomeMarcador, ec);
    std::lock_guard t(m.trava_situacao);
    m.situacao.estado = "ausente";
    m.situacao.erro.clear();
}

// The marker and the status come last: a model file that cannot be deleted ends the call with
// neither changed. A partial download that cannot be deleted does not stop the removal.
std::expected<void, std::string> motor_remover(Motor& m) {
    motor_soltar(m);
    std::error_code ec;
    std::filesystem::remove(motor_caminho_parcial(m), ec);
    ec.clear();
    if (std::filesystem::exists(m.caminho_modelo, ec)) {
        if (!std::filesystem::remove(m.caminho_modelo, ec) || ec) return std::unexpected(ec.message());
    }
    if (auto r = escrever_marcador(m.pasta / kNomeMarcador); !r) return r;
    std::lock_guard t(m.trava_situacao);
    m.situacao.estado = "removido";
    m.situacao.baixado = 0;
    return {};
}

}  // namespace qel::motor
