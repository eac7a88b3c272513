// The web contexts our webviews live in: one persistent context for the whole process (shared by every back end
// the process builds, like WebKit's default one), whose store lives in the profile's folders, and the private
// ones, in memory only; all made with our memory-pressure rules.
//
// Every site tab is a web process of its own, so what one page may hold before WebKit starts giving memory back
// matters more than WebKit's default, which is scaled to the whole machine's memory. Each web process gets a
// limit of an eighth of the machine's memory, between 384 MiB and 2 GiB: past a third of it the process drops
// caches it can rebuild, past half it does so urgently. The engine gets no kill threshold of its own, as it looks
// at a process's memory only now and then and not while its page's script runs: the memory watch
// (memoria_gtk.cpp) ends a site's process past the limit itself (sleeping tabs give their memory back by ending
// their process, see webviews_gtk.cpp).
#include "plataforma/gtk/estado_gtk.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace plataforma::gtk {

namespace {

constexpr std::uint64_t kLimiteMinimoMb = 384;
constexpr std::uint64_t kLimiteMaximoMb = 2048;
constexpr double kLimiarConservador = 0.33;
constexpr double kLimiarEstrito = 0.5;

}  // namespace

std::uint64_t memoria_da_maquina_mb() {
    std::ifstream in("/proc/meminfo");
    std::string chave;
    std::uint64_t kb = 0;
    while (in >> chave >> kb)
        if (chave == "MemTotal:") return kb / 1024;
    return 0;
}

std::uint64_t limite_processo_web_mb(std::uint64_t memoria_total_mb) {
    return std::clamp<std::uint64_t>(memoria_total_mb / 8, kLimiteMinimoMb, kLimiteMaximoMb);
}

std::uint64_t limite_processo_web_mb() { return limite_processo_web_mb(memoria_da_maquina_mb()); }

std::uint64_t limite_da_vista_mb(std::uint64_t memoria_total_mb, std::string_view endereco) {
    const std::uint64_t de_site = limite_processo_web_mb(memoria_total_mb);
    // A site never shows qel://app/ (the scheme refuses every request that does not come from one of our views).
    if (!endereco.starts_with("qel://app/")) return de_site;
    return std::max(de_site, memoria_total_mb / 2);
}

WebKitMemoryPressureSettings* ajustes_pressao_memoria() {
    WebKitMemoryPressureSettings* a = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(a, static_cast<guint>(limite_processo_web_mb()));
    webkit_memory_pressure_settings_set_conservative_threshold(a, kLimiarConservador);
    webkit_memory_pressure_settings_set_strict_threshold(a, kLimiarEstrito);
    return a;
}

WebKitWebContext* contexto_do_processo() {
    static WebKitWebContext* const contexto = [] {
        WebKitMemoryPressureSettings* a = ajustes_pressao_memoria();
        // The network process reads its own settings once, before it starts.
        webkit_website_data_manager_set_memory_pressure_settings(a);
        // The profile's own folders when the start-up gave them (perfil_gtk.cpp), the engine's defaults otherwise.
        WebKitWebsiteDataManager* dados = gerente_do_perfil();
        auto* c = WEBKIT_WEB_CONTEXT(
            dados ? g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dados, "memory-pressure-settings", a, nullptr)
                  : g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", a, nullptr));
        if (dados) g_object_unref(dados);
        webkit_memory_pressure_settings_free(a);
        return c;
    }();
    return contexto;
}

WebKitWebContext* contexto_privado_novo() {
    WebKitMemoryPressureSettings* a = ajustes_pressao_memoria();
    WebKitWebsiteDataManager* dados = webkit_website_data_manager_new_ephemeral();
    auto* c = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dados, "memory-pressure-settings", a, nullptr));
    g_object_unref(dados);
    webkit_memory_pressure_settings_free(a);
    return c;
}

}  // namespace plataforma::gtk
