// The application's submenu at the top of a site webview's right-click menu. The UI process does not see the
// page's selection: the web-process extension puts it on the menu as user data ("(bs)": whether there is one and
// its text) when the menu opens. WebKitGTK menu items carry no icons, so the items' PNGs are not shown here.
// The engine's own entries stay below ours; its developer-tools entry is renamed to ours, and its entry that opens a
// link in a new window becomes ours that opens it in a new tab.
#include "plataforma/gtk/webviews_gtk.hpp"

#include <memory>
#include <string>

namespace plataforma::gtk {

namespace {

struct LigacaoMenu {
    EstadoGtk* e;
    std::string rotulo;
};

// An item of ours: WebKit tells the chosen one by its action's name, so each needs a name of its own.
WebKitContextMenuItem* item_chamando(const std::string& nome, const std::string& rotulo, std::function<void()> escolher) {
    GSimpleAction* acao = g_simple_action_new(nome.c_str(), nullptr);
    g_signal_connect_data(
        acao, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
            auto* f = static_cast<std::function<void()>*>(d);
            if (*f) (*f)();
        }),
        new std::function<void()>(std::move(escolher)),
        +[](gpointer d, GClosure*) { delete static_cast<std::function<void()>*>(d); }, GConnectFlags(0));
    WebKitContextMenuItem* i = webkit_context_menu_item_new_from_gaction(G_ACTION(acao), rotulo.c_str(), nullptr);
    g_object_unref(acao);  // the item holds it
    return i;
}

WebKitContextMenuItem* item_de(const ItemMenu& item, std::size_t indice) {
    if (item.tipo == ItemMenu::Tipo::separador) return webkit_context_menu_item_new_separator();
    return item_chamando("qel-atalho-" + std::to_string(indice), item.rotulo, item.escolher);
}

// The engine's "Save Image As" downloads straight into the download folder, asking nothing: in its place one that
// asks where (downloads_gtk.cpp), with the download folder preselected, under the engine's own key for it (v).
void menu_salvar_imagem(WebKitContextMenu* menu, WebKitWebView* view, WebKitHitTestResult* alvo) {
    if (!alvo || !webkit_hit_test_result_context_is_image(alvo)) return;
    const char* uri = webkit_hit_test_result_get_image_uri(alvo);
    if (!uri || !*uri) return;
    GList* itens = webkit_context_menu_get_items(menu);
    for (GList* l = itens; l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        if (webkit_context_menu_item_get_stock_action(item) != WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK) continue;
        const gint posicao = g_list_position(itens, l);
        webkit_context_menu_remove(menu, item);
        // The view is held while the item may still be chosen.
        std::shared_ptr<WebKitWebView> segura(WEBKIT_WEB_VIEW(g_object_ref(view)), [](WebKitWebView* v) { g_object_unref(v); });
        webkit_context_menu_insert(menu,
                                   item_chamando("qel-salvar-imagem", "Sal_var imagem como…",
                                                 [segura, endereco = std::string(uri)] { downloads_salvar_como(segura.get(), endereco); }),
                                   posicao);
        return;
    }
}

gboolean ao_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* alvo, gpointer d) {
    auto* l = static_cast<LigacaoMenu*>(d);
    auto it = l->e->webviews.find(l->rotulo);
    if (it == l->e->webviews.end() || it->second.interna || !l->e->webviews_gtk) return FALSE;
    menu_inspecionar(menu, [view] { webkit_web_inspector_show(webkit_web_view_get_inspector(view)); });
    menu_salvar_imagem(menu, view, alvo);
    const char* link = alvo && webkit_hit_test_result_context_is_link(alvo) ? webkit_hit_test_result_get_link_uri(alvo) : nullptr;
    menu_nova_aba(menu, link ? link : "", [e = l->e, rotulo = l->rotulo](const std::string& url) {
        if (!e->webviews_gtk) return;
        PedidoNovaJanela p;
        p.rotulo = rotulo;
        p.url = url;
        // With no size the answer is a tab, never a window to fill.
        (void)e->webviews_gtk->perguntar_nova_janela(p);
    });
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

void menu_inspecionar(WebKitContextMenu* menu, std::function<void()> abrir) {
    GList* itens = webkit_context_menu_get_items(menu);
    for (GList* l = itens; l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        if (webkit_context_menu_item_get_stock_action(item) != WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) continue;
        const gint posicao = g_list_position(itens, l);
        webkit_context_menu_remove(menu, item);
        webkit_context_menu_insert(menu, item_chamando("qel-inspecionar", "Inspecionar", std::move(abrir)), posicao);
        return;
    }
}

// The engine's "open link in new window" makes a view of the page's own and sends ready-to-show for it twice; a
// request with no size is a tab here, so ours says so and asks for the tab itself, as a link with a target does.
void menu_nova_aba(WebKitContextMenu* menu, const std::string& link, std::function<void(const std::string&)> abrir) {
    GList* itens = webkit_context_menu_get_items(menu);
    for (GList* l = itens; l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        if (webkit_context_menu_item_get_stock_action(item) != WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) continue;
        const gint posicao = g_list_position(itens, l);
        webkit_context_menu_remove(menu, item);
        if (link.empty()) return;
        webkit_context_menu_insert(
            menu, item_chamando("qel-nova-aba", "Abrir link em nova aba", [link, abrir = std::move(abrir)] { if (abrir) abrir(link); }),
            posicao);
        return;
    }
}

void menu_conectar(EstadoGtk& e, const std::string& rotulo, WebKitWebView* view) {
    g_signal_connect_data(
        view, "context-menu", G_CALLBACK(ao_menu), new LigacaoMenu{&e, rotulo},
        +[](gpointer d, GClosure*) { delete static_cast<LigacaoMenu*>(d); }, GConnectFlags(0));
}

}  // namespace plataforma::gtk
