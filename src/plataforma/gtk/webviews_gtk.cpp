// Webviews by label on WebKitGTK. Each webview gets its own content manager, so a script message always tells
// which webview sent it: internal pages get the command bridge (a message handler with reply), site pages get
// only the one-way "qel-" message channel. The two never share a manager.
#include "plataforma/gtk/webviews_gtk.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/uuid.hpp"
#include "plataforma/evento.hpp"
#include "plataforma/permissoes.hpp"
#include "plataforma/ponte.hpp"
#include "plataforma/quadros.hpp"

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plataforma::gtk {

namespace {

struct Ligacao {
    EstadoGtk* e;
    std::string rotulo;
};

bool uri_interna(const char* uri) { return uri && g_str_has_prefix(uri, kPrefixoInterno); }

// Answers a page's call on the main thread, where WebKit objects may be touched: the answer text (ponte.hpp)
// as a string. An answer given on the main thread (most commands answer inside
// the call) goes at once; one from another thread is posted there.
class RespostaGtk final : public Resposta {
public:
    RespostaGtk(EstadoGtk& e, WebKitScriptMessageReply* reply, JSCContext* ctx)
        : m_fila(e.fila),
          m_principal(e.thread_principal),
          m_reply(webkit_script_message_reply_ref(reply)),
          m_ctx(JSC_CONTEXT(g_object_ref(ctx))) {}
    ~RespostaGtk() override {
        if (!respondida()) enviar_erro("a chamada terminou sem resposta");
        // The reply must be released on the main thread too.
        no_principal([reply = m_reply, ctx = m_ctx] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(ctx);
        });
    }

protected:
    void enviar_json(std::string texto) override { enviar_texto(ponte_resposta_json(texto)); }
    void enviar_erro(std::string texto) override { enviar_texto(ponte_resposta_erro(texto)); }
    // The reply crosses to the web process as a serialised value, and an ArrayBuffer made here does not survive
    // that trip: the bytes go as text too, base64 after their letter.
    void enviar_bytes(std::string dados) override { enviar_texto(ponte_resposta_bytes(dados)); }

private:
    void enviar_texto(std::string texto) {
        enviar([texto = std::move(texto)](JSCContext* ctx) { return valor_de(ctx, texto); });
    }
    // JavaScriptCore takes the UTF-8 with its length, so a NUL inside stays. It copies the text into a string of
    // its own and does not take the GBytes: ours to release, or every answer would stay in memory whole.
    static JSCValue* valor_de(JSCContext* ctx, const std::string& texto) {
        GBytes* bytes = g_bytes_new(texto.data(), texto.size());
        JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
        g_bytes_unref(bytes);
        return v;
    }
    template <typename F>
    void enviar(F&& fazer_valor) {
        auto* reply = webkit_script_message_reply_ref(m_reply);
        auto* ctx = JSC_CONTEXT(g_object_ref(m_ctx));
        no_principal([reply, ctx, fazer = std::forward<F>(fazer_valor)] {
            JSCValue* v = fazer(ctx);
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(reply);
            g_object_unref(ctx);
        });
    }
    template <typename F>
    void no_principal(F&& fn) {
        if (std::this_thread::get_id() == m_principal)
            fn();
        else
            postar(m_fila, std::forward<F>(fn));
    }
    // The queue, not the back end: an answer may come from a worker after the back end went.
    std::shared_ptr<FilaGtk> m_fila;
    std::thread::id m_principal;
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_ctx;
};

// A message of the bridge: the policy that reads and answers it is the base's (Plataforma::ponte_receber).
gboolean ao_chamar(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* reply, gpointer dados) {
    auto* lig = static_cast<Ligacao*>(dados);
    auto& e = *lig->e;
    auto resposta = std::make_unique<RespostaGtk>(e, reply, jsc_value_get_context(valor));
    auto it = e.webviews.find(lig->rotulo);
    OrigemPonte origem;
    origem.webview = lig->rotulo;
    // Anything but a string is no message of the bridge: the empty text is refused as such.
    std::string texto;
    if (jsc_value_is_string(valor)) {
        GBytes* b = jsc_value_to_string_as_bytes(valor);
        gsize n = 0;
        const auto* p = static_cast<const char*>(g_bytes_get_data(b, &n));
        texto.assign(p ? p : "", n);
        g_bytes_unref(b);
    }
    if (it != e.webviews.end()) {
        origem.janela = it->second.janela;
        // The bridge lives only on internal webviews, but a webview's page could have been replaced: only a
        // page served from our own scheme counts as ours. And only the top frame's bridge script knows the
        // webview's token (ponte.js): a frame of the page, which the engine gives the same channel, does not.
        const std::string& ficha = it->second.ficha;
        const bool com_ficha = !ficha.empty() && texto.size() > ficha.size() && texto.compare(0, ficha.size(), ficha) == 0 &&
                               texto[ficha.size()] == '\n';
        origem.interna = it->second.interna && com_ficha && uri_interna(webkit_web_view_get_uri(it->second.view));
        if (com_ficha) texto.erase(0, ficha.size() + 1);
        else if (it->second.interna) base::log("webview", "mensagem da ponte sem a ficha da página em {}", lig->rotulo);
    }
    if (!e.plataforma) {
        resposta->erro("o aplicativo está encerrando");
        return TRUE;
    }
    e.plataforma->ponte_receber(origem, texto, std::move(resposta));
    return TRUE;
}

// The top document of an internal webview is one of our pages. The navigation decision lets the sites its page
// names through (they may load in a frame) without telling a frame from the top document; the decision on the
// response does tell, and a top document of one of those addresses is refused there, before it replaces the page.
bool topo_interno_recusar(const Ligacao& lig, WebKitPolicyDecision* decisao) {
    auto it = lig.e->webviews.find(lig.rotulo);
    if (it == lig.e->webviews.end() || !it->second.interna) return false;
    auto* resposta = WEBKIT_RESPONSE_POLICY_DECISION(decisao);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(resposta)) return false;
    const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(resposta));
    if (uri_interna(uri) || (uri && g_str_has_prefix(uri, "about:"))) return false;
    base::log("webview", "navegação recusada em página interna: {}", uri ? uri : "");
    webkit_policy_decision_ignore(decisao);
    return true;
}

