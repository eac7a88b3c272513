/*
 * Binds the language model's command names to small lambdas: status, removal, warm-up and query
 * understanding. The table fills each lambda's parameters from the descriptors listed after it, so
 * both lists must keep the same order. Warm-up hands its loads to the blocking pool and returns at
 * once, and the voice and lite flags decide whether the model is used.
 */
#include "motor/comandos.hpp"

#include <cstdlib>

#include "base/runtime.hpp"
#include "classificador/classificador.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/processo.hpp"
#include "motor/entender.hpp"
#include "motor/motor.hpp"

namespace qel::motor {

namespace {

// Present whatever its value, empty included.
bool variavel_presente(const char* nome) { return std::getenv(nome) != nullptr; }

}  // namespace

void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    tabela.registrar(
        "motor_estado", [](std::shared_ptr<Motor> m) { return estado_motor_json(motor_estado_ler(*m)); }, estado<Motor>("motor"));
    tabela.registrar(
        "motor_remover", [](std::shared_ptr<Motor> m) { return motor::motor_remover(*m); }, estado<Motor>("motor"));
    tabela.registrar(
        "motor_aquecer",
        [](Aplicacao& app, std::shared_ptr<Motor> m, std::shared_ptr<classificador::Classificador> c) {
            const Processo& p = processo(app);
            const bool lite = p.modo_lite.load();
            // Presence alone counts, so a variable set to "0" or to nothing still turns the load
            // off.
            if (!variavel_presente("QEL_SEM_CLASSIFICADOR") && !lite) {
                // The task owns a copy of the shared_ptr, which keeps the classifier alive until
                // the load has run; its result is dropped.
                app.runtime.bloqueante([c] { (void)classificador::classificador_carregar(*c); });
            }
            if (p.voz_ligada.load()) return;  // the voice owns the memory
            if (!variavel_presente("QEL_SEM_MOTOR") && !lite) {
                app.runtime.bloqueante([m] { (void)motor_carregar(*m); });
            }
        },
        p_app, estado<Motor>("motor"), estado<classificador::Classificador>("classificador"));
    // An async command: its body runs on the blocking pool, where the request may take seconds.
    tabela.registrar(
        "busca_entender",
        [](Aplicacao& app, std::shared_ptr<Motor> m, std::string termo) -> std::expected<base::Json, std::string> {
            const Processo& p = processo(app);
            // The same null as a request that gave no answer, so the caller needs no separate
            // case.
            if (p.voz_ligada.load() || p.modo_lite.load()) return base::Json(nullptr);
            try {
                const auto e = motor_entender(*m, termo);
                return e ? entendimento_json(*e) : base::Json(nullptr);
            } catch (const std::exception& e) {
                // An exception becomes the command's error text instead of leaving the lambda.
                return std::unexpected(std::string(e.what()));
            }
        },
        p_app, estado<Motor>("motor"), arg<std::string>("termo"));
}

}  // namespace qel::motor
