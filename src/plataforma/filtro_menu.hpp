#pragma once
// What site tabs get beyond their page: request filtering (a blocked request is answered with an empty 403
// "Blocked" where the engine makes it) and extra items at the top of the right-click menu.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plataforma {

// The domains a filtered tab's requests are judged against, published as one mapped file (the block list's
// format), and the switch every filter reads at each request.
struct FiltroPedidos {
    std::string arquivo;  // empty: no set yet (nothing is blocked)
    bool ligado = true;
};

// A request a tab's filter blocked.
struct PedidoBloqueado {
    std::string rotulo;
    std::string url;
};

// The right-click menu of a site tab is opening.
struct PedidoMenu {
    std::string rotulo;
    bool tem_selecao = false;
    std::string selecao;  // as the engine reports it, not trimmed
    std::string pagina;   // the page's address; empty when the engine does not say
};

struct ItemMenu {
    enum class Tipo { comando, separador } tipo = Tipo::comando;
    std::string rotulo;
    // The PNG an item would show. The GTK menu carries no icons; the fake records what an item would get.
    std::optional<std::string> icone_png;
    std::function<void()> escolher;  // comando only
};

// One submenu put at the top of the engine's own menu, followed by a separator.
struct SubmenuSite {
    std::string rotulo;
    std::vector<ItemMenu> itens;
};

}  // namespace plataforma
