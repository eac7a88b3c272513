// The application's submenu at the top of a site webview's right-click menu. The UI process does not see the
// page's selection: the web-process extension puts it on the menu as user data ("(bs)": whether there is one and
// its text) when the menu opens. WebKitGTK menu items carry no icons, so the items' PNGs are not shown here.
#include "plataforma/gtk/webviews_gtk.hpp"

#include <memory>
#include <string>

namespace plataforma::gtk {

namespace {

struct LigacaoMenu {
    EstadoGtk* e;
    std::string rotulo;
};

// WebKit tells the chosen item by its action's name: each item needs a name of its own.
WebKitContextMenuItem* item_de(const ItemMenu& item, std::size_t indice) {
    if (item.tipo == ItemMenu::Tipo::separador) return webkit_context_menu_item_new_separator();
    const std::string nome = "qel-atalho-" + std::to_string(indice);
    GSimpleAction* acao = g_simple_action_new(nome.c_str(), nullptr);
    auto* escolher = new std::function<void()>(item.escolher);
    g_signal_connect_data(
        acao, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
            auto* f = static_cast<std::function<void()>*>(d);
            if (*f) (*f)();
        }),
        escolher, +[](gpointer d, GClosure*) { delete static_cast<std::function<void()>*>(d); }, GConnectFlags(0));
    WebKitContextMenuItem* i = webkit_context_menu_item_new_from_gaction(G_ACTION(acao), item.rotulo.c_str(), nullptr);
    g_object_unref(acao);  // the item holds it
    return i;
}

gboolean ao_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer d) {
    auto* l = static_cast<LigacaoMenu*>(d);
    auto it = l->e->webviews.find(l->rotulo);
    if (it == l->e->webviews.end() || it->second.interna || !l->e->webviews_gtk) return FALSE;
    PedidoMenu p;
    p.rotulo = l->rotulo;
    if (GVariant* dados = webkit_context_menu_get_user_data(menu); dados && g_variant_is_of_type(dados, G_VARIANT_TYPE("(bs)"))) {
        gboolean tem = FALSE;
        const char* texto = nullptr;
        g_variant_get(dados, "(b&s)", &tem, &texto);
        p.tem_selecao = tem;
        p.selecao = texto ? texto : "";
    }
    const char* uri = webkit_web_view_get_uri(view);
    p.pagina = uri ? uri : "";
    const auto sub = l->e->webviews_gtk->perguntar_menu(p);
    if (!sub) return FALSE;
    // The item takes the submenu over.
    WebKitContextMenu* filhos = webkit_context_menu_new();
    for (std::size_t i = 0; i < sub->itens.size(); ++i) webkit_context_menu_append(filhos, item_de(sub->itens[i], i));
    webkit_context_menu_insert(menu, webkit_context_menu_item_new_with_submenu(sub->rotulo.c_str(), filhos), 0);
    webkit_context_menu_insert(menu, webkit_context_menu_item_new_separator(), 1);
    return FALSE;  // the engine still shows its menu, with ours on top
}

}  // namespace

void menu_conectar(EstadoGtk& e, const std::string& rotulo, WebKitWebView* view) {
    g_signal_connect_data(
        view, "context-menu", G_CALLBACK(ao_menu), new LigacaoMenu{&e, rotulo},
        +[](gpointer d, GClosure*) { delete static_cast<LigacaoMenu*>(d); }, GConnectFlags(0));
}

}  // namespace plataforma::gtk
