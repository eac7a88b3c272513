// What a browser does in its pages by itself and WebKitGTK leaves to its host: reloading, stepping along the
// back/forward list, the zoom, the print dialog, find in page with its count, and the keyboard focus.
#include "plataforma/gtk/webviews_gtk.hpp"

#include <deque>
#include <string>

namespace plataforma::gtk {

namespace {

// A page's finds in flight. WebKit answers every search, next and previous step once and in order, with only a
// count: each answer is paired with the oldest request still waiting. A page whose process ended answers none of
// them, so that list starts again empty.
struct BuscaGtk {
    struct Pedido {
        SentidoBusca sentido;
        std::string texto;
    };
    EstadoGtk* e;
    std::string rotulo;
    std::string texto;  // what the controller searches now; empty after search_finish
    std::deque<Pedido> esperando;
};

void responder(BuscaGtk* b, bool achou, guint total) {
    if (b->esperando.empty()) return;
    BuscaGtk::Pedido p = std::move(b->esperando.front());
    b->esperando.pop_front();
    if (!b->e->webviews_gtk) return;
    // More than the maximum asked for comes as G_MAXUINT.
    const std::uint32_t n = !achou ? 0 : total > kBuscaMaxima ? kBuscaMaxima + 1 : total;
    b->e->webviews_gtk->publicar_busca(ResultadoBusca{b->rotulo, std::move(p.texto), p.sentido, achou, n});
}

// The record is the view's data: freed only once the view is finalised, after its find controller and every
// handler below have gone.
BuscaGtk* busca_de(EstadoGtk& e, const std::string& rotulo, WebKitWebView* view) {
    if (auto* b = static_cast<BuscaGtk*>(g_object_get_data(G_OBJECT(view), "qel-busca"))) return b;
    WebKitFindController* fc = webkit_web_view_get_find_controller(view);
    auto* b = new BuscaGtk{&e, rotulo, {}, {}};
    g_object_set_data_full(G_OBJECT(view), "qel-busca", b, +[](gpointer d) { delete static_cast<BuscaGtk*>(d); });
    g_signal_connect(fc, "found-text", G_CALLBACK(+[](WebKitFindController*, guint total, gpointer d) {
                         responder(static_cast<BuscaGtk*>(d), true, total);
                     }),
                     b);
    g_signal_connect(fc, "failed-to-find-text",
                     G_CALLBACK(+[](WebKitFindController*, gpointer d) { responder(static_cast<BuscaGtk*>(d), false, 0); }), b);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer d) {
                         static_cast<BuscaGtk*>(d)->esperando.clear();
                     }),
                     b);
    return b;
}

}  // namespace

bool WebviewsGtk::recarregar_impl(std::string_view r, Recarga recarga) {
    afirmar_principal(m_e, "webviews.recarregar");
    auto* w = achar(r);
    if (!w) return false;
    if (recarga == Recarga::sem_cache)
        webkit_web_view_reload_bypass_cache(w->view);
    else
        webkit_web_view_reload(w->view);
    return true;
}

bool WebviewsGtk::historico_ir_impl(std::string_view r, int passo) {
    afirmar_principal(m_e, "webviews.historico_ir");
    auto* w = achar(r);
    if (!w) return false;
    if (passo < 0 && webkit_web_view_can_go_back(w->view)) webkit_web_view_go_back(w->view);
    if (passo > 0 && webkit_web_view_can_go_forward(w->view)) webkit_web_view_go_forward(w->view);
    return true;
}

bool WebviewsGtk::historico_pode_impl(std::string_view r, int passo) const {
    afirmar_principal(m_e, "webviews.historico_pode");
    auto* w = achar(r);
    if (!w) return false;
    return passo < 0 ? webkit_web_view_can_go_back(w->view) : webkit_web_view_can_go_forward(w->view);
}

bool WebviewsGtk::zoom_definir_impl(std::string_view r, double nivel) {
    afirmar_principal(m_e, "webviews.zoom_definir");
    auto* w = achar(r);
    if (!w) return false;
    webkit_web_view_set_zoom_level(w->view, nivel);
    return true;
}

std::optional<double> WebviewsGtk::zoom_impl(std::string_view r) const {
    afirmar_principal(m_e, "webviews.zoom");
    auto* w = achar(r);
    if (!w) return std::nullopt;
    return webkit_web_view_get_zoom_level(w->view);
}

// The dialog runs a loop of its own until it closes: it opens from the main loop's queue, not inside the key
// handler or the command that asked for it.
bool WebviewsGtk::imprimir_impl(std::string_view r) {
    afirmar_principal(m_e, "webviews.imprimir");
    auto* w = achar(r);
    if (!w) return false;
    auto* view = WEBKIT_WEB_VIEW(g_object_ref(w->view));
    postar(m_e, [view] {
        GtkWidget* topo = gtk_widget_get_toplevel(GTK_WIDGET(view));
        if (gtk_widget_get_realized(GTK_WIDGET(view))) {
            WebKitPrintOperation* op = webkit_print_operation_new(view);
            webkit_print_operation_run_dialog(op, GTK_IS_WINDOW(topo) ? GTK_WINDOW(topo) : nullptr);
            g_object_unref(op);
        }
        g_object_unref(view);
    });
    return true;
}

bool WebviewsGtk::buscar_impl(std::string_view r, const std::string& texto, SentidoBusca sentido) {
    afirmar_principal(m_e, "webviews.buscar");
    auto* w = achar(r);
    if (!w) return false;
    BuscaGtk* b = busca_de(m_e, std::string(r), w->view);
    WebKitFindController* fc = webkit_web_view_get_find_controller(w->view);
    // A step needs the text it steps through: without a search before, the step starts one.
    if (sentido == SentidoBusca::nova || b->texto != texto) {
        b->texto = texto;
        b->esperando.push_back({SentidoBusca::nova, texto});
        webkit_find_controller_search(fc, texto.c_str(), WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
                                      kBuscaMaxima);
        return true;
    }
    b->esperando.push_back({sentido, texto});
    if (sentido == SentidoBusca::proxima)
        webkit_find_controller_search_next(fc);
    else
        webkit_find_controller_search_previous(fc);
    return true;
}

bool WebviewsGtk::buscar_terminar_impl(std::string_view r) {
    afirmar_principal(m_e, "webviews.buscar_terminar");
    auto* w = achar(r);
    if (!w) return false;
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(w->view));
    if (auto* b = static_cast<BuscaGtk*>(g_object_get_data(G_OBJECT(w->view), "qel-busca"))) b->texto.clear();
    return true;
}

bool WebviewsGtk::focar_impl(std::string_view r) {
    afirmar_principal(m_e, "webviews.focar");
    auto* w = achar(r);
    if (!w) return false;
    // A view out of sight never takes the keyboard (teclado_conferir_vista).
    if (gtk_widget_get_child_visible(GTK_WIDGET(w->view))) gtk_widget_grab_focus(GTK_WIDGET(w->view));
    return true;
}

}  // namespace plataforma::gtk