gboolean ao_decidir(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo, gpointer dados) {
    auto* lig = static_cast<Ligacao*>(dados);
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        if (topo_interno_recusar(*lig, decisao)) return TRUE;
        return downloads_decidir_resposta(decisao) ? TRUE : FALSE;
    }
    if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
    auto* pedido = webkit_navigation_action_get_request(nav);
    const char* uri = webkit_uri_request_get_uri(pedido);
    auto it = lig->e->webviews.find(lig->rotulo);
    if (it == lig->e->webviews.end()) return FALSE;
    // An internal webview keeps its bridge, so it must never show anything but our own pages, and in a frame the
    // sites its page names (never as the top document: topo_interno_recusar).
    if (it->second.interna) {
        if (uri_interna(uri) || g_str_has_prefix(uri, "about:")) return FALSE;
        if (uri && quadro_permitido(it->second.quadros_permitidos, uri)) return FALSE;
        base::log("webview", "navegação recusada em página interna: {}", uri ? uri : "");
        webkit_policy_decision_ignore(decisao);
        return TRUE;
    }
    if (link_em_nova_aba(*lig->e, lig->rotulo, decisao)) return TRUE;
    return navegacao_recusar(*lig->e, lig->rotulo, decisao) ? TRUE : FALSE;
}

// Device and feature requests follow one policy (plataforma/permissoes.hpp): camera and microphone for our own
// pages only.
PedidoPermissao pedido_de(WebKitPermissionRequest* pedido) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(pedido)) return PedidoPermissao::outro;
    auto* midia = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(pedido);
    if (webkit_user_media_permission_is_for_display_device(midia)) return PedidoPermissao::tela;
    const bool video = webkit_user_media_permission_is_for_video_device(midia);
    const bool audio = webkit_user_media_permission_is_for_audio_device(midia);
    if (video && audio) return PedidoPermissao::camera_e_microfone;
    if (video) return PedidoPermissao::camera;
    return audio ? PedidoPermissao::microfone : PedidoPermissao::outro;
}

