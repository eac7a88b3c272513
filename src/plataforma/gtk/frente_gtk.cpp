// The window manager's record of the active window, as GDK reports it: a filter on the root window's events sees
// each change of its _NET_ACTIVE_WINDOW property, so the foreground watch asks X again only when something changed.
// Kept apart because X11's own header defines names (None, Status, True...) the rest of the back end must not see.
#include "plataforma/gtk/estado_gtk.hpp"

#include <gdk/gdkx.h>

namespace plataforma::gtk {

namespace {

struct OuvinteFrente {
    std::function<void()> aviso;
    Atom ativa = 0;
    GdkWindow* raiz = nullptr;
};

GdkFilterReturn filtrar(GdkXEvent* x, GdkEvent*, gpointer dados) {
    const auto* e = static_cast<const XEvent*>(x);
    const auto* o = static_cast<const OuvinteFrente*>(dados);
    if (e->type == PropertyNotify && e->xproperty.atom == o->ativa) o->aviso();
    return GDK_FILTER_CONTINUE;
}

}  // namespace

std::shared_ptr<void> frente_ouvir_raiz(std::function<void()> aviso) {
    GdkDisplay* d = gdk_display_get_default();
    if (!d || !GDK_IS_X11_DISPLAY(d)) return nullptr;
    auto o = std::make_shared<OuvinteFrente>();
    o->aviso = std::move(aviso);
    o->ativa = gdk_x11_get_xatom_by_name_for_display(d, "_NET_ACTIVE_WINDOW");
    o->raiz = gdk_screen_get_root_window(gdk_display_get_default_screen(d));
    // The root's property changes reach only the clients that select them; GDK itself may already.
    gdk_window_set_events(o->raiz, static_cast<GdkEventMask>(gdk_window_get_events(o->raiz) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(o->raiz, filtrar, o.get());
    return std::shared_ptr<void>(o.get(), [o](void*) { gdk_window_remove_filter(o->raiz, filtrar, o.get()); });
}

}  // namespace plataforma::gtk
