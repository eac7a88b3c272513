#include "plataforma/perfil.hpp"

#include <mutex>

namespace plataforma {

namespace {

std::mutex g_trava;
std::optional<std::filesystem::path> g_pasta;

}  // namespace

void perfil_web_definir(const std::filesystem::path& pasta_dados) {
    std::lock_guard t(g_trava);
    g_pasta = pasta_dados;
}

std::optional<std::filesystem::path> perfil_web() {
    std::lock_guard t(g_trava);
    return g_pasta;
}

}  // namespace plataforma