gboolean ao_pedir_permissao(WebKitWebView* view, WebKitPermissionRequest* pedido, gpointer dados) {
    auto* lig = static_cast<Ligacao*>(dados);
    auto it = lig->e->webviews.find(lig->rotulo);
    const bool interna = it != lig->e->webviews.end() && it->second.interna;
    const char* uri = webkit_web_view_get_uri(view);
    if (decidir_permissao(uri ? uri : "", interna, pedido_de(pedido)) == DecisaoPermissao::permitir) {
        webkit_permission_request_allow(pedido);
    } else {
        base::log("webview", "permissão negada a {}", uri ? uri : "");
        webkit_permission_request_deny(pedido);
    }
    return TRUE;
}

// The primary press inside an internal page, kept on its window: a drag area asks to move the window from it.
gboolean ao_apertar(GtkWidget*, GdkEventButton* ev, gpointer d) {
    auto* lig = static_cast<Ligacao*>(d);
    auto w = lig->e->webviews.find(lig->rotulo);
    if (w == lig->e->webviews.end() || ev->button != 1) return FALSE;
    auto j = lig->e->janelas.find(w->second.janela);
    if (j == lig->e->janelas.end()) return FALSE;
    if (ev->type == GDK_BUTTON_PRESS) {
        j->second.botao_apertado = true;
        j->second.aperto_x = ev->x_root;
        j->second.aperto_y = ev->y_root;
        j->second.aperto_tempo = ev->time;
    } else if (ev->type == GDK_BUTTON_RELEASE) {
        j->second.botao_apertado = false;
    }
    return FALSE;  // the page still gets its press
}

void adicionar_script(WebKitUserContentManager* conteudo, const char* fonte) {
    auto* s = webkit_user_script_new(fonte, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                     nullptr, nullptr);
    webkit_user_content_manager_add_script(conteudo, s);
    webkit_user_script_unref(s);
}

int px(double v) { return static_cast<int>(std::lround(v)); }

// The bridge script with the page's feature flags spliced in, re-serialised so only a JSON object gets in, and
// the webview's token (a UUID: only hex digits and dashes).
std::string ponte_com_capacidades(const std::string& capacidades_json, const std::string& ficha) {
    auto valor = base::json_ler(capacidades_json);
    const std::string objeto = valor && valor->is_object() ? base::json_texto(*valor) : std::string("{}");
    std::string ponte = kPonteJs;
    for (const auto& [marca, texto] : {std::pair<std::string, std::string>{"__CAPACIDADES__", objeto}, {"__FICHA__", "'" + ficha + "'"}})
        if (auto pos = ponte.find(marca); pos != std::string::npos) ponte.replace(pos, marca.size(), texto);
    return ponte;
}

// The layer covers the window; where it has no child, input reaches the page below. The overlay's pass-through
// would do that, but GDK then looks for the window under the pointer inside a child webview with the point in the
// layer's coordinates, off by the webview's place: the engine's own widgets inside it (an alert's buttons, the
// docked inspector) took no click. The layer takes input only over its shown children instead.
void camada_recortar_entrada(GtkWidget* camada) {
    GdkWindow* janela = gtk_widget_get_window(camada);
    if (!janela) return;
    cairo_region_t* regiao = cairo_region_create();
    GList* filhos = gtk_container_get_children(GTK_CONTAINER(camada));
    for (GList* l = filhos; l; l = l->next) {
        GtkWidget* f = GTK_WIDGET(l->data);
        if (!gtk_widget_get_visible(f) || !gtk_widget_get_child_visible(f)) continue;
        GtkAllocation a;
        gtk_widget_get_allocation(f, &a);
        const cairo_rectangle_int_t r{a.x, a.y, a.width, a.height};
        cairo_region_union_rectangle(regiao, &r);
    }
    g_list_free(filhos);
    gdk_window_input_shape_combine_region(janela, regiao, 0, 0);
    cairo_region_destroy(regiao);
}

