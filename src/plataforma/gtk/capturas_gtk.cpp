// Engine work on WebKitGTK that answers later: a snapshot of a webview's visible region as PNG bytes, and the
// clearing of the browsing data of a webview's data manager. WebKit calls back on the main thread; the PNG is
// encoded on the blocking pool, never on the main thread.
#include "base/runtime.hpp"
#include "plataforma/gtk/webviews_gtk.hpp"

#include <cairo.h>

#include <memory>

namespace plataforma::gtk {

namespace {

cairo_status_t anexar_png(void* destino, const unsigned char* dados, unsigned int n) {
    static_cast<std::string*>(destino)->append(reinterpret_cast<const char*>(dados), n);
    return CAIRO_STATUS_SUCCESS;
}

// Takes over the surface's reference.
void codificar_e_entregar(cairo_surface_t* superficie, Entrega<std::string> entregar) {
    base::runtime().bloqueante([superficie, entregar] {
        std::string png;
        const bool ok = cairo_surface_write_to_png_stream(superficie, anexar_png, &png) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(superficie);
        if (ok)
            entregar.entregar(std::move(png));
        else
            entregar.nada();
    });
}

void ao_capturar(GObject* fonte, GAsyncResult* resultado, gpointer dados) {
    std::unique_ptr<Entrega<std::string>> entregar(static_cast<Entrega<std::string>*>(dados));
    GError* erro = nullptr;
    cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(fonte), resultado, &erro);
    if (!s) {
        g_clear_error(&erro);
        entregar->nada();
        return;
    }
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_width(s) <= 0 || cairo_image_surface_get_height(s) <= 0) {
        cairo_surface_destroy(s);
        entregar->nada();
        return;
    }
    codificar_e_entregar(s, *entregar);
}

using EntregaLimpeza = Entrega<std::expected<void, std::string>>;

void ao_limpar(GObject* fonte, GAsyncResult* resultado, gpointer dados) {
    std::unique_ptr<EntregaLimpeza> entregar(static_cast<EntregaLimpeza*>(dados));
    GError* erro = nullptr;
    if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(fonte), resultado, &erro)) {
        entregar->entregar({});
        return;
    }
    std::string texto = erro && erro->message ? erro->message : "erro desconhecido do WebKit";
    g_clear_error(&erro);
    entregar->entregar(std::unexpected(std::move(texto)));
}

// What WebKit keeps of each kind. Saved passwords, form data and an engine-side browsing history have no store
// in WebKitGTK (the application saves none), so those kinds clear nothing here.
WebKitWebsiteDataTypes tipos_webkit(std::uint32_t tipos) {
    int t = 0;
    if (tipos & dados::kCookies) t |= WEBKIT_WEBSITE_DATA_COOKIES;
    if (tipos & dados::kCacheDisco) t |= WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE;
    if (tipos & dados::kCacheArmazenamento) t |= WEBKIT_WEBSITE_DATA_DOM_CACHE;
    return static_cast<WebKitWebsiteDataTypes>(t);
}

}  // namespace

bool WebviewsGtk::capturar_impl(std::string_view r, Entrega<std::string> entregar) {
    afirmar_principal(m_e, "webviews.capturar");
    WebviewGtk* w = achar(r);
    if (!w) return false;
    webkit_web_view_get_snapshot(w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, ao_capturar,
                                 new Entrega<std::string>(std::move(entregar)));
    return true;
}

bool WebviewsGtk::limpar_dados_impl(std::string_view r, const LimpezaDados& pedido,
                                    Entrega<std::expected<void, std::string>> entregar) {
    afirmar_principal(m_e, "webviews.limpar_dados");
    WebviewGtk* w = achar(r);
    if (!w) return false;
    const WebKitWebsiteDataTypes tipos = tipos_webkit(pedido.tipos);
    if (tipos == 0) {
        entregar.entregar({});
        return true;
    }
    // WebKit clears what changed within a span that ends now (0: all time). The period's end lies a little in
    // the future, so "up to now" covers it.
    GTimeSpan span = 0;
    if (pedido.inicio > 0) {
        const double agora_us = static_cast<double>(g_get_real_time());
        span = std::max<GTimeSpan>(1, static_cast<GTimeSpan>(agora_us - pedido.inicio * 1e6));
    }
    WebKitWebsiteDataManager* gerente = webkit_web_view_get_website_data_manager(w->view);
    webkit_website_data_manager_clear(gerente, tipos, span, nullptr, ao_limpar, new EntregaLimpeza(std::move(entregar)));
    return true;
}

}  // namespace plataforma::gtk
