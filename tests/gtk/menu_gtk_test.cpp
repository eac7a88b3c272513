// The developer-tools entry of a site's right-click menu: the engine's "Inspect Element" becomes our "Inspecionar"
// in the same place, and choosing it calls what opens the tools.
#include "plataforma/gtk/estado_gtk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

WebKitContextMenu* menu_com(const std::vector<WebKitContextMenuAction>& acoes) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (auto a : acoes) webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(a));
    return menu;
}

std::vector<WebKitContextMenuAction> acoes_de(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> v;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
        v.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(l->data)));
    return v;
}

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
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, 2);
    EXPECT_EQ(rotulo_de(item), "Inspecionar");
    GAction* acao = webkit_context_menu_item_get_gaction(item);
    ASSERT_NE(acao, nullptr);
    EXPECT_EQ(abertas, 0);
    g_action_activate(acao, nullptr);
    EXPECT_EQ(abertas, 1);
    g_object_unref(menu);
}

TEST(MenuGtk, SemAEntradaDoMotorNadaMuda) {
    WebKitContextMenu* menu = menu_com({WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_COPY});
    int abertas = 0;
    plataforma::gtk::menu_inspecionar(menu, [&] { ++abertas; });
    EXPECT_EQ(acoes_de(menu), (std::vector{WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_COPY}));
    EXPECT_EQ(abertas, 0);
    g_object_unref(menu);
}

}  // namespace