// GtkFixed gives a child moved, resized or put back its place only at the next frame's layout, and the layer takes
// input over its new place only then: until that frame a press there goes to the window's own page. A tab just shown
// has the keyboard at once (focar), so a click on it in that frame would land on the page and take the keyboard
// from the tab the user clicked. The child takes now the place the layout would give it (as
// gtk_fixed_size_allocate does), and the layer the input over it.
void camada_aplicar(GtkWidget* v) {
    GtkWidget* camada = gtk_widget_get_parent(v);
    if (!GTK_IS_FIXED(camada) || !gtk_widget_get_realized(camada)) return;
    if (gtk_widget_get_visible(v)) {
        int x = 0, y = 0;
        gtk_container_child_get(GTK_CONTAINER(camada), v, "x", &x, "y", &y, nullptr);
        GtkRequisition tamanho;
        gtk_widget_get_preferred_size(v, &tamanho, nullptr);
        const int borda = static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(camada)));
        GtkAllocation a{x + borda, y + borda, tamanho.width, tamanho.height};
        if (!gtk_widget_get_has_window(camada)) {
            GtkAllocation c;
            gtk_widget_get_allocation(camada, &c);
            a.x += c.x, a.y += c.y;
        }
        gtk_widget_size_allocate(v, &a);
    }
    camada_recortar_entrada(camada);
}

GtkWidget* camada_filhas(JanelaGtk& j) {
    if (!j.camada_filhas) {
        j.camada_filhas = gtk_fixed_new();
        gtk_overlay_add_overlay(GTK_OVERLAY(j.camadas), j.camada_filhas);
        // Every move, size, showing and hiding of a child lays the layer out again.
        g_signal_connect_after(j.camada_filhas, "size-allocate",
                               G_CALLBACK(+[](GtkWidget* w, GdkRectangle*, gpointer) { camada_recortar_entrada(w); }), nullptr);
        gtk_widget_show(j.camada_filhas);
    }
    return j.camada_filhas;
}

}  // namespace

bool navegacao_recusar(EstadoGtk& e, const std::string& rotulo, WebKitPolicyDecision* decisao) {
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    if (!e.webviews_gtk || e.webviews_gtk->perguntar_navegacao({rotulo, uri ? uri : ""})) return false;
    webkit_policy_decision_ignore(decisao);
    return true;
}

WebKitWebContext* WebviewsGtk::contexto_para(bool privada) {
    if (!privada) return m_e.contexto;
    if (!m_e.contexto_privado) {
        m_e.contexto_privado = contexto_privado_novo();
        contexto_configurar(m_e, m_e.contexto_privado);
    }
    ++m_e.privadas;
    return m_e.contexto_privado;
}

