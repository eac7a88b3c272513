/*
 * Assembles each diagnostic line in full, then hands it under one mutex either to a captured sink
 * or to stderr. The sink is tried first, so the quiet switch silences stderr alone. Levelled lines
 * pass an extra gate before they take the same path.
 */
#include "base/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace base {

namespace {
std::mutex g_trava;
std::function<void(std::string_view)> g_destino;
bool g_calado = false;  // under g_trava
}  // namespace

void log_so_com_depuracao() {
    const bool depurar = std::getenv("QEL_DEPURAR") || std::getenv("QEL_DIAGNOSTICO") || std::getenv("QEL_TESTE_LOG");
    std::lock_guard trava(g_trava);
    g_calado = !depurar;
}

void log_linha(std::string_view modulo, std::string_view texto) {
    std::string linha;
    linha.reserve(modulo.size() + texto.size() + 4);
    linha += '[';
    linha += modulo;
    linha += "] ";
    linha += texto;
    std::lock_guard trava(g_trava);
    // The sink runs with g_trava held, so it must not log or replace the sink itself: the mutex is
    // not recursive.
    if (g_destino) {
        g_destino(linha);
        return;
    }
    if (g_calado) return;
    linha += '\n';
    std::fwrite(linha.data(), 1, linha.size(), stderr);
}

void log_nivel(NivelLog, std::string_view modulo, std::string_view texto) {
    static const bool diagnostico = std::getenv("QEL_DIAGNOSTICO") != nullptr;
    {
        // Let go before log_linha, which takes the same mutex.
        std::lock_guard trava(g_trava);
        if (!g_destino && !diagnostico) return;
    }
    log_linha(modulo, texto);
}

void log_capturar(std::function<void(std::string_view)> destino) {
    std::lock_guard trava(g_trava);
    g_destino = std::move(destino);
}

}  // namespace base
