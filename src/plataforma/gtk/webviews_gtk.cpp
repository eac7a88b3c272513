// Webviews by label on WebKitGTK. Each webview gets its own content manager, so a script message always tells
// which webview sent it: internal pages get the command bridge (a message handler with reply), site pages get
// only the one-way "qel-" message channel. The two never share a manager.
#include "base/json.hpp"
#include "base/log.hpp"
#include "plataforma/gtk/estado_gtk.hpp"
#include "plataforma/evento.hpp"

#include <algorithm>

#include <cmath>
#include <cstdlib>

namespace plataforma::gtk {

namespace {

struct Ligacao {
    EstadoGtk* e;
    std::string rotulo;
};

bool uri_interna(const char* uri) { return uri && g_str_has_prefix(uri, kPrefixoInterno); }

// Answers a page's call: the JSON text, the bytes (as base64, which the bridge turns into an ArrayBuffer) or the
// error text, always on the main thread, where WebKit objects may be touched.
class RespostaGtk final : public Resposta {
public:
    RespostaGtk(EstadoGtk& e, WebKitScriptMessageReply* reply, JSCContext* ctx)
        : m_fila(e.fila), m_reply(webkit_script_message_reply_ref(reply)), m_ctx(JSC_CONTEXT(g_object_ref(ctx))) {}
    ~RespostaGtk() override {
        if (!respondida()) enviar_erro("a chamada terminou sem resposta");
        // The reply must be released on the main thread too.
        auto* reply = m_reply;
        auto* ctx = m_ctx;
        postar(m_fila, [reply, ctx] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(ctx);
        });
    }

protected:
    void enviar_json(std::string texto) override { enviar(base::Json{{"ok", true}, {"json", std::move(texto)}}); }
    void enviar_bytes(std::string dados) override;
    void enviar_erro(std::string texto) override { enviar(base::Json{{"ok", false}, {"erro", std::move(texto)}}); }

private:
    void enviar(base::Json valor) {
        auto* reply = webkit_script_message_reply_ref(m_reply);
        auto* ctx = JSC_CONTEXT(g_object_ref(m_ctx));
        postar(m_fila, [reply, ctx, texto = base::json_texto(valor)] {
            JSCValue* v = jsc_value_new_from_json(ctx, texto.c_str());
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(reply);
            g_object_unref(ctx);
        });
    }
    // The queue, not the back end: an answer may come from a worker after the back end went.
    std::shared_ptr<FilaGtk> m_fila;
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_ctx;
};

}  // namespace

}  // namespace plataforma::gtk

#include "base/base64.hpp"

namespace plataforma::gtk {

namespace {

void RespostaGtk::enviar_bytes(std::string dados) {
    enviar(base::Json{{"ok", true}, {"b64", base::base64_codificar(dados)}});
}

std::string propriedade_texto(JSCValue* obj, const char* nome) {
    JSCValue* v = jsc_value_object_get_property(obj, nome);
    std::string out;
    if (v && jsc_value_is_string(v)) {
        char* s = jsc_value_to_string(v);
        out = s;
        g_free(s);
    }
    if (v) g_object_unref(v);
    return out;
}

bool propriedade_existe(JSCValue* obj, const char* nome) {
    JSCValue* v = jsc_value_object_get_property(obj, nome);
    const bool existe = v && !jsc_value_is_undefined(v);
    if (v) g_object_unref(v);
    return existe;
}

gboolean ao_chamar(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* reply, gpointer dados) {
    auto* lig = static_cast<Ligacao*>(dados);
    auto& e = *lig->e;
    auto it = e.webviews.find(lig->rotulo);
    JSCContext* ctx = jsc_value_get_context(valor);
    auto resposta = std::make_unique<RespostaGtk>(e, reply, ctx);
    // The bridge lives only on internal webviews, but a webview's page could have been replaced: only a page
    // served from our own scheme may call.
    const bool interna = it != e.webviews.end() && it->second.interna && uri_interna(webkit_web_view_get_uri(it->second.view));
    if (!jsc_value_is_object(valor)) {
        resposta->erro("mensagem inválida");
        return TRUE;
    }
    const std::string tipo = propriedade_texto(valor, "tipo");
    if (tipo == "emitir") {
        if (!interna) {
            resposta->erro("eventos só podem ser emitidos pelas páginas internas do Qel");
            return TRUE;
        }
        const std::string nome = propriedade_texto(valor, "nome");
        std::string corpo = propriedade_texto(valor, "corpo");
        std::optional<std::string> janela;
        if (propriedade_existe(valor, "janela")) janela = propriedade_texto(valor, "janela");
        if (!base::json_ler(corpo)) corpo = "null";
        entregar_evento(e, nome, corpo, janela);
        resposta->json("null");
        return TRUE;
    }
    if (tipo != "invocar") {
        resposta->erro("mensagem inválida");
        return TRUE;
    }
    Chamada c;
    c.nome = propriedade_texto(valor, "nome");
    c.corpo = propriedade_texto(valor, "corpo");
    c.origem = lig->rotulo;
    c.interna = interna;
    c.resposta = std::move(resposta);
    const std::string nome = c.nome;
    const bool tomada = e.despachante && e.despachante(c);
    if (!tomada && c.resposta) c.resposta->erro("comando `" + nome + "` não encontrado");
    return TRUE;
}

void ao_mensagem_site(WebKitUserContentManager*, WebKitJavascriptResult* resultado, gpointer dados) {
    auto* lig = static_cast<Ligacao*>(dados);
    JSCValue* v = webkit_javascript_result_get_js_value(resultado);
    if (!v || !jsc_value_is_string(v)) return;  // only text messages exist in this protocol
    char* s = jsc_value_to_string(v);
    const std::string texto = s;
    g_free(s);
    if (lig->e->ao_mensagem) lig->e->ao_mensagem(lig->rotulo, texto);
}

gboolean ao_decidir(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo, gpointer dados) {
    auto* lig = static_cast<Ligacao*>(dados);
    if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
    auto* pedido = webkit_navigation_action_get_request(nav);
    const char* uri = webkit_uri_request_get_uri(pedido);
    auto it = lig->e->webviews.find(lig->rotulo);
    // An internal webview keeps its bridge, so it must never show anything but our own pages.
    if (it != lig->e->webviews.end() && it->second.interna && !uri_interna(uri) && !g_str_has_prefix(uri, "about:")) {
        base::log("webview", "navegação recusada em página interna: {}", uri ? uri : "");
        webkit_policy_decision_ignore(decisao);
        return TRUE;
    }
    return FALSE;
}

class WebviewsGtk final : public Webviews {
public:
    explicit WebviewsGtk(EstadoGtk& e) : m_e(e) {}