bool WebviewsGtk::criar(const std::string& rotulo, const std::string& janela, const OpcoesWebview& o) {
    afirmar_principal(m_e, "webviews.criar");
    auto j = m_e.janelas.find(janela);
    if (j == m_e.janelas.end() || m_e.webviews.count(rotulo)) return false;
    WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
    auto* lig = new Ligacao{&m_e, rotulo};
    const std::string ficha = o.interna ? base::uuid_v4() : std::string();
    if (o.interna) {
        adicionar_script(conteudo, ponte_com_capacidades(o.capacidades_json, ficha).c_str());
        webkit_user_content_manager_register_script_message_handler_with_reply(conteudo, "qel", nullptr);
        g_signal_connect_data(conteudo, "script-message-with-reply-received::qel", G_CALLBACK(ao_chamar), lig, nullptr,
                              GConnectFlags(0));
    }
    // Site pages post through the web-process extension (extensao/extensao.c), in their top frame only.
    for (const auto& s : o.scripts_iniciais) adicionar_script(conteudo, s.c_str());
    const bool privada = o.privada && !o.interna;
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto_para(privada), "user-content-manager", conteudo, nullptr));
    if (o.interna) dicas_conectar(view, conteudo);
    // QEL_DEPURAR: the pages' console goes to standard output, for diagnosing pages in the real shell.
    if (std::getenv("QEL_DEPURAR"))
        webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
    if (o.transparente) {
        const GdkRGBA nada{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &nada);
    } else if (o.fundo) {
        const GdkRGBA cor{o.fundo->r / 255.0, o.fundo->g / 255.0, o.fundo->b / 255.0, 1.0};
        webkit_web_view_set_background_color(view, &cor);
    }
    // A site's own right-click menu offers its developer tools too ("Inspecionar"), not only F12.
    if (!o.interna) webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
    if (o.interna) {
        WebKitSettings* ajustes = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_media_stream(ajustes, TRUE);
        // QEL_CAMERA_FALSA: WebKit's own mock camera instead of the machine's devices (tests under Xvfb).
        if (std::getenv("QEL_CAMERA_FALSA")) webkit_settings_set_enable_mock_capture_devices(ajustes, TRUE);
    }
    g_signal_connect_data(view, "permission-request", G_CALLBACK(ao_pedir_permissao), lig, nullptr, GConnectFlags(0));
    if (o.interna) {
        g_signal_connect_data(view, "button-press-event", G_CALLBACK(ao_apertar), lig, nullptr, GConnectFlags(0));
        g_signal_connect_data(view, "button-release-event", G_CALLBACK(ao_apertar), lig, nullptr, GConnectFlags(0));
    }
    g_signal_connect_data(
        view, "decide-policy", G_CALLBACK(ao_decidir), lig, +[](gpointer d, GClosure*) { delete static_cast<Ligacao*>(d); },
        GConnectFlags(0));
    WebviewGtk w;
    w.janela = janela;
    w.view = view;
    w.conteudo = conteudo;
    w.interna = o.interna;
    if (o.interna) w.quadros_permitidos = o.quadros_permitidos;
    w.ficha = ficha;
    w.privada = privada;
    if (o.area) {
        w.na_camada = true;
        w.x = o.area->x;
        w.y = o.area->y;
        gtk_widget_set_size_request(GTK_WIDGET(view), px(o.area->largura), px(o.area->altura));
        gtk_fixed_put(GTK_FIXED(camada_filhas(j->second)), GTK_WIDGET(view), px(o.area->x), px(o.area->y));
    } else if (!gtk_bin_get_child(GTK_BIN(j->second.camadas))) {
        gtk_container_add(GTK_CONTAINER(j->second.camadas), GTK_WIDGET(view));
    } else {
        gtk_overlay_add_overlay(GTK_OVERLAY(j->second.camadas), GTK_WIDGET(view));
    }
    teclado_conferir_vista(m_e, m_e.webviews[rotulo] = std::move(w));
    sinais_conectar(m_e, rotulo, view);
    gtk_widget_show(GTK_WIDGET(view));
    g_object_unref(conteudo);  // the view holds it
    if (!o.url.empty()) webkit_web_view_load_uri(view, o.url.c_str());
    return true;
}

bool WebviewsGtk::navegar(std::string_view r, const std::string& url) {
    afirmar_principal(m_e, "webviews.navegar");
    auto* w = achar(r);
    if (!w) return false;
    w->suspensa_em.reset();
    w->sessao.reset();
    w->rolar_ao_carregar.reset();
    webkit_web_view_load_uri(w->view, url.c_str());
    return true;
}

bool WebviewsGtk::executar(std::string_view r, const std::string& script) {
    afirmar_principal(m_e, "webviews.executar");
    auto* w = achar(r);
    if (!w) return false;
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return true;
}

// A hidden view is throttled (timers, painting) and reports its page as hidden.
bool WebviewsGtk::dormir(std::string_view r, bool d) {
    afirmar_principal(m_e, "webviews.dormir");
    auto* w = achar(r);
    if (!w) return false;
    if (d)
        gtk_widget_hide(GTK_WIDGET(w->view));
    else
        gtk_widget_show(GTK_WIDGET(w->view));
    return true;
}

std::optional<std::string> WebviewsGtk::url(std::string_view r) const {
    afirmar_principal(m_e, "webviews.url");
    auto* w = achar(r);
    if (!w) return std::nullopt;
    if (w->suspensa_em) return *w->suspensa_em;
    const char* u = webkit_web_view_get_uri(w->view);
    return std::string(u ? u : "");
}

// Child webviews sit in their window's layer, which GTK counts in logical pixels; the whole batch is applied
// before the next frame is laid out, so a tab and its frame bar move together.
void WebviewsGtk::mover_lote(const std::vector<Movimento>& movimentos) {
    afirmar_principal(m_e, "webviews.mover_lote");
    for (const auto& m : movimentos) {
        auto* w = achar(m.rotulo);
        if (!w) continue;
        const int escala = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w->view)));
        posicionar_impl(m.rotulo, double(m.x) / escala, double(m.y) / escala);
    }
}

