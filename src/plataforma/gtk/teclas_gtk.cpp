// The keys and pointer input a browser answers in its pages by itself, as the application's vocabulary: keys
// before the page sees them and the key-downs it left unused, Ctrl with the wheel and the mouse's side buttons;
// the changes of a page's back/forward list; and who has the keyboard when a site's view leaves the screen.
//
// WebKit hands every key to the page first and answers GTK later: a key the page did not use (it did not prevent
// its default, typed nothing, scrolled nothing) is sent through GTK again, and on that second pass WebKit's own
// handler lets it go on, so only then do the handlers connected after it run. Arrow keys never come back (WebKit
// counts them as used, or GTK would move the focus with them): Alt with an arrow is taken before the page.
#include "plataforma/gtk/webviews_gtk.hpp"

#include <gdk/gdkkeysyms.h>

#include <cmath>
#include <string>

namespace plataforma::gtk {

namespace {

struct LigacaoTeclas {
    EstadoGtk* e;
    std::string rotulo;
    double roda = 0;  // the smooth wheel's turn not yet a whole notch
};

// The key's code read from the key itself at the base level of the layout, so Shift or Ctrl do not change which key
// it is. The keypad keys keep the code of what they type with Num Lock on.
std::uint32_t codigo_da_tecla(const GdkEventKey* ev) {
    switch (ev->keyval) {
        case GDK_KEY_KP_Add: return tecla::kMaisNumerico;
        case GDK_KEY_KP_Subtract: return tecla::kMenosNumerico;
        case GDK_KEY_KP_0: return tecla::kZeroNumerico;
        case GDK_KEY_KP_Enter: return tecla::kEnter;
        default: break;
    }
    guint base = ev->keyval;
    GdkKeymap* mapa = gdk_keymap_get_for_display(gdk_window_get_display(ev->window));
    guint traduzida = 0;
    if (mapa && gdk_keymap_translate_keyboard_state(mapa, ev->hardware_keycode, GdkModifierType(0), ev->group, &traduzida,
                                                    nullptr, nullptr, nullptr))
        base = traduzida;
    base = gdk_keyval_to_upper(base);
    if ((base >= GDK_KEY_A && base <= GDK_KEY_Z) || (base >= GDK_KEY_0 && base <= GDK_KEY_9)) return base;
    if (base >= GDK_KEY_F1 && base <= GDK_KEY_F12) return 0x70 + (base - GDK_KEY_F1);
    switch (base) {
        case GDK_KEY_space: return tecla::kEspaco;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete: return tecla::kDelete;
        case GDK_KEY_Return: return tecla::kEnter;
        case GDK_KEY_Escape: return tecla::kEsc;
        case GDK_KEY_Left: return tecla::kEsquerda;
        case GDK_KEY_Right: return tecla::kDireita;
        case GDK_KEY_equal:
        case GDK_KEY_plus: return tecla::kIgualMais;
        case GDK_KEY_minus: return tecla::kMenos;
        default: return 0;
    }
}

gboolean ao_tecla_livre(GtkWidget*, GdkEventKey* ev, gpointer d) {
    auto* l = static_cast<LigacaoTeclas*>(d);
    if (!l->e->webviews_gtk || ev->type != GDK_KEY_PRESS) return FALSE;
    return l->e->webviews_gtk->publicar_tecla_livre(tecla_do_evento(l->rotulo, ev)) ? TRUE : FALSE;
}

bool publicar_ponteiro(LigacaoTeclas* l, PonteiroWebview::Tipo tipo, bool ctrl, std::int32_t passos) {
    if (!l->e->webviews_gtk) return false;
    return l->e->webviews_gtk->publicar_ponteiro(PonteiroWebview{l->rotulo, tipo, ctrl, passos});
}

// Ctrl with the wheel, before the page scrolls: a notch at a time, a smooth wheel's turn added up to whole notches.
gboolean ao_rolar(GtkWidget*, GdkEventScroll* ev, gpointer d) {
    auto* l = static_cast<LigacaoTeclas*>(d);
    if (!(ev->state & GDK_CONTROL_MASK)) {
        l->roda = 0;
        return FALSE;
    }
    std::int32_t passos = 0;
    if (ev->direction == GDK_SCROLL_UP) passos = 1;
    if (ev->direction == GDK_SCROLL_DOWN) passos = -1;
    if (ev->direction == GDK_SCROLL_SMOOTH) {
        l->roda -= ev->delta_y;  // positive delta_y turns towards the user
        passos = static_cast<std::int32_t>(std::trunc(l->roda));
        l->roda -= passos;
    }
    if (ev->direction == GDK_SCROLL_LEFT || ev->direction == GDK_SCROLL_RIGHT) return FALSE;
    // A smooth turn short of a notch goes too (no steps): whoever zooms keeps it from the page all the same.
    return publicar_ponteiro(l, PonteiroWebview::Tipo::roda, true, passos) ? TRUE : FALSE;
}

// The side buttons act on release, as the shell page's own back button does; the page still sees them.
gboolean ao_soltar_botao(GtkWidget*, GdkEventButton* ev, gpointer d) {
    auto* l = static_cast<LigacaoTeclas*>(d);
    if (ev->type != GDK_BUTTON_RELEASE || (ev->button != 8 && ev->button != 9)) return FALSE;
    (void)publicar_ponteiro(l, ev->button == 8 ? PonteiroWebview::Tipo::botao_voltar : PonteiroWebview::Tipo::botao_avancar,
                            (ev->state & GDK_CONTROL_MASK) != 0, 0);
    return FALSE;
}

}  // namespace

TeclaWebview tecla_do_evento(const std::string& rotulo, const GdkEventKey* ev) {
    TeclaWebview t;
    t.rotulo = rotulo;
    t.pressionada = ev->type == GDK_KEY_PRESS;
    t.codigo = codigo_da_tecla(ev);
    t.ctrl = (ev->state & GDK_CONTROL_MASK) != 0;
    t.shift = (ev->state & GDK_SHIFT_MASK) != 0;
    t.alt = (ev->state & GDK_MOD1_MASK) != 0;
    t.altgr = (ev->state & GDK_MOD5_MASK) != 0 || ev->keyval == GDK_KEY_ISO_Level3_Shift;
    return t;
}

// A site's view placed out of its window's sight (a tab not shown sits far outside it) is taken off the screen
// for the engine too, so its page reports itself hidden and is throttled as a hidden page; and it never keeps the
// keyboard, which would send what the user types to a page they do not see: the window's own page takes it over.
void teclado_conferir_vista(EstadoGtk& e, WebviewGtk& w) {
    if (w.interna || !w.na_camada) return;
    auto j = e.janelas.find(w.janela);
    if (j == e.janelas.end()) return;
    GtkWidget* v = GTK_WIDGET(w.view);
    int largura = 0, altura = 0;
    gtk_widget_get_size_request(v, &largura, &altura);
    if (largura <= 0) largura = gtk_widget_get_allocated_width(v);
    if (altura <= 0) altura = gtk_widget_get_allocated_height(v);
    int largura_janela = 0, altura_janela = 0;
    gtk_window_get_size(GTK_WINDOW(j->second.janela), &largura_janela, &altura_janela);
    const bool fora = w.x + largura <= 0 || w.y + altura <= 0 || w.x >= largura_janela || w.y >= altura_janela;
    if (fora && gtk_window_get_focus(GTK_WINDOW(j->second.janela)) == v) {
        GtkWidget* pagina = gtk_bin_get_child(GTK_BIN(j->second.camadas));
        if (pagina && pagina != v) gtk_widget_grab_focus(pagina);
    }
    if (gtk_widget_get_child_visible(v) == fora) gtk_widget_set_child_visible(v, !fora);
}

void teclas_conectar(EstadoGtk& e, const std::string& rotulo, WebKitWebView* view) {
    auto* l = new LigacaoTeclas{&e, rotulo};
    g_signal_connect_data(
        view, "key-press-event", G_CALLBACK(ao_tecla_livre), l, +[](gpointer d, GClosure*) { delete static_cast<LigacaoTeclas*>(d); },
        G_CONNECT_AFTER);
    g_signal_connect(view, "scroll-event", G_CALLBACK(ao_rolar), l);
    g_signal_connect(view, "button-release-event", G_CALLBACK(ao_soltar_botao), l);
    // The list is the view's and goes with it, and this handler's record with the list.
    g_signal_connect_data(
        webkit_web_view_get_back_forward_list(view), "changed",
        G_CALLBACK(+[](WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer d) {
            auto* l = static_cast<LigacaoTeclas*>(d);
            if (l->e->webviews_gtk) l->e->webviews_gtk->publicar_evento(EventoWebview{EventoWebview::Tipo::historico, l->rotulo, false});
        }),
        new LigacaoTeclas{&e, rotulo}, +[](gpointer d, GClosure*) { delete static_cast<LigacaoTeclas*>(d); }, GConnectFlags(0));
}

}  // namespace plataforma::gtk
