/*
 * Routes the index engine's log records into the application's log, picking the log call by
 * severity and the engine's threshold by one environment variable.
 */
#include "inicio/motor_log.hpp"

#include "base/log.hpp"
#include "fendra/src/log/log.hpp"

#include <cstdlib>
#include <string>

namespace qel {

void motor_log_instalar() {
    using fendra::log::Level;
    // Only presence counts: QEL_DIAGNOSTICO set to "0" or to nothing still selects Trace.
    const bool diagnostico = std::getenv("QEL_DIAGNOSTICO") != nullptr;
    fendra::log::set_sink(
        [](Level nivel, std::string_view alvo, std::string_view mensagem) {
            const std::string modulo = alvo.empty() ? std::string("fendra") : "fendra/" + std::string(alvo);
            if (nivel <= Level::Warn)
                base::log_linha(modulo, mensagem);
            else
                base::log_nivel(base::NivelLog::info, modulo, mensagem);
        },
        diagnostico ? Level::Trace : Level::Info);
}

}  // namespace qel