// WebKit names each page by an id of its own; its web processes do not list the pages they host, so the
// engine's process list (sistema_gtk.cpp) carries no frame ids to match this against.
std::uint32_t WebviewsGtk::quadro_principal(std::string_view r) const {
    afirmar_principal(m_e, "webviews.quadro_principal");
    auto* w = achar(r);
    if (!w) return 0;
    return static_cast<std::uint32_t>(webkit_web_view_get_page_id(w->view));
}

bool WebviewsGtk::posicionar_impl(std::string_view r, double x, double y) {
    afirmar_principal(m_e, "webviews.posicionar");
    auto* w = achar(r);
    if (!w) return false;
    if (w->na_camada) {
        w->x = x, w->y = y;
        gtk_fixed_move(GTK_FIXED(gtk_widget_get_parent(GTK_WIDGET(w->view))), GTK_WIDGET(w->view), px(x), px(y));
        teclado_conferir_vista(m_e, *w);
        camada_aplicar(GTK_WIDGET(w->view));
    } else {
        // A webview that fills its window (or sits in the overlay) has margins, which cannot be negative.
        gtk_widget_set_margin_start(GTK_WIDGET(w->view), std::max(0, px(x)));
        gtk_widget_set_margin_top(GTK_WIDGET(w->view), std::max(0, px(y)));
    }
    return true;
}

bool WebviewsGtk::redimensionar_impl(std::string_view r, double largura, double altura) {
    afirmar_principal(m_e, "webviews.redimensionar");
    auto* w = achar(r);
    if (!w) return false;
    gtk_widget_set_size_request(GTK_WIDGET(w->view), px(largura), px(altura));
    if (w->na_camada) camada_aplicar(GTK_WIDGET(w->view));
    return true;
}

// GtkFixed draws and stacks its children in list order and has no call to reorder them: a child is raised by
// taking it out and putting it back last. Its page lives on in the web process meanwhile.
bool WebviewsGtk::elevar_impl(std::string_view r) {
    afirmar_principal(m_e, "webviews.elevar");
    auto* w = achar(r);
    if (!w || !w->na_camada) return w != nullptr;
    GtkWidget* camada = gtk_widget_get_parent(GTK_WIDGET(w->view));
    GList* filhos = gtk_container_get_children(GTK_CONTAINER(camada));
    const bool ja_no_topo = filhos && g_list_last(filhos)->data == w->view;
    g_list_free(filhos);
    if (ja_no_topo) return true;
    const bool focada = gtk_widget_has_focus(GTK_WIDGET(w->view));
    g_object_ref(w->view);
    gtk_container_remove(GTK_CONTAINER(camada), GTK_WIDGET(w->view));
    gtk_fixed_put(GTK_FIXED(camada), GTK_WIDGET(w->view), px(w->x), px(w->y));
    g_object_unref(w->view);
    teclado_conferir_vista(m_e, *w);  // a child put back is shown again
    camada_aplicar(GTK_WIDGET(w->view));
    if (focada && gtk_widget_get_child_visible(GTK_WIDGET(w->view))) gtk_widget_grab_focus(GTK_WIDGET(w->view));
    return true;
}

bool WebviewsGtk::fechar_impl(std::string_view r) {
    afirmar_principal(m_e, "webviews.fechar");
    auto* w = achar(r);
    if (!w) return false;
    gtk_widget_destroy(GTK_WIDGET(w->view));  // the destroy handler forgets it
    return true;
}

bool WebviewsGtk::tocando_audio_impl(std::string_view r) const {
    afirmar_principal(m_e, "webviews.tocando_audio");
    auto* w = achar(r);
    return w && webkit_web_view_is_playing_audio(w->view);
}

std::optional<std::string> WebviewsGtk::titulo_impl(std::string_view r) const {
    afirmar_principal(m_e, "webviews.titulo");
    auto* w = achar(r);
    if (!w) return std::nullopt;
    const char* t = webkit_web_view_get_title(w->view);
    return std::string(t ? t : "");
}

