// The tooltips of our own pages, shown by us inside the window they belong to (plataforma/dica_lugar.hpp). GTK
// keeps a tooltip inside the screen only: the rail's and the bar's tooltips, centred under an item near the
// window's edge, stuck out past it. WebKit keeps the text it hands GTK to itself, so the page tells it instead
// (dicas.js: the title under the pointer, through the "qelDica" message handler); GTK's own tooltip stays off
// for the widget, and after GTK's hover delay the text shows in a popup of ours, which the theme styles as its
// tooltips (its CSS node is "tooltip"). An item of a panel of several rows (the rail's "Mais") shows its tooltip
// beside the panel, where it covers none of the panel's other rows. Site pages keep GTK's tooltips: no script of ours
// runs in them for this.
#include "plataforma/dica_lugar.hpp"
#include "plataforma/gtk/estado_gtk.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace plataforma::gtk {

namespace {

constexpr guint kDicaEsperaMs = 500;  // GTK's hover delay before a tooltip shows
// From one tooltip straight to the next (the pointer moving along the rail), the next shows almost at once, as
// GTK's own tooltips do while one is up.
constexpr guint kDicaSeguidaMs = 60;
// GTK's tooltips wrap past 70 characters.
constexpr int kDicaCaracteres = 70;

void dica_classe_iniciar(gpointer classe, gpointer) { gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(classe), "tooltip"); }

GType dica_tipo() {
    static gsize tipo = 0;
    if (g_once_init_enter(&tipo)) {
        const GType t = g_type_register_static_simple(GTK_TYPE_WINDOW, "QelDica", sizeof(GtkWindowClass), dica_classe_iniciar,
                                                      sizeof(GtkWindow), nullptr, GTypeFlags(0));
        g_once_init_leave(&tipo, t);
    }
    return tipo;
}

struct DicaGtk {
    GtkWidget* view = nullptr;
    GtkWidget* janela = nullptr;  // the popup while one is up, made anew for each text
    std::string texto;
    // The panel the tooltip must not cover, in the view's own coordinates (dicas.js); none for a lone control.
    std::optional<RetanguloDica> painel;
    guint espera = 0;
    bool calada = false;          // hidden by a click, a key or the wheel: back only with another text
    bool ponteiro_dentro = false;
    double x = 0, y = 0;          // the pointer, root coordinates
    gint64 escondida_em = 0;      // when the last popup went (monotonic µs), for the next one's delay
    WebKitUserContentManager* conteudo = nullptr;  // held: the page's messages come through it
    gulong sinal = 0;
};

void esconder(DicaGtk* d) {
    if (d->espera) g_source_remove(d->espera);
    d->espera = 0;
    if (d->janela) {
        gtk_widget_destroy(d->janela);
        d->escondida_em = g_get_monotonic_time();
    }
    d->janela = nullptr;
}

