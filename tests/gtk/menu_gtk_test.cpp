// The developer-tools entry of a site's right-click menu: the engine's "Inspect Element" becomes our "Inspecionar"
// in the same place, and choosing it calls what opens the tools; and its "open link in new window" becomes our
// "Abrir link em nova aba", which asks for the link's tab.
#include "plataforma/gtk/estado_gtk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The items go in with the order of the vector, so an index in acoes is also the item's position
// in the menu. Each new item starts with a floating reference, which the append takes over; the
// menu itself comes back owned by the caller, who ends it with g_object_unref.
WebKitContextMenu* menu_com(const std::vector<WebKitContextMenuAction>& acoes) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (auto a : acoes) webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(a));
    return menu;
}

// Reads the menu back as stock actions, in order, so that one comparison checks both the entries
// and their places. An item built from an application's own action has no stock action and reads
// as CUSTOM, which is how a replaced entry shows. The list still belongs to the menu and is not
// freed here.
std::vector<WebKitContextMenuAction> acoes_de(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> v;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
        v.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(l->data)));
    return v;
}

// The label is reached through the item's GtkAction, which GTK 3 deprecates, hence the pair of
// macros that silence the warning around these calls. An item with no action or no label gives an
// empty string, since a std::string can't be built from null.
std::string rotulo_de(WebKitContextMenuItem* item) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkAction* a = webkit_context_menu_item_get_action(item);
    const char* r = a ? gtk_action_get_label(a) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    return r ? r : "";
}

TEST(MenuGtk, InspecionarTomaOLugarDaEntradaDoMotor) {
    WebKitContextMenu* menu = menu_com({WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
                                        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, WEBKIT_CONTEXT_MENU_ACTION_COPY});
    int abertas = 0;
    plataforma::gtk::menu_inspecionar(menu, [&] { ++abertas; });
    EXPECT_EQ(acoes_de(menu), (std::vector{WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
                                            WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, WEBKIT_CONTEXT_MENU_ACTION_COPY}));
    // Positions count from zero: 2 is where INSPECT_ELEMENT stood, after GO_BACK and RELOAD.
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, 2);
    EXPECT_EQ(rotulo_de(item), "Inspecionar");
    GAction* acao = webkit_context_menu_item_get_gaction(item);
    ASSERT_NE(acao, nullptr);
    // Changing the menu must not open the tools by itself; only the activation below may, and it
    // runs the callback before it returns, so the count can be read at once.
    EXPECT_EQ(abertas, 0);
    g_action_activate(acao, nullptr);
    EXPECT_EQ(abertas, 1);
    g_object_unref(menu);
}

// With no engine entry to replace, ours isn't added at the end either: the menu keeps its two
// items and the callback stays uncalled.
TEST(MenuGtk, SemAEntradaDoMotorNadaMuda) {
    WebKitContextMenu* menu = menu_com({WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_COPY});
    int abertas = 0;
    plataforma::gtk::menu_inspecionar(menu, [&] { ++abertas; });
    EXPECT_EQ(acoes_de(menu), (std::vector{WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_COPY}));
    EXPECT_EQ(abertas, 0);
    g_object_unref(menu);
}

TEST(MenuGtk, AbrirEmNovaAbaTomaOLugarDaJanelaNova) {
    using A = std::vector<WebKitContextMenuAction>;
    struct Caso {
        const char* nome;
        A antes;
        std::string link;
        A depois;
        int posicao;  // where ours is, -1 when none
    };
    const Caso casos[] = {
        {"a link's menu", {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                           WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
         "http://127.0.0.1/a.html",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
         1},
        // boundary: the entry with no link known to open goes, and nothing takes its place
        {"no link", {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW}, "",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK}, -1},
        {"a menu without the entry", {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_COPY}, "http://127.0.0.1/a.html",
         {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_COPY}, -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        WebKitContextMenu* menu = menu_com(c.antes);
        // Collects the addresses themselves and not just a count, so the check after the
        // activation also proves that the link reaches the callback unchanged.
        std::vector<std::string> pedidas;
        plataforma::gtk::menu_nova_aba(menu, c.link, [&](const std::string& url) { pedidas.push_back(url); });
        EXPECT_EQ(acoes_de(menu), c.depois);
        if (c.posicao >= 0) {
            WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, c.posicao);
            EXPECT_EQ(rotulo_de(item), "Abrir link em nova aba");
            GAction* acao = webkit_context_menu_item_get_gaction(item);
            ASSERT_NE(acao, nullptr);
            EXPECT_TRUE(pedidas.empty());
            g_action_activate(acao, nullptr);
            EXPECT_EQ(pedidas, std::vector<std::string>{c.link});
        }
        // Holds for every case: one request where our entry exists and was activated once, none
        // where posicao is -1.
        EXPECT_EQ(pedidas.size(), c.posicao >= 0 ? 1u : 0u);
        g_object_unref(menu);
    }
}

}  // namespace
