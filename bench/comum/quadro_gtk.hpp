#pragma once
// Waiting for the window's next painted frame in the GTK benchmarks: what the user waits for after a move, and
// something the platform layer has no call for. Include only in *_gtk_bench.cpp files.
#include <gtk/gtk.h>

#include <functional>
#include <utility>

namespace qel::bench {

namespace detail {

struct EsperaQuadro {
    std::function<void()> fn;
    gulong id = 0;
};

inline void ao_pintar(GdkFrameClock* quadro, gpointer dados) {
    auto* e = static_cast<EsperaQuadro*>(dados);
    g_signal_handler_disconnect(quadro, e->id);
    auto fn = std::move(e->fn);
    delete e;
    fn();
}

}  // namespace detail

// Runs `fn` once, right after the visible window's next painted frame (at once when no window can paint).
inline void depois_do_quadro(std::function<void()> fn) {
    GtkWidget* janela = nullptr;
    GList* todas = gtk_window_list_toplevels();
    for (GList* l = todas; l; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data))) janela = GTK_WIDGET(l->data);
    g_list_free(todas);
    GdkFrameClock* quadro = janela ? gtk_widget_get_frame_clock(janela) : nullptr;
    if (!quadro) {
        fn();
        return;
    }
    auto* e = new detail::EsperaQuadro{std::move(fn)};
    e->id = g_signal_connect(quadro, "after-paint", G_CALLBACK(detail::ao_pintar), e);
    gtk_widget_queue_draw(janela);
}

}  // namespace qel::bench