bool WebviewsGtk::na_tela_impl(std::string_view r) const {
    afirmar_principal(m_e, "webviews.na_tela");
    auto* w = achar(r);
    if (!w || w->suspensa_em) return false;
    GtkWidget* v = GTK_WIDGET(w->view);
    // Mapped: shown, with every widget above it and its window shown.
    if (!gtk_widget_get_mapped(v)) return false;
    auto j = m_e.janelas.find(w->janela);
    if (j == m_e.janelas.end() || j->second.minimizada) return false;
    if (!w->na_camada) return true;  // it fills its window, or sits over its page
    int largura = 0, altura = 0;
    gtk_window_get_size(GTK_WINDOW(j->second.janela), &largura, &altura);
    const double l = gtk_widget_get_allocated_width(v), a = gtk_widget_get_allocated_height(v);
    return w->x < largura && w->y < altura && w->x + l > 0 && w->y + a > 0;
}

// Measured: every site tab is a web process of its own and hiding it frees nothing, so a sleeping site tab's
// process is ended. Its session (the back/forward list with each entry's form and scroll state, as far as the
// engine last heard of them) is taken first, and the page comes back from it on wake: at the entry it showed,
// with the entries before and after it. Internal pages keep their process.
bool WebviewsGtk::suspender_impl(std::string_view r) {
    afirmar_principal(m_e, "webviews.suspender");
    auto* w = achar(r);
    if (!w) return false;
    if (w->interna || w->suspensa_em) return true;
    const char* u = webkit_web_view_get_uri(w->view);
    w->suspensa_em = std::string(u ? u : "");
    w->sessao.reset(webkit_web_view_get_session_state(w->view), webkit_web_view_session_state_unref);
    w->rolar_ao_carregar.reset();
    webkit_web_view_terminate_web_process(w->view);
    return true;
}

// The engine's saved scroll state of the entry shown is only as recent as the last time the page left it, so
// the position the page last reported is applied once the page has loaded again (sinais_gtk.cpp).
bool WebviewsGtk::retomar_impl(std::string_view r, std::optional<std::int64_t> rolagem) {
    afirmar_principal(m_e, "webviews.retomar");
    auto* w = achar(r);
    if (!w) return false;
    if (!w->suspensa_em) return true;
    const std::string endereco = std::move(*w->suspensa_em);
    w->suspensa_em.reset();
    auto sessao = std::move(w->sessao);
    w->sessao.reset();
    w->rolar_ao_carregar = rolagem;
    WebKitBackForwardListItem* atual = nullptr;
    if (sessao) {
        webkit_web_view_restore_session_state(w->view, sessao.get());
        atual = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(w->view));
    }
    if (atual)
        webkit_web_view_go_to_back_forward_list_item(w->view, atual);
    else if (!endereco.empty())
        webkit_web_view_load_uri(w->view, endereco.c_str());
    return true;
}

bool WebviewsGtk::ferramentas_abrir_impl(std::string_view r) {
    afirmar_principal(m_e, "webviews.ferramentas_abrir");
    auto* w = achar(r);
    if (!w) return false;
    WebKitSettings* ajustes = webkit_web_view_get_settings(w->view);
    webkit_settings_set_enable_developer_extras(ajustes, TRUE);
    webkit_web_inspector_show(webkit_web_view_get_inspector(w->view));
    return true;
}

void entregar_evento(EstadoGtk& e, std::string_view nome, const std::string& payload_json,
                     const std::optional<std::string>& janela) {
    const std::string script = evento_script(nome, payload_json);
    for (auto& [rotulo, w] : e.webviews) {
        if (!w.interna || (w.carregada && !w.ouvidos.contains(nome))) continue;
        if (janela && w.janela != *janela) continue;
        webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
}

void webview_esquecer(EstadoGtk& e, const std::string& rotulo, WebKitWebView* view) {
    auto it = e.webviews.find(rotulo);
    if (it == e.webviews.end() || it->second.view != view) return;
    if (it->second.privada && e.privadas > 0 && --e.privadas == 0 && e.contexto_privado) {
        // The last private webview went: its views still hold the store until they are finalised, and the next
        // private webview gets a new, empty one.
        g_object_unref(e.contexto_privado);
        e.contexto_privado = nullptr;
    }
    e.webviews.erase(it);
    if (e.webviews_gtk) e.webviews_gtk->publicar_evento(EventoWebview{EventoWebview::Tipo::fechada, rotulo, false});
}

std::unique_ptr<Webviews> webviews_criar(EstadoGtk& e) { return std::make_unique<WebviewsGtk>(e); }

}  // namespace plataforma::gtk