void mostrar(DicaGtk* d) {
    if (d->texto.empty() || d->calada || !d->ponteiro_dentro) return;
    GtkWidget* topo = gtk_widget_get_toplevel(d->view);
    GdkWindow* janela = gtk_widget_is_toplevel(topo) ? gtk_widget_get_window(topo) : nullptr;
    if (!janela || !gtk_widget_get_mapped(topo)) return;
    RetanguloDica area;
    gdk_window_get_origin(janela, &area.x, &area.y);
    area.largura = gdk_window_get_width(janela);
    area.altura = gdk_window_get_height(janela);

    GtkWidget* popup = GTK_WIDGET(g_object_new(dica_tipo(), "type", GTK_WINDOW_POPUP, nullptr));
    gtk_window_set_type_hint(GTK_WINDOW(popup), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_window_set_transient_for(GTK_WINDOW(popup), GTK_WINDOW(topo));
    gtk_window_set_resizable(GTK_WINDOW(popup), FALSE);
    // The theme's rounded corners need a see-through window, which only a compositing desktop shows.
    GdkScreen* tela = gtk_widget_get_screen(popup);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(tela); rgba && gdk_screen_is_composited(tela))
        gtk_widget_set_visual(popup, rgba);
    GtkWidget* rotulo = gtk_label_new(d->texto.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(rotulo), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(rotulo), kDicaCaracteres);
    gtk_label_set_xalign(GTK_LABEL(rotulo), 0);
    // A box around the label as GTK's own tooltip has, with its 6-px border: the theme pads the window and each
    // thing inside it, so the two look the same.
    GtkWidget* caixa = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(caixa), 6);
    gtk_container_add(GTK_CONTAINER(caixa), rotulo);
    gtk_container_add(GTK_CONTAINER(popup), caixa);
    gtk_widget_show_all(caixa);

    GtkRequisition tamanho;
    gtk_widget_get_preferred_size(popup, nullptr, &tamanho);
    // Wider than the window (a small floating one): the text wraps to the window's width.
    if (const int maxima = dica_largura_maxima(area.largura); tamanho.width > maxima) {
        tamanho.width = maxima;
        gtk_widget_get_preferred_height_for_width(popup, maxima, nullptr, &tamanho.height);
        gtk_window_resize(GTK_WINDOW(popup), tamanho.width, tamanho.height);
    }
    const int px = static_cast<int>(std::lround(d->x)), py = static_cast<int>(std::lround(d->y));
    RetanguloDica r = dica_lugar(px, py, tamanho.width, tamanho.height, area);
    int vx = 0, vy = 0;
    if (d->painel && gtk_widget_translate_coordinates(d->view, topo, 0, 0, &vx, &vy)) {
        const RetanguloDica painel{area.x + vx + d->painel->x, area.y + vy + d->painel->y, d->painel->largura, d->painel->altura};
        r = dica_ao_lado(px, py, tamanho.width, tamanho.height, painel, area);
    }
    gtk_window_move(GTK_WINDOW(popup), r.x, r.y);
    if (d->janela) gtk_widget_destroy(d->janela);
    d->janela = popup;
    gtk_widget_show(popup);
}

gboolean ao_esperar(gpointer p) {
    auto* d = static_cast<DicaGtk*>(p);
    d->espera = 0;
    mostrar(d);
    return G_SOURCE_REMOVE;
}

std::string texto_de(JSCValue* v) {
    if (!v || !jsc_value_is_string(v)) return {};
    gchar* t = jsc_value_to_string(v);
    std::string texto = t ? t : "";
    g_free(t);
    return texto;
}

// [x, y, largura, altura] of finite numbers, or none.
std::optional<RetanguloDica> caixa_de(JSCValue* v) {
    if (!v || !jsc_value_is_array(v)) return std::nullopt;
    int n[4] = {};
    for (guint i = 0; i < 4; ++i) {
        JSCValue* item = jsc_value_object_get_property_at_index(v, i);
        const bool numero = item && jsc_value_is_number(item);
        const double valor = numero ? jsc_value_to_double(item) : 0;
        if (item) g_object_unref(item);
        if (!numero || !std::isfinite(valor) || std::abs(valor) > 1e6) return std::nullopt;
        n[i] = static_cast<int>(std::lround(valor));
    }
    if (n[2] <= 0 || n[3] <= 0) return std::nullopt;
    return RetanguloDica{n[0], n[1], n[2], n[3]};
}

// The page's text under the pointer changed (an empty text: none now), with the panel it sits in, if any.
void ao_dizer(WebKitUserContentManager*, WebKitJavascriptResult* resultado, gpointer p) {
    auto* d = static_cast<DicaGtk*>(p);
    JSCValue* valor = webkit_javascript_result_get_js_value(resultado);
    std::string texto;
    std::optional<RetanguloDica> painel;
    if (jsc_value_is_string(valor)) {
        texto = texto_de(valor);
    } else if (jsc_value_is_object(valor)) {
        JSCValue* t = jsc_value_object_get_property(valor, "texto");
        JSCValue* c = jsc_value_object_get_property(valor, "caixa");
        texto = texto_de(t);
        painel = caixa_de(c);
        if (t) g_object_unref(t);
        if (c) g_object_unref(c);
    } else {
        return;
    }
    if (texto == d->texto && painel == d->painel) return;
    esconder(d);
    d->painel = painel;
    d->texto = std::move(texto);
    d->calada = false;
    if (d->texto.empty()) return;
    // From one element's tooltip to the next the page says "" between them: a popup gone a moment ago still
    // counts as one up.
    const bool seguida = d->escondida_em && g_get_monotonic_time() - d->escondida_em < gint64{kDicaEsperaMs} * 1000;
    d->espera = g_timeout_add(seguida ? kDicaSeguidaMs : kDicaEsperaMs, ao_esperar, d);
}