    bool criar(const std::string& rotulo, const std::string& janela, const OpcoesWebview& o) override {
        afirmar_principal(m_e, "webviews.criar");
        auto j = m_e.janelas.find(janela);
        if (j == m_e.janelas.end() || m_e.webviews.count(rotulo)) return false;
        WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
        auto* lig = new Ligacao{&m_e, rotulo};
        if (o.interna) {
            adicionar_script(conteudo, ponte_com_capacidades(o.capacidades_json).c_str());
            webkit_user_content_manager_register_script_message_handler_with_reply(conteudo, "qel", nullptr);
            g_signal_connect_data(conteudo, "script-message-with-reply-received::qel", G_CALLBACK(ao_chamar), lig, nullptr,
                                  GConnectFlags(0));
        } else {
            adicionar_script(conteudo, kSiteJs);
            webkit_user_content_manager_register_script_message_handler(conteudo, "qelSite");
            g_signal_connect_data(conteudo, "script-message-received::qelSite", G_CALLBACK(ao_mensagem_site), lig, nullptr,
                                  GConnectFlags(0));
        }
        for (const auto& s : o.scripts_iniciais) adicionar_script(conteudo, s.c_str());
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_e.contexto, "user-content-manager", conteudo, nullptr));
        // QEL_DEPURAR: the pages' console goes to standard output, for diagnosing pages in the real shell.
        if (std::getenv("QEL_DEPURAR")) webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
        g_signal_connect_data(view, "decide-policy", G_CALLBACK(ao_decidir), lig,
                              +[](gpointer d, GClosure*) { delete static_cast<Ligacao*>(d); }, GConnectFlags(0));
        if (o.area) {
            gtk_widget_set_halign(GTK_WIDGET(view), GTK_ALIGN_START);
            gtk_widget_set_valign(GTK_WIDGET(view), GTK_ALIGN_START);
            gtk_widget_set_margin_start(GTK_WIDGET(view), static_cast<int>(std::lround(o.area->x)));
            gtk_widget_set_margin_top(GTK_WIDGET(view), static_cast<int>(std::lround(o.area->y)));
            gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(std::lround(o.area->largura)),
                                        static_cast<int>(std::lround(o.area->altura)));
            gtk_overlay_add_overlay(GTK_OVERLAY(j->second.camadas), GTK_WIDGET(view));
        } else if (!gtk_bin_get_child(GTK_BIN(j->second.camadas))) {
            gtk_container_add(GTK_CONTAINER(j->second.camadas), GTK_WIDGET(view));
        } else {
            gtk_overlay_add_overlay(GTK_OVERLAY(j->second.camadas), GTK_WIDGET(view));
        }
        gtk_widget_show(GTK_WIDGET(view));
        m_e.webviews[rotulo] = WebviewGtk{janela, view, conteudo, o.interna};
        g_object_unref(conteudo);  // the view holds it
        if (!o.url.empty()) webkit_web_view_load_uri(view, o.url.c_str());
        return true;
    }

    bool existe(std::string_view r) const override { afirmar_principal(m_e, "webviews.existe"); return m_e.webviews.find(r) != m_e.webviews.end(); }
    bool navegar(std::string_view r, const std::string& url) override {
        afirmar_principal(m_e, "webviews.navegar");
        auto* w = achar(r);
        if (!w) return false;
        webkit_web_view_load_uri(w->view, url.c_str());
        return true;
    }
    bool executar(std::string_view r, const std::string& script) override {
        afirmar_principal(m_e, "webviews.executar");
        auto* w = achar(r);
        if (!w) return false;
        webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        return true;
    }
    // WebKitGTK has no suspend call for one view; a hidden view is throttled (timers, painting) and reports its
    // page as hidden, which is what a sleeping tab needs.
    bool dormir(std::string_view r, bool d) override {
        afirmar_principal(m_e, "webviews.dormir");
        auto* w = achar(r);
        if (!w) return false;
        if (d)
            gtk_widget_hide(GTK_WIDGET(w->view));
        else
            gtk_widget_show(GTK_WIDGET(w->view));
        return true;
    }
    std::optional<std::string> url(std::string_view r) const override {
        afirmar_principal(m_e, "webviews.url");
        auto* w = achar(r);
        if (!w) return std::nullopt;
        const char* u = webkit_web_view_get_uri(w->view);
        return std::string(u ? u : "");
    }
    void ao_mensagem(AoMensagem fn) override { afirmar_principal(m_e, "webviews.ao_mensagem"); m_e.ao_mensagem = std::move(fn); }
    // Child webviews sit in their window's overlay at their margins, which GTK counts in logical pixels; the
    // whole batch is applied before the next frame is laid out, so a tab and its frame bar move together.
    void mover_lote(const std::vector<Movimento>& movimentos) override {
        afirmar_principal(m_e, "webviews.mover_lote");
        for (const auto& m : movimentos) {
            auto* w = achar(m.rotulo);
            if (!w) continue;
            const int escala = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w->view)));
            gtk_widget_set_margin_start(GTK_WIDGET(w->view), static_cast<int>(std::lround(double(m.x) / escala)));
            gtk_widget_set_margin_top(GTK_WIDGET(w->view), static_cast<int>(std::lround(double(m.y) / escala)));
        }
    }

    // WebKit names each page by an id of its own; its web processes do not list the pages they host, so the
    // engine's process list (sistema_gtk.cpp) carries no frame ids to match this against.
    std::uint32_t quadro_principal(std::string_view r) const override {
        afirmar_principal(m_e, "webviews.quadro_principal");
        auto* w = achar(r);
        if (!w) return 0;
        return static_cast<std::uint32_t>(webkit_web_view_get_page_id(w->view));
    }

