/* A small window for the input tests: an entry and a button. It tells on stdout, one line each:
 *   pronta XID EX EY EW EH BX BY BW BH   (its X window, the entry's and the button's rectangles in root coordinates)
 *   ativada TEXT                          (Enter in the entry, with its text)
 *   clicada N                             (the button was clicked with mouse button N)
 *   rolou cima|baixo                      (one wheel notch over the window)
 * It takes the keyboard focus itself once shown, so it works with or without a window manager.
 * With the single argument "mapa" it prints a digest of the keyboard map instead ("mapa HEX") and exits. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static GtkWidget *entrada, *botao;
static guint ultimo_botao = 0;

static void retangulo(GtkWidget *w, int *x, int *y, int *l, int *a) {
    GtkAllocation al;
    gtk_widget_get_allocation(w, &al);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(w)), &ox, &oy);
    int wx = 0, wy = 0;
    gtk_widget_translate_coordinates(w, gtk_widget_get_toplevel(w), 0, 0, &wx, &wy);
    *x = ox + wx;
    *y = oy + wy;
    *l = al.width;
    *a = al.height;
}

static gboolean anunciar(gpointer janela) {
    GdkWindow *g = gtk_widget_get_window(GTK_WIDGET(janela));
    gdk_window_focus(g, GDK_CURRENT_TIME);
    gtk_widget_grab_focus(entrada);
    int ex, ey, el, ea, bx, by, bl, ba;
    retangulo(entrada, &ex, &ey, &el, &ea);
    retangulo(botao, &bx, &by, &bl, &ba);
    printf("pronta %lu %d %d %d %d %d %d %d %d\n", (unsigned long)gdk_x11_window_get_xid(g), ex, ey, el, ea, bx, by, bl, ba);
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static void ativada(GtkEntry *e, gpointer d) {
    (void)d;
    printf("ativada %s\n", gtk_entry_get_text(e));
    fflush(stdout);
}

static gboolean apertado(GtkWidget *w, GdkEventButton *ev, gpointer d) {
    (void)w, (void)d;
    ultimo_botao = ev->button;
    return FALSE;
}

static gboolean solto(GtkWidget *w, GdkEventButton *ev, gpointer d) {
    (void)d;
    GtkAllocation al;
    gtk_widget_get_allocation(w, &al);
    if (ev->button == ultimo_botao && ev->x >= 0 && ev->y >= 0 && ev->x < al.width && ev->y < al.height) {
        printf("clicada %u\n", ev->button);
        fflush(stdout);
    }
    return FALSE;
}

static gboolean rolou(GtkWidget *w, GdkEventScroll *ev, gpointer d) {
    (void)w, (void)d;
    if (ev->direction == GDK_SCROLL_UP || ev->direction == GDK_SCROLL_DOWN) {
        printf("rolou %s\n", ev->direction == GDK_SCROLL_UP ? "cima" : "baixo");
        fflush(stdout);
    }
    return TRUE;
}

static int mapa(void) {
    Display *d = XOpenDisplay(NULL);
    if (!d) return 1;
    int min = 0, max = 0, por = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym *m = XGetKeyboardMapping(d, (KeyCode)min, max - min + 1, &por);
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < (max - min + 1) * por; ++i) h = (h ^ (uint64_t)m[i]) * 1099511628211ull;
    XFree(m);
    XCloseDisplay(d);
    printf("mapa %016llx\n", (unsigned long long)h);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "mapa") == 0) return mapa();
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    GtkWidget *janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(janela), argc > 1 ? argv[1] : "janela-entrada");
    gtk_window_move(GTK_WINDOW(janela), 200, 150);
    gtk_window_set_default_size(GTK_WINDOW(janela), 400, 300);
    GtkWidget *caixa = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    entrada = gtk_entry_new();
    botao = gtk_button_new_with_label("Botão");
    gtk_widget_set_size_request(botao, 200, 80);
    gtk_box_pack_start(GTK_BOX(caixa), entrada, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(caixa), botao, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(janela), caixa);
    gtk_widget_add_events(janela, GDK_SCROLL_MASK);
    g_signal_connect(entrada, "activate", G_CALLBACK(ativada), NULL);
    g_signal_connect(botao, "button-press-event", G_CALLBACK(apertado), NULL);
    g_signal_connect(botao, "button-release-event", G_CALLBACK(solto), NULL);
    g_signal_connect(janela, "scroll-event", G_CALLBACK(rolou), NULL);
    g_signal_connect(janela, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(janela);
    g_timeout_add(300, anunciar, janela);
    gtk_main();
    return 0;
}
