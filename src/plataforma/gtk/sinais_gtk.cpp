// The signals of a WebKitGTK page that the application hears as webview events: focus, address, title, load
// phases, audio, developer tools, keys before the page sees them, and requests for new windows.
#include "base/log.hpp"
#include "plataforma/gtk/webviews_gtk.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace plataforma::gtk {

namespace {

struct LigacaoSinal {
    EstadoGtk* e;
    std::string rotulo;
    WebKitWebView* view;
    std::string pedida;  // the address the last top-level load started with
};

void publicar(LigacaoSinal* l, EventoWebview::Tipo tipo, bool ligado = false) {
    if (l->e->webviews_gtk) l->e->webviews_gtk->publicar_evento(EventoWebview{tipo, l->rotulo, ligado});
}

// A press of the user's (a key, a button, the screen) is a new gesture of the webview's. A key press the page did
// not get (the shell's shortcut) or that acts on nothing by itself (Ctrl, Shift) is none, and while it is the last
// press the page asks for no window with it.
void contar_gesto(LigacaoSinal* l, bool gesto = true) {
    auto it = l->e->webviews.find(l->rotulo);
    if (it == l->e->webviews.end()) return;
    if (gesto) ++it->second.gestos;
    it->second.sem_gesto = !gesto;
}

gboolean ao_apertar_botao(GtkWidget*, GdkEventButton* ev, gpointer d) {
    if (ev->type == GDK_BUTTON_PRESS) contar_gesto(static_cast<LigacaoSinal*>(d));
    return FALSE;
}

gboolean ao_tocar(GtkWidget*, GdkEventTouch* ev, gpointer d) {
    if (ev->type == GDK_TOUCH_BEGIN) contar_gesto(static_cast<LigacaoSinal*>(d));
    return FALSE;
}

// WebKit hands a key to the page and, when the page leaves it unused, sends it through GTK again, to the widget
// that has the keyboard by then; the view it came from takes that second pass for its own and lets it go on (to
// the keys a browser answers, teclas_gtk.cpp). When the keyboard moved in between (Ctrl+T, Ctrl+W, a tab shown or
// hidden), the key lands in another view, which would hand it to its page, while the first view would take its
// next key for that second pass and keep it from its page: the key goes back to the view it came from.
constexpr std::size_t kTeclasPassadas = 32;

gboolean ao_teclar(GtkWidget*, GdkEventKey* ev, gpointer d) {
    auto* l = static_cast<LigacaoSinal*>(d);
    auto& e = *l->e;
    const bool apertou = ev->type == GDK_KEY_PRESS;
    auto& passadas = e.teclas_passadas;
    const auto passada = std::find_if(passadas.begin(), passadas.end(), [&](const EstadoGtk::TeclaPassada& t) {
        return t.tempo == ev->time && t.codigo == ev->hardware_keycode && t.apertou == apertou;
    });
    if (passada != passadas.end()) {
        WebKitWebView* origem = passada->view;
        if (origem == l->view) {
            passadas.erase(passada);
            return FALSE;
        }
        const bool viva = std::any_of(e.webviews.begin(), e.webviews.end(), [origem](const auto& w) { return w.second.view == origem; });
        if (viva)
            gtk_widget_event(GTK_WIDGET(origem), reinterpret_cast<GdkEvent*>(ev));  // its own pass takes it out
        else
            passadas.erase(passada);
        return TRUE;
    }
    auto& tomadas = e.teclas_tomadas;
    // A shortcut's key is the shell's whole: its release reaches no page, also one that got the keyboard meanwhile
    // (the tab shown after Ctrl+W). A new press of the key starts afresh, in case its release went elsewhere.
    if (!apertou && tomadas.erase(ev->hardware_keycode)) return TRUE;
    // Connected before WebKit's own handler (the class handler runs last): TRUE keeps the key from the page.
    const bool tomada = e.webviews_gtk && e.webviews_gtk->publicar_tecla(tecla_do_evento(l->rotulo, ev));
    if (apertou) {
        if (tomada)
            tomadas.insert(ev->hardware_keycode);
        else
            tomadas.erase(ev->hardware_keycode);
        contar_gesto(l, !tomada && !ev->is_modifier);
    }
    if (tomada) return TRUE;
    passadas.push_back({l->view, ev->time, ev->hardware_keycode, apertou});
    if (passadas.size() > kTeclasPassadas) passadas.pop_front();
    return FALSE;
}

// A page woken from sleep goes back to where it was read (webviews_gtk.cpp, retomar_impl). The engine also puts a
// page loaded from history back where its history entry last left it (for the entry shown, usually its top), and
// on a busy machine it can do so after the load has finished, undoing a single scroll: the place is applied now and
// again every 16 ms for two seconds, unless the person scrolls, types, clicks or touches first.
void rolar_depois_de_acordar(WebviewGtk& w) {
    if (!w.rolar_ao_carregar) return;
    const std::string script =
        "(() => { const y = " + std::to_string(*w.rolar_ao_carregar) +
        "; let parar = false; const ate = performance.now() + 2000;"
        " for (const t of ['wheel', 'keydown', 'mousedown', 'touchstart'])"
        " addEventListener(t, () => { parar = true; }, { once: true, capture: true, passive: true });"
        " const ir = () => { if (parar) return; if (Math.abs(window.scrollY - y) >= 1) window.scrollTo(window.scrollX, y);"
        " if (performance.now() < ate) setTimeout(ir, 16); }; ir(); })();";
    w.rolar_ao_carregar.reset();
    webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

void mostrar_porta_recusada(LigacaoSinal* l, WebKitWebView* view);

void ao_carregar(WebKitWebView* view, WebKitLoadEvent evento, gpointer d) {
    auto* l = static_cast<LigacaoSinal*>(d);
    switch (evento) {
        case WEBKIT_LOAD_STARTED: {
            const char* uri = webkit_web_view_get_uri(view);
            l->pedida = uri ? uri : "";
            publicar(l, EventoWebview::Tipo::carregamento_comecou);
            break;
        }
        case WEBKIT_LOAD_COMMITTED:
            // A new document: its bridge starts with no listener, and tells again what it listens for.
            if (auto it = l->e->webviews.find(l->rotulo); it != l->e->webviews.end()) {
                it->second.ouvidos.clear();
                it->second.carregada = false;
            }
            publicar(l, EventoWebview::Tipo::conteudo_chegando);
            mostrar_porta_recusada(l, view);
            break;
        case WEBKIT_LOAD_FINISHED:
            if (auto it = l->e->webviews.find(l->rotulo); it != l->e->webviews.end()) {
                it->second.carregada = true;
                rolar_depois_de_acordar(it->second);
            }
            publicar(l, EventoWebview::Tipo::carregamento_terminou);
            break;
        default:
            break;
    }
}

// ---- failed loads ----
// Failures the user or the engine meant (a stop, a new load over this one, a download) are no failures to show.
std::optional<FalhaCarregamento::Motivo> motivo_da_falha(const GError* erro) {
    using M = FalhaCarregamento::Motivo;
    if (!erro) return M::outra;
    if (erro->domain == WEBKIT_NETWORK_ERROR) {
        if (erro->code == WEBKIT_NETWORK_ERROR_CANCELLED) return std::nullopt;
        if (erro->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL || erro->code == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST)
            return M::endereco;
        return M::outra;
    }
    if (erro->domain == WEBKIT_POLICY_ERROR) {
        if (erro->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE ||
            erro->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE)
            return std::nullopt;
        return M::endereco;
    }
    if (erro->domain == WEBKIT_PLUGIN_ERROR) {
        if (erro->code == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) return std::nullopt;
        return M::outra;
    }
    if (erro->domain == G_RESOLVER_ERROR) return M::nome_desconhecido;
    if (erro->domain == G_TLS_ERROR) return M::seguranca;
    if (erro->domain == G_IO_ERROR) {
        switch (erro->code) {
            case G_IO_ERROR_CANCELLED: return std::nullopt;
            case G_IO_ERROR_CONNECTION_REFUSED: return M::recusada;
            case G_IO_ERROR_TIMED_OUT: return M::tempo_esgotado;
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE: return M::sem_rede;
            default: return M::outra;
        }
    }
    return M::outra;
}

// Shows the application's page for the failure in place of the engine's; false leaves the failure to the engine.
bool mostrar_falha(LigacaoSinal* l, const char* uri, FalhaCarregamento::Motivo motivo, std::string detalhe) {
    auto it = l->e->webviews.find(l->rotulo);
    if (it == l->e->webviews.end() || it->second.interna || !l->e->webviews_gtk) return false;
    FalhaCarregamento f;
    f.rotulo = l->rotulo;
    f.url = uri ? uri : "";
    f.motivo = motivo;
    f.detalhe = std::move(detalhe);
    const auto html = l->e->webviews_gtk->perguntar_pagina_de_falha(f);
    if (!html) return false;
    // Loaded as the failed address's content and with it as its base: the address bar, history and the page's
    // own location keep the address that failed, so location.reload() tries it again (with no base the page would
    // be about:blank, and a reload would show an empty page).
    webkit_web_view_load_alternate_html(l->view, html->c_str(), f.url.c_str(), f.url.c_str());
    return true;
}

// The engine refuses the ports of other services (mail, file sharing...) without a failure: the load shows an empty
// document (about:blank) in the address's place. The failure page says why instead.
void mostrar_porta_recusada(LigacaoSinal* l, WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    if (g_strcmp0(uri, "about:blank") != 0 || !porta_recusada(l->pedida)) return;
    const std::string pedida = std::exchange(l->pedida, std::string());
    mostrar_falha(l, pedida.c_str(), FalhaCarregamento::Motivo::porta_bloqueada, "");
}

gboolean ao_falhar(WebKitWebView*, WebKitLoadEvent evento, gchar* uri, GError* erro, gpointer d) {
    // A failure after the document started to arrive leaves what arrived on screen.
    if (evento != WEBKIT_LOAD_STARTED) return FALSE;
    const auto motivo = motivo_da_falha(erro);
    if (!motivo) return FALSE;
    return mostrar_falha(static_cast<LigacaoSinal*>(d), uri, *motivo, erro && erro->message ? erro->message : "") ? TRUE : FALSE;
}

gboolean ao_falhar_tls(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags, gpointer d) {
    std::string detalhe;
    const std::pair<GTlsCertificateFlags, const char*> textos[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "certificado de uma autoridade desconhecida"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "certificado de outro nome"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "certificado ainda não válido"},
        {G_TLS_CERTIFICATE_EXPIRED, "certificado vencido"},
        {G_TLS_CERTIFICATE_REVOKED, "certificado revogado"},
        {G_TLS_CERTIFICATE_INSECURE, "certificado com algoritmo inseguro"},
    };
    for (const auto& [flag, texto] : textos) {
        if (!(flags & flag)) continue;
        if (!detalhe.empty()) detalhe += "; ";
        detalhe += texto;
    }
    if (detalhe.empty()) detalhe = "certificado recusado";
    return mostrar_falha(static_cast<LigacaoSinal*>(d), uri, FalhaCarregamento::Motivo::seguranca, detalhe) ? TRUE : FALSE;
}

// A site's process that ended on its own (a crash) or for its memory (the engine's limit, or our memory watch, which
// ends it from outside: the engine sees a crash) leaves an empty view: the failure page takes its place at the same
// address. The application's own ending of a sleeping tab's process is no failure.
void ao_processo_encerrado(WebKitWebView* view, WebKitWebProcessTerminationReason motivo, gpointer d) {
    if (motivo == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    auto* l = static_cast<LigacaoSinal*>(d);
    if (auto it = l->e->webviews.find(l->rotulo); it != l->e->webviews.end() && it->second.suspensa_em) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !*uri) return;
    if (motivo == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT || memoria_encerrou(*l->e, l->rotulo))
        mostrar_falha(l, uri, FalhaCarregamento::Motivo::memoria, "o processo da página passou do limite de memória");
    else
        mostrar_falha(l, uri, FalhaCarregamento::Motivo::pagina_encerrada, "o processo da página travou");
}

// What the web-process extension sends: a site message of the top frame, or the top document's DOMContentLoaded.
// Internal pages have the command bridge instead, and their views drop these.
gboolean ao_mensagem_do_processo(WebKitWebView*, WebKitUserMessage* mensagem, gpointer d) {
    auto* l = static_cast<LigacaoSinal*>(d);
    auto& e = *l->e;
    // Internal pages tell their process too, so that the memory watch leaves it alone.
    if (memoria_mensagem(e, l->rotulo, mensagem)) return TRUE;
    auto it = e.webviews.find(l->rotulo);
    if (it == e.webviews.end() || it->second.interna || !e.webviews_gtk) return TRUE;
    if (filtro_mensagem(e, l->rotulo, mensagem)) return TRUE;
    const char* nome = webkit_user_message_get_name(mensagem);
    GVariant* p = webkit_user_message_get_parameters(mensagem);
    if (g_strcmp0(nome, "qel-site") == 0 && p && g_variant_is_of_type(p, G_VARIANT_TYPE("(ss)"))) {
        const char* origem = nullptr;
        const char* texto = nullptr;
        g_variant_get(p, "(&s&s)", &origem, &texto);
        e.webviews_gtk->publicar_mensagem(MensagemSite{l->rotulo, origem, texto});
    } else if (g_strcmp0(nome, "qel-dom") == 0) {
        publicar(l, EventoWebview::Tipo::documento_pronto);
    }
    return TRUE;
}

// ---- new windows ----
// WebKit asks for the new view first and tells the features (size, position) only once the view exists, at
// ready-to-show. So a view related to the opener is made at once and kept out of sight; at ready-to-show the
// application sees the whole request and the view becomes a popup window or is dropped.
struct Pedido {
    EstadoGtk* e;
    std::string opener;
    std::string url;
    std::uint64_t gesto;
    // Only window.open carries window features: a link's or a form's target never asks for a size.
    bool pode_ter_tamanho;
    // The engine may send ready-to-show more than once for one view: it is given to a window, or dropped, once.
    bool atendido = false;
};

// Drops the reference ao_criar took; destroying it first ends its page at once.
void soltar_view(WebKitWebView* view) {
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
}

gboolean ao_decidir_popup(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo, gpointer d) {
    if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* l = static_cast<LigacaoSinal*>(d);
    return navegacao_recusar(*l->e, l->rotulo, decisao) ? TRUE : FALSE;
}

// The opener's window, when its view is in one.
GtkWindow* janela_do_opener(EstadoGtk& e, const std::string& opener) {
    auto it = e.webviews.find(opener);
    if (it == e.webviews.end()) return nullptr;
    GtkWidget* topo = gtk_widget_get_toplevel(GTK_WIDGET(it->second.view));
    return GTK_IS_WINDOW(topo) ? GTK_WINDOW(topo) : nullptr;
}

// The geometry WebKit reports is the page's features laid over a frame of the engine's: for window.open, the
// opener's window fitted into the screen's work area. A size that is that frame's, the window's own or the fitted
// one, was not asked for.
bool tamanho_da_janela(GtkWindow* janela, const GdkRectangle& g) {
    if (!janela) return false;
    int largura = 0, altura = 0;
    gtk_window_get_size(janela, &largura, &altura);
    if (g.width == largura && g.height == altura) return true;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(janela));
    GdkMonitor* monitor = gw ? gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw) : nullptr;
    if (!monitor) return false;
    GdkRectangle area{0, 0, 0, 0};
    gdk_monitor_get_workarea(monitor, &area);
    return g.width == std::clamp(largura, 100, std::max(100, area.width)) &&
           g.height == std::clamp(altura, 100, std::max(100, area.height));
}

