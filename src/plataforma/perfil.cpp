/*
 * Keeps one process-wide folder path behind a mutex; a later set replaces it.
 */
#include "plataforma/perfil.hpp"

#include <mutex>

namespace plataforma {

namespace {

std::mutex g_trava_perfil_web;
std::optional<std::filesystem::path> g_pasta_perfil_web;

}  // namespace

void perfil_web_definir(const std::filesystem::path& pasta_dados) {
    std::lock_guard t(g_trava_perfil_web);
    g_pasta_perfil_web = pasta_dados;
}

std::optional<std::filesystem::path> perfil_web() {
    std::lock_guard t(g_trava_perfil_web);
    // The returned copy is made before the guard unlocks, so no set can change it midway.
    return g_pasta_perfil_web;
}

}  // namespace plataforma
