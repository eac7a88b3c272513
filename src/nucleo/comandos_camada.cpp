/*
 * Registers page commands in a dispatch table and holds the small functions that carry out their
 * steps. Those functions take callbacks or plain values, and the registered lambdas bind them to
 * the real modules. The index cap is stored as an atomic byte count, while the commands read and
 * set it in units of 1,048,576 bytes. Most of what matters here is order: prepare before starting
 * a task, release before clearing a flag, save before applying.
 */
#include "nucleo/comandos_camada.hpp"

#include "base/runtime.hpp"
#include "classificador/classificador.hpp"
#include "lib/despacho/tabela.hpp"
#include "indexador/estado.hpp"
#include "lib/enderecos_app.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/processo.hpp"
#include "motor/baixar.hpp"
#include "motor/motor.hpp"
#include "plataforma/plataforma.hpp"
#include "profundidade/ajustes.hpp"
#include "profundidade/profundidade.hpp"
#include "radar/noticias.hpp"
#include "radar/radar.hpp"
#include "voz/voz.hpp"

#include <cstdlib>

namespace qel::camada {

// The shift divides by 1,048,576 and rounds down: 1,572,864 bytes read as 1. Relaxed order is
// enough, since no other data is published through this value.
std::uint64_t teto_mb(const std::atomic<std::uint64_t>& teto_bytes) noexcept {
    return teto_bytes.load(std::memory_order_relaxed) >> 20;
}

// 3 becomes 3,145,728 bytes. From 2^44 upward the shift loses high bits (2^44 itself gives 0), so
// the range must be checked before the call.
void definir_teto_mb(std::atomic<std::uint64_t>& teto_bytes, std::uint64_t mb) noexcept {
    teto_bytes.store(mb << 20, std::memory_order_relaxed);
}

// The comparison comes first because the subtraction is unsigned and would wrap to a huge count
// when the index is over its cap. At the cap exactly the answer is 0, and a remainder smaller than
// one kBytesPorPagina counts for nothing.
std::uint64_t rotas_restantes(std::uint64_t teto_bytes, std::uint64_t tamanho_bytes) noexcept {
    return teto_bytes > tamanho_bytes ? (teto_bytes - tamanho_bytes) / kBytesPorPagina : 0;
}

// `preparar` finishes on the calling thread before the task is handed over, so the task finds the
// marker step and the "ausente" status already done.
void motor_baixar(base::Runtime& runtime, const std::function<void()>& preparar, std::function<void()> tarefa) {
    preparar();
    runtime.tarefa(std::move(tarefa));
}

// The motor is asked to release in every case, the classifier only while voice is off.
void sob_demanda_soltar(const Processo& processo, const std::function<void()>& motor_sob_demanda,
                        const std::function<void()>& classificador_sob_demanda) {
    motor_sob_demanda();
    if (!processo.voz_ligada.load()) classificador_sob_demanda();
}

// The flag is cleared only after the release returns, so a sob_demanda_soltar running meanwhile
// still sees voice on and leaves the classifier alone. The old flag value is not looked at: a
// repeated call releases and logs again.
void voz_desligar(Processo& processo, const std::function<void()>& voz_soltar,
                  const std::function<void(std::string_view)>& voz_log) {
    voz_soltar();
    processo.voz_ligada.exchange(false);
    voz_log(kLinhaVozDesligada);
}

// When saving fails, `enviar` is not called, so settings that were not stored are not applied
// either.
std::expected<void, std::string> tres_d_definir(const std::function<std::expected<void, std::string>()>& salvar,
                                                const std::function<void()>& enviar) {
    if (auto r = salvar(); !r) return r;
    enviar();
    return {};
}

// The descriptors after each lambda supply its parameters in the same order, so the two lists have
// to be changed together. The quoted names are what a call is matched by, and renaming one breaks
// its callers.
void registrar_comandos_camada(despacho::Tabela& tabela) {
    tabela.registrar(
        "tres_d_ajustes", [](Aplicacao& app) { return tres_d_ajustes(processo(app)); }, despacho::p_app);
    tabela.registrar(
        "tres_d_definir",
        [](Aplicacao& app, std::shared_ptr<profundidade::Profundidade> p, bool ligado, std::uint8_t forca) {
            // Capturing by reference works here because both callbacks run before tres_d_definir
            // returns.
            return tres_d_definir([&] { return profundidade::tres_d_ajustes_salvar(processo(app), p->pasta, ligado, forca); },
                                  [&app] { profundidade::tres_d_aplicar_ajustes(app); });
        },
        despacho::p_app, despacho::estado<profundidade::Profundidade>("prof"), despacho::arg<bool>("ligado"),
        despacho::arg<std::uint8_t>("forca"));
    tabela.registrar(
        "fonte_noticias",
        [](Aplicacao& app, std::shared_ptr<radar::Radar> r, std::string termo) {
            // Whole seconds, the fraction dropped: 1,700,000,000,999 ms gives 1,700,000,000.
            const std::int64_t agora = app.relogio.agora_unix_ms() / 1000;
            const auto lista = fonte_noticias(
                [&](const std::string& t, std::size_t limite) { return radar::radar_noticias_buscar(*r, t, agora, limite); },
                termo);
            // The list is turned into JSON text and parsed back into a value; text that does not
            // parse answers an empty array.
            return base::json_ler(radar::radar_noticias_json(lista)).value_or(base::Json::array());
        },
        despacho::p_app, despacho::estado<radar::Radar>("radar"), despacho::arg<std::string>("termo"));
    tabela.registrar(
        "motor_baixar",
        [](Aplicacao& app, std::shared_ptr<motor::Motor> m) {
            // The first callback runs before this call returns and may borrow `m`. The task can
            // outlive the command, so it holds its own shared reference to the motor; `app` is
            // only borrowed and must outlive the task.
            motor_baixar(
                app.runtime, [&m] { motor::motor_baixar_preparar(*m); },
                [&app, m] {
                    motor::motor_tarefa_baixar(m, app.runtime, enderecos(app), [&app](const std::string& payload) {
                        app.plataforma.eventos().emitir("motor-estado", payload);
                    });
                });
        },
        despacho::p_app, despacho::estado<motor::Motor>("motor"));
    tabela.registrar(
        "sob_demanda_soltar",
        [](Aplicacao& app, std::shared_ptr<motor::Motor> m, std::shared_ptr<classificador::Classificador> c) {
            sob_demanda_soltar(
                processo(app), [&m] { motor::motor_soltar_sob_demanda(*m); },
                [&c] { classificador::classificador_soltar_sob_demanda(*c); });
        },
        despacho::p_app, despacho::estado<motor::Motor>("motor"),
        despacho::estado<classificador::Classificador>("classificador"));
    tabela.registrar(
        "voz_desligar",
        [](Aplicacao& app, std::shared_ptr<voz::Voz> v) {
            // The clock is read inside the log callback, so the line carries the time after the
            // release.
            voz_desligar(
                processo(app), [&v] { voz::voz_soltar(*v); },
                [&app, &v](std::string_view linha) { v->log(linha, app.relogio.agora_unix_ms()); });
        },
        despacho::p_app, despacho::estado<voz::Voz>("voz"));
    tabela.registrar(
        "indexador_teto_mb", [](std::shared_ptr<indexador::Indexador> i) { return teto_mb(i->teto); },
        despacho::estado<indexador::Indexador>("estado"));
    tabela.registrar(
        "indexador_definir_teto_mb",
        [](std::shared_ptr<indexador::Indexador> i, std::uint64_t mb) -> std::expected<void, std::string> {
            // A byte count past 64 bits would wrap to some small cap: refused, the cap left as it was.
            if (mb > kMaxTetoMb) return std::unexpected(std::string(kErroTetoGrande));
            definir_teto_mb(i->teto, mb);
            return {};
        },
        despacho::estado<indexador::Indexador>("estado"), despacho::arg<std::uint64_t>("tetoMb"));
    tabela.registrar(
        "indexador_rotas_restantes",
        [](std::shared_ptr<indexador::Indexador> i, std::shared_ptr<PastaDados> d) {
            // Cap and size are both in bytes here, unlike the two cap commands above.
            return rotas_restantes(i->teto.load(std::memory_order_relaxed), indexador::indexador_tamanho_em_disco(d->caminho));
        },
        despacho::estado<indexador::Indexador>("estado"), despacho::estado<PastaDados>("dirDados"));
}

}  // namespace qel::camada