void ao_pronta_para_mostrar(WebKitWebView* nova, gpointer d) {
    auto* p = static_cast<Pedido*>(d);
    if (std::exchange(p->atendido, true)) return;
    auto& e = *p->e;
    PedidoNovaJanela pedido;
    pedido.rotulo = p->opener;
    pedido.url = p->url;
    pedido.gesto = p->gesto;
    GdkRectangle g{0, 0, 0, 0};
    WebKitWindowProperties* props = webkit_web_view_get_window_properties(nova);
    webkit_window_properties_get_geometry(props, &g);
    GtkWindow* janela_opener = janela_do_opener(e, p->opener);
    const bool pediu_tamanho = p->pode_ter_tamanho && g.width > 0 && g.height > 0 && !tamanho_da_janela(janela_opener, g);
    if (pediu_tamanho) pedido.tamanho = std::pair<double, double>(g.width, g.height);
    if (pediu_tamanho && (g.x != 0 || g.y != 0)) pedido.posicao = std::pair<double, double>(g.x, g.y);
    std::optional<JanelaPopup> popup;
    if (e.webviews_gtk) popup = e.webviews_gtk->perguntar_nova_janela(pedido);
    JanelaGtk* janela = nullptr;
    if (popup) {
        OpcoesJanela o;
        o.titulo = popup->titulo;
        if (pedido.tamanho) {
            o.largura = pedido.tamanho->first, o.altura = pedido.tamanho->second;
        } else if (janela_opener) {
            // A window the page gave no size gets its opener's.
            int largura = 0, altura = 0;
            gtk_window_get_size(janela_opener, &largura, &altura);
            o.largura = largura, o.altura = altura;
        }
        janela = janela_criar(e, popup->rotulo, o);
    }
    if (!janela) {
        // Dropped after this signal returns: WebKit is still inside its window-opening steps.
        postar(e, [nova] { soltar_view(nova); });
        return;
    }
    gtk_container_add(GTK_CONTAINER(janela->camadas), GTK_WIDGET(nova));
    g_object_unref(nova);  // the window holds it now
    if (pedido.posicao) gtk_window_move(GTK_WINDOW(janela->janela), g.x, g.y);
    WebviewGtk w;
    w.janela = popup->rotulo;
    w.view = nova;
    w.conteudo = webkit_web_view_get_user_content_manager(nova);
    e.webviews[popup->rotulo] = w;
    sinais_conectar(e, popup->rotulo, nova);
    // Its address may have moved on since it was asked for (the page's own navigation started before this signal).
    if (e.webviews_gtk) e.webviews_gtk->publicar_evento(EventoWebview{EventoWebview::Tipo::endereco, popup->rotulo, false});
    // Its first load is already under way; what it loads next is asked like a tab's.
    g_signal_connect_data(
        nova, "decide-policy", G_CALLBACK(ao_decidir_popup), new LigacaoSinal{&e, popup->rotulo, nova},
        +[](gpointer p, GClosure*) { delete static_cast<LigacaoSinal*>(p); }, GConnectFlags(0));
    gtk_widget_show(GTK_WIDGET(nova));
    gtk_widget_show(janela->janela);
}