// WebKit turns GTK's own tooltip on for every title it meets: it stays off, or both would show.
void ao_ligar_dica_gtk(GObject* objeto, GParamSpec*, gpointer) {
    if (gtk_widget_get_has_tooltip(GTK_WIDGET(objeto))) gtk_widget_set_has_tooltip(GTK_WIDGET(objeto), FALSE);
}

// Where the pointer is, from a motion or an entering: both events carry its root coordinates.
template <typename Evento>
gboolean ao_ver_ponteiro(GtkWidget*, Evento* ev, gpointer p) {
    auto* d = static_cast<DicaGtk*>(p);
    d->ponteiro_dentro = true;
    d->x = ev->x_root;
    d->y = ev->y_root;
    return FALSE;
}

gboolean ao_sair(GtkWidget*, GdkEventCrossing*, gpointer p) {
    auto* d = static_cast<DicaGtk*>(p);
    d->ponteiro_dentro = false;
    esconder(d);
    return FALSE;
}

// A press, a key or the wheel puts the tooltip away until the pointer reaches another one, as GTK does.
gboolean ao_agir(GtkWidget*, GdkEvent*, gpointer p) {
    auto* d = static_cast<DicaGtk*>(p);
    d->calada = true;
    esconder(d);
    return FALSE;
}

void ao_desmapear(GtkWidget*, gpointer p) { esconder(static_cast<DicaGtk*>(p)); }

void dica_soltar(gpointer p) {
    auto* d = static_cast<DicaGtk*>(p);
    esconder(d);
    // The manager may outlive the view: its handler must not reach this record any more.
    g_signal_handler_disconnect(d->conteudo, d->sinal);
    g_object_unref(d->conteudo);
    delete d;
}

}  // namespace

void dicas_conectar(WebKitWebView* view, WebKitUserContentManager* conteudo) {
    auto* d = new DicaGtk;
    d->view = GTK_WIDGET(view);
    d->conteudo = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(conteudo));
    webkit_user_content_manager_register_script_message_handler(conteudo, "qelDica");
    auto* s = webkit_user_script_new(kDicasJs, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                     nullptr, nullptr);
    webkit_user_content_manager_add_script(conteudo, s);
    webkit_user_script_unref(s);
    d->sinal = g_signal_connect(conteudo, "script-message-received::qelDica", G_CALLBACK(ao_dizer), d);
    // Freed with the view (dica_soltar); the handlers on the view go with it.
    g_object_set_data_full(G_OBJECT(view), "qel-dica", d, dica_soltar);
    gtk_widget_set_has_tooltip(d->view, FALSE);
    g_signal_connect(view, "notify::has-tooltip", G_CALLBACK(ao_ligar_dica_gtk), nullptr);
    gtk_widget_add_events(d->view, GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(ao_ver_ponteiro<GdkEventMotion>), d);
    g_signal_connect(view, "enter-notify-event", G_CALLBACK(ao_ver_ponteiro<GdkEventCrossing>), d);
    g_signal_connect(view, "leave-notify-event", G_CALLBACK(ao_sair), d);
    for (const char* sinal : {"button-press-event", "key-press-event", "scroll-event"})
        g_signal_connect(view, sinal, G_CALLBACK(ao_agir), d);
    // Gone from sight, or going away: no popup stays, and no pending one fires on a view being disposed.
    g_signal_connect(view, "unmap", G_CALLBACK(ao_desmapear), d);
    g_signal_connect(view, "destroy", G_CALLBACK(ao_desmapear), d);
}

}  // namespace plataforma::gtk