private:
    // The bridge script with the page's feature flags spliced in, re-serialised so only a JSON object gets in.
    static std::string ponte_com_capacidades(const std::string& capacidades_json) {
        auto valor = base::json_ler(capacidades_json);
        const std::string objeto = valor && valor->is_object() ? base::json_texto(*valor) : std::string("{}");
        std::string ponte = kPonteJs;
        const std::string marca = "__CAPACIDADES__";
        if (auto pos = ponte.find(marca); pos != std::string::npos) ponte.replace(pos, marca.size(), objeto);
        return ponte;
    }
    static void adicionar_script(WebKitUserContentManager* conteudo, const char* fonte) {
        auto* s = webkit_user_script_new(fonte, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                         nullptr, nullptr);
        webkit_user_content_manager_add_script(conteudo, s);
        webkit_user_script_unref(s);
    }
    WebviewGtk* achar(std::string_view r) const {
        auto it = m_e.webviews.find(r);
        return it == m_e.webviews.end() ? nullptr : &it->second;
    }
    EstadoGtk& m_e;
};

}  // namespace

void entregar_evento(EstadoGtk& e, std::string_view nome, const std::string& payload_json, const std::optional<std::string>& janela) {
    const std::string script = evento_script(nome, payload_json);
    for (auto& [rotulo, w] : e.webviews) {
        if (!w.interna) continue;
        if (janela && w.janela != *janela) continue;
        webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
}

std::unique_ptr<Webviews> webviews_criar(EstadoGtk& e) { return std::make_unique<WebviewsGtk>(e); }

}  // namespace plataforma::gtk