GtkWidget* ao_criar(WebKitWebView* view, WebKitNavigationAction* acao, gpointer d) {
    auto* l = static_cast<LigacaoSinal*>(d);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(acao));
    // Refused here, before any view is made: a loop of window.open in one click would make one view for each call.
    auto it = l->e->webviews.find(l->rotulo);
    if (it == l->e->webviews.end() || !l->e->webviews_gtk) return nullptr;
    // The engine lets a key-down of Ctrl alone open a window; a page that does so in the Ctrl of the shell's
    // Ctrl+T is refused, without the notice of a click's extra windows.
    if (it->second.sem_gesto) return nullptr;
    const std::uint64_t gesto = it->second.gestos;
    if (!l->e->webviews_gtk->perguntar_gesto(l->rotulo, gesto)) return nullptr;
    // A page of its own, with no channel to the host: no bridge, no site scripts.
    WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
    auto* nova =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, "user-content-manager", conteudo, nullptr));
    g_object_unref(conteudo);
    g_object_ref_sink(nova);  // ours until a window takes it
    const auto tipo = webkit_navigation_action_get_navigation_type(acao);
    const bool pode_ter_tamanho = tipo != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && tipo != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED &&
                                  tipo != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
    g_signal_connect_data(
        nova, "ready-to-show", G_CALLBACK(ao_pronta_para_mostrar),
        new Pedido{l->e, l->rotulo, uri ? uri : "", gesto, pode_ter_tamanho},
        +[](gpointer p, GClosure*) { delete static_cast<Pedido*>(p); }, GConnectFlags(0));
    return GTK_WIDGET(nova);
}

}  // namespace

