// The ports the engine will not load a web address on: the web's list of "bad ports", those of other services
// (mail, file sharing, remote shells...), where a page's request could speak another protocol to them.
#include "plataforma/gtk/estado_gtk.hpp"

#include <algorithm>
#include <array>

namespace plataforma::gtk {

namespace {

constexpr std::array<int, 82> kPortasDeOutrosServicos = {
    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,   53,
    69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119,  123,
    135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,
    540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659,
    4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080,
};
static_assert(std::is_sorted(kPortasDeOutrosServicos.begin(), kPortasDeOutrosServicos.end()));

}  // namespace

bool porta_recusada(std::string_view uri) {
    const std::string texto(uri);
    GUri* u = g_uri_parse(texto.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!u) return false;
    const char* esquema = g_uri_get_scheme(u);
    const bool web = g_ascii_strcasecmp(esquema, "http") == 0 || g_ascii_strcasecmp(esquema, "https") == 0;
    const int porta = g_uri_get_port(u);
    g_uri_unref(u);
    return web && std::binary_search(kPortasDeOutrosServicos.begin(), kPortasDeOutrosServicos.end(), porta);
}

}  // namespace plataforma::gtk