bool link_em_nova_aba(EstadoGtk& e, const std::string& rotulo, WebKitPolicyDecision* decisao) {
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
    if (webkit_navigation_action_get_navigation_type(nav) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
    const bool meio = webkit_navigation_action_get_mouse_button(nav) == 2;
    const bool ctrl = (webkit_navigation_action_get_modifiers(nav) & GDK_CONTROL_MASK) != 0;
    if (!meio && !ctrl) return false;
    auto it = e.webviews.find(rotulo);
    if (it == e.webviews.end() || !e.webviews_gtk) return false;
    // The link stays where it is either way; the new tab obeys the same one-per-gesture rule as a page's requests.
    webkit_policy_decision_ignore(decisao);
    const std::uint64_t gesto = it->second.gestos;
    if (!e.webviews_gtk->perguntar_gesto(rotulo, gesto)) return true;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    PedidoNovaJanela pedido;
    pedido.rotulo = rotulo;
    pedido.url = uri ? uri : "";
    pedido.gesto = gesto;
    // A request with no size never gets a window (the application opens a tab), so there is no view to give one.
    (void)e.webviews_gtk->perguntar_nova_janela(pedido);
    return true;
}

void sinais_conectar(EstadoGtk& e, const std::string& rotulo, WebKitWebView* view) {
    auto* l = new LigacaoSinal{&e, rotulo, view};
    // The first connection owns the record; the others share it (the view outlives them all).
    g_signal_connect_data(
        view, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer d) {
            auto* l = static_cast<LigacaoSinal*>(d);
            webview_esquecer(*l->e, l->rotulo, WEBKIT_WEB_VIEW(w));
        }),
        l, +[](gpointer d, GClosure*) { delete static_cast<LigacaoSinal*>(d); }, GConnectFlags(0));
    g_signal_connect(view, "notify::uri", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer d) {
                         publicar(static_cast<LigacaoSinal*>(d), EventoWebview::Tipo::endereco);
                     }),
                     l);
    g_signal_connect(view, "notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer d) {
                         publicar(static_cast<LigacaoSinal*>(d), EventoWebview::Tipo::titulo);
                     }),
                     l);
    g_signal_connect(view, "notify::is-playing-audio", G_CALLBACK(+[](GObject* o, GParamSpec*, gpointer d) {
                         publicar(static_cast<LigacaoSinal*>(d), EventoWebview::Tipo::audio,
                                  webkit_web_view_is_playing_audio(WEBKIT_WEB_VIEW(o)));
                     }),
                     l);
    g_signal_connect(view, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                         publicar(static_cast<LigacaoSinal*>(d), EventoWebview::Tipo::foco);
                         return FALSE;
                     }),
                     l);
    g_signal_connect(view, "load-changed", G_CALLBACK(ao_carregar), l);
    g_signal_connect(view, "load-failed", G_CALLBACK(ao_falhar), l);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(ao_falhar_tls), l);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(ao_processo_encerrado), l);
    g_signal_connect(view, "button-press-event", G_CALLBACK(ao_apertar_botao), l);
    g_signal_connect(view, "touch-event", G_CALLBACK(ao_tocar), l);
    g_signal_connect(view, "key-press-event", G_CALLBACK(ao_teclar), l);
    g_signal_connect(view, "key-release-event", G_CALLBACK(ao_teclar), l);
    g_signal_connect(view, "create", G_CALLBACK(ao_criar), l);
    g_signal_connect(view, "user-message-received", G_CALLBACK(ao_mensagem_do_processo), l);
    menu_conectar(e, rotulo, view);
    teclas_conectar(e, rotulo, view);
    // The inspector may report its closing while the view is being disposed: it keeps a record of its own.
    WebKitWebInspector* inspetor = webkit_web_view_get_inspector(view);
    auto* li = new LigacaoSinal{&e, rotulo, view};
    g_object_set_data_full(
        G_OBJECT(inspetor), "qel-ligacao", li, +[](gpointer d) { delete static_cast<LigacaoSinal*>(d); });
    l = li;
    g_signal_connect(inspetor, "open-window", G_CALLBACK(+[](WebKitWebInspector*, gpointer d) -> gboolean {
                         publicar(static_cast<LigacaoSinal*>(d), EventoWebview::Tipo::ferramentas, true);
                         return FALSE;
                     }),
                     l);
    g_signal_connect(inspetor, "attach", G_CALLBACK(+[](WebKitWebInspector*, gpointer d) -> gboolean {
                         publicar(static_cast<LigacaoSinal*>(d), EventoWebview::Tipo::ferramentas, true);
                         return FALSE;
                     }),
                     l);
    g_signal_connect(inspetor, "closed", G_CALLBACK(+[](WebKitWebInspector*, gpointer d) {
                         publicar(static_cast<LigacaoSinal*>(d), EventoWebview::Tipo::ferramentas, false);
                     }),
                     l);
}

}  // namespace plataforma::gtk
