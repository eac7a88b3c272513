// Downloads on WebKitGTK. Every web context of the process reports its downloads here (download-started); one
// from a webview that was handed over is given its destination by the application in decide-destination, where
// the suggested name, the type and the length are known, or later (the engine holds a download whose destination
// is not set yet, writing nothing); any other download is cancelled before anything is written. A click or a key
// in a handed-over webview is noted as the person's gesture, which the next download of that webview within
// kJanelaGesto takes. WebKitGTK has no pause or resume. Opening goes to the desktop's default handler; showing a file asks
// the file manager over the session bus (org.freedesktop.FileManager1.ShowItems), else opens the folder.
#include "plataforma/gtk/estado_gtk.hpp"

#include "base/log.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace plataforma::gtk {

namespace {

constexpr const char* kModulo = "downloads";
// The file manager is asked and not waited for; an answer later than this counts as none.
constexpr int kEsperaGerenciadorMs = 5000;
// Bytes of a file's start the type guess looks at.
constexpr std::size_t kAmostraTipo = 4096;
// Where the engine writes a download until it completes: the destination's name with this suffix, renamed over the
// destination at the end (and removed when the download fails or is cancelled).
constexpr std::string_view kSufixoEmCurso = ".wkdownload";
static_assert(kSufixoEmCurso.size() <= kSufixoDownloadEmCurso);
// Where an interrupted download's bytes wait while the engine cleans up after the cancel.
constexpr std::string_view kSufixoGuardado = ".parcial";
static_assert(kSufixoGuardado.size() <= kSufixoDownloadEmCurso);
constexpr gint64 kJanelaGestoUs = std::chrono::duration_cast<std::chrono::microseconds>(kJanelaGesto).count();

class DownloadsGtk;
DownloadsGtk* g_atual = nullptr;

struct Viva {
    WebKitDownload* download = nullptr;
    std::string webview;
    std::int64_t total = -1;
    bool respondida = false;  // the application answered decide-destination with a path
    bool esperando = false;   // the application will answer through decidir()
    bool interrompida = false;  // stopped by interromper(): what arrived waits in `guardado` for the engine's end
    std::string guardado;
    bool recusada = false;    // cancelled by us: its end is not reported
    bool terminou = false;
    std::string sugerido;     // the engine's name for it, kept while the person chooses a file (a save-as)
};

// The mark on a download started by "Salvar imagem como" (downloads_salvar_como).
constexpr const char* kSalvarComo = "qel-salvar-como";

// The name the save dialog starts with: the engine's suggestion as a plain name in the folder shown.
std::string nome_para_salvar(std::string nome) {
    if (const auto barra = nome.find_last_of('/'); barra != std::string::npos) nome.erase(0, barra + 1);
    while (!nome.empty() && (nome.front() == '.' || nome.front() == ' ')) nome.erase(0, 1);
    return nome.empty() ? "imagem" : nome;
}

std::string erro_texto(GError* e) {
    std::string t = e && e->message ? e->message : "erro desconhecido";
    if (e) g_error_free(e);
    return t;
}

std::expected<void, std::string> abrir_uri(const std::string& uri) {
    GError* erro = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &erro)) return std::unexpected(erro_texto(erro));
    return {};
}

// The bytes an ended download's file holds, without following a link put in its place: 0 when there is no file
// (the engine removes what a failed download wrote), -1 when it cannot be told.
std::int64_t tamanho_no_disco(const std::string& caminho) {
    struct stat st {};
    if (caminho.empty()) return -1;
    if (::lstat(caminho.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
    return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::string uri_de(const std::filesystem::path& p) {
    gchar* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string r = u ? u : "";
    g_free(u);
    return r;
}

class DownloadsGtk final : public Downloads {
public:
    explicit DownloadsGtk(EstadoGtk& e) : m_e(e) { g_atual = this; }
    ~DownloadsGtk() override {
        if (g_atual == this) g_atual = nullptr;
        for (auto& [op, v] : m_vivas) largar(v);
    }

    void instalar(std::string_view webview) override {
        if (!m_instaladas.emplace(webview).second) return;
        auto it = m_e.webviews.find(webview);
        if (it == m_e.webviews.end()) return;
        // The person's own input reaches the view's widget first; the page's script cannot make these.
        const auto gesto = +[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
            if (g_atual) g_atual->gesto(WEBKIT_WEB_VIEW(w));
            return FALSE;
        };
        g_signal_connect(it->second.view, "button-press-event", G_CALLBACK(gesto), nullptr);
        g_signal_connect(it->second.view, "key-press-event", G_CALLBACK(gesto), nullptr);
    }
    bool pausa_suportada() const override { return false; }
    bool controlar(std::uint64_t operacao, AcaoDownload acao) override {
        auto it = m_vivas.find(operacao);
        if (it == m_vivas.end() || acao != AcaoDownload::cancelar) return false;
        webkit_download_cancel(it->second.download);
        return true;
    }
    void soltar(std::uint64_t operacao) override {
        auto it = m_vivas.find(operacao);
        if (it == m_vivas.end()) return;
        largar(it->second);
        m_vivas.erase(it);
    }
    void decidir(std::uint64_t operacao, std::optional<std::string> caminho) override {
        auto it = m_vivas.find(operacao);
        if (it == m_vivas.end() || !it->second.esperando || it->second.terminou) return;
        it->second.esperando = false;
        if (!caminho) {
            it->second.recusada = true;
            webkit_download_cancel(it->second.download);
            return;
        }
        destinar(it->second, *caminho);
    }
    void interromper(std::uint64_t operacao) override {
        auto it = m_vivas.find(operacao);
        if (it == m_vivas.end()) return;
        Viva& v = it->second;
        if (v.terminou || !v.respondida) {
            largar(v);
            m_vivas.erase(it);
            return;
        }
        // A cancel removes what the engine wrote, under its name in progress and under the destination alike: the
        // file is moved aside first (the engine keeps writing into it through its open file until the cancel
        // lands) and put back at the destination once the engine has ended the download.
        const std::string destino = destino_de(v);
        if (!destino.empty()) {
            const std::string em_curso = destino + std::string(kSufixoEmCurso);
            const std::string guardado = destino + std::string(kSufixoGuardado);
            const std::string& escrito = std::filesystem::exists(em_curso) ? em_curso : destino;
            if (std::rename(escrito.c_str(), guardado.c_str()) == 0)
                v.guardado = guardado;
            else
                base::log(kModulo, "não consegui guardar o que chegou de {}: {}", destino, std::strerror(errno));
        }
        v.recusada = true;
        v.interrompida = true;
        webkit_download_cancel(v.download);
    }
    std::filesystem::path pasta() const override {
        if (const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); d && *d) return d;
        return std::filesystem::path(g_get_home_dir()) / "Downloads";
    }
    std::string tipo_conteudo(const std::filesystem::path& arquivo) override {
        std::string amostra(kAmostraTipo, '\0');
        std::ifstream f(arquivo, std::ios::binary);
        f.read(amostra.data(), static_cast<std::streamsize>(amostra.size()));
        amostra.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, f.gcount())));
        gboolean incerto = FALSE;
        gchar* tipo =
            g_content_type_guess(arquivo.c_str(), reinterpret_cast<const guchar*>(amostra.data()), amostra.size(), &incerto);
        gchar* mime = tipo ? g_content_type_get_mime_type(tipo) : nullptr;
        std::string r = mime ? mime : "";
        g_free(mime);
        g_free(tipo);
        return r;
    }
    std::expected<void, std::string> abrir(const std::filesystem::path& arquivo) override { return abrir_uri(uri_de(arquivo)); }
    std::expected<void, std::string> mostrar(const std::filesystem::path& arquivo) override {
        const std::string pasta_uri = uri_de(arquivo.parent_path());
        GError* erro = nullptr;
        GDBusConnection* sessao = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &erro);
        if (!sessao) {
            base::log(kModulo, "sem barramento de sessão ({}): abrindo a pasta", erro_texto(erro));
            return abrir_uri(pasta_uri);
        }
        GVariantBuilder itens;
        g_variant_builder_init(&itens, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&itens, "s", uri_de(arquivo).c_str());
        g_dbus_connection_call(
            sessao, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
            g_variant_new("(ass)", &itens, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kEsperaGerenciadorMs, nullptr,
            +[](GObject* origem, GAsyncResult* res, gpointer dados) {
                std::unique_ptr<std::string> pasta(static_cast<std::string*>(dados));
                GError* e = nullptr;
                GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(origem), res, &e);
                if (v) {
                    g_variant_unref(v);
                    return;
                }
                base::log(kModulo, "gerenciador de arquivos não respondeu ({}): abrindo a pasta", erro_texto(e));
                if (auto r = abrir_uri(*pasta); !r) base::log(kModulo, "não consegui abrir a pasta: {}", r.error());
            },
            new std::string(pasta_uri));
        g_object_unref(sessao);
        return {};
    }

    // ---- the engine's signals ----
    void comecou(WebKitDownload* d) {
        const std::string rotulo = rotulo_de(webkit_download_get_web_view(d));
        // A webview that is not ours is refused here; one of ours is judged again in decide-destination, before
        // anything is written, since a tab's hand-over may still be on its way to the main thread.
        if (rotulo.empty()) {
            webkit_download_cancel(d);
            return;
        }
        const std::uint64_t op = m_proxima++;
        Viva v;
        v.download = WEBKIT_DOWNLOAD(g_object_ref(d));
        v.webview = rotulo;
        m_vivas[op] = v;
        auto* dados = reinterpret_cast<gpointer>(static_cast<guintptr>(op));
        g_signal_connect(d, "decide-destination", G_CALLBACK(+[](WebKitDownload* dl, gchar* nome, gpointer o) -> gboolean {
                             return g_atual ? g_atual->decidir(op_de(o), dl, nome) : FALSE;
                         }),
                         dados);
        g_signal_connect(d, "received-data", G_CALLBACK(+[](WebKitDownload* dl, guint64, gpointer o) {
                             if (g_atual) g_atual->recebeu(op_de(o), dl);
                         }),
                         dados);
        g_signal_connect(d, "failed", G_CALLBACK(+[](WebKitDownload*, GError* e, gpointer o) {
                             if (g_atual) g_atual->falhou(op_de(o), e);
                         }),
                         dados);
        g_signal_connect(d, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer o) {
                             if (g_atual) g_atual->terminou(op_de(o));
                         }),
                         dados);
    }

    void gesto(WebKitWebView* view) {
        const std::string rotulo = rotulo_de(view);
        if (rotulo.empty()) return;
        const gint64 agora = g_get_monotonic_time();
        // The gestures of tabs that went stay no longer than they could count.
        std::erase_if(m_gestos, [agora](const auto& g) { return agora - g.second > kJanelaGestoUs; });
        m_gestos[rotulo] = agora;
    }

private:
    static std::uint64_t op_de(gpointer o) { return static_cast<std::uint64_t>(reinterpret_cast<guintptr>(o)); }

    // Whether the webview had the person's gesture recently enough; a gesture is taken by the download it asks for.
    bool tomar_gesto(const std::string& rotulo) {
        auto it = m_gestos.find(rotulo);
        if (it == m_gestos.end()) return false;
        const gint64 idade_us = g_get_monotonic_time() - it->second;
        m_gestos.erase(it);
        return idade_us <= kJanelaGestoUs;
    }

    void destinar(Viva& v, const std::string& caminho) {
        v.respondida = true;
        // The application made the file empty to hold the name: it is ours to fill.
        webkit_download_set_allow_overwrite(v.download, TRUE);
        webkit_download_set_destination(v.download, uri_de(caminho).c_str());
    }

    std::string rotulo_de(WebKitWebView* view) const {
        if (!view) return {};
        for (const auto& [rotulo, w] : m_e.webviews)
            if (w.view == view) return rotulo;
        return {};
    }

    static void largar(Viva& v) {
        if (!v.download) return;
        g_signal_handlers_disconnect_matched(v.download, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, nullptr, nullptr);
        g_object_unref(v.download);
        v.download = nullptr;
    }

    gboolean decidir(std::uint64_t op, WebKitDownload* d, const gchar* sugerido) {
        auto it = m_vivas.find(op);
        if (it == m_vivas.end()) return FALSE;
        if (!m_instaladas.count(it->second.webview)) {
            it->second.recusada = true;
            webkit_download_cancel(d);
            return TRUE;
        }
        // A save-as asks the person where first; the engine holds the download meanwhile, writing nothing.
        if (g_object_get_data(G_OBJECT(d), kSalvarComo)) {
            it->second.sugerido = sugerido ? sugerido : "";
            perguntar_onde(op);
            return TRUE;
        }
        return pedir(op, d, sugerido ? sugerido : "", std::nullopt);
    }

    // The save dialog over the tab's window, in the download folder, with the engine's name for the file; it asks
    // before replacing a file. Cancelling it cancels the download, unseen.
    void perguntar_onde(std::uint64_t op) {
        auto it = m_vivas.find(op);
        if (it == m_vivas.end()) return;
        GtkWindow* dono = nullptr;
        if (auto w = m_e.webviews.find(it->second.webview); w != m_e.webviews.end()) {
            GtkWidget* topo = gtk_widget_get_toplevel(GTK_WIDGET(w->second.view));
            if (GTK_IS_WINDOW(topo)) dono = GTK_WINDOW(topo);
        }
        GtkWidget* dialogo = gtk_file_chooser_dialog_new("Salvar imagem como", dono, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancelar",
                                                         GTK_RESPONSE_CANCEL, "_Salvar", GTK_RESPONSE_ACCEPT, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialogo), GTK_RESPONSE_ACCEPT);
        gtk_window_set_modal(GTK_WINDOW(dialogo), TRUE);
        auto* escolha = GTK_FILE_CHOOSER(dialogo);
        gtk_file_chooser_set_do_overwrite_confirmation(escolha, TRUE);
        std::error_code ec;
        if (const auto p = pasta(); std::filesystem::is_directory(p, ec)) gtk_file_chooser_set_current_folder(escolha, p.c_str());
        gtk_file_chooser_set_current_name(escolha, nome_para_salvar(it->second.sugerido).c_str());
        g_signal_connect(dialogo, "response", G_CALLBACK(+[](GtkDialog* dlg, gint resposta, gpointer o) {
                             std::optional<std::string> caminho;
                             if (resposta == GTK_RESPONSE_ACCEPT)
                                 if (gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
                                     caminho = f;
                                     g_free(f);
                                 }
                             gtk_widget_destroy(GTK_WIDGET(dlg));
                             if (g_atual) g_atual->onde_escolhido(op_de(o), std::move(caminho));
                         }),
                         reinterpret_cast<gpointer>(static_cast<guintptr>(op)));
        gtk_widget_show(dialogo);
    }

    void onde_escolhido(std::uint64_t op, std::optional<std::string> caminho) {
        auto it = m_vivas.find(op);
        if (it == m_vivas.end() || it->second.terminou) return;
        if (!caminho) {
            it->second.recusada = true;
            webkit_download_cancel(it->second.download);
            return;
        }
        if (!pedir(op, it->second.download, it->second.sugerido, std::move(caminho))) webkit_download_cancel(it->second.download);
    }

    // Hands the new download to the application and applies its answer.
    gboolean pedir(std::uint64_t op, WebKitDownload* d, const std::string& sugerido, std::optional<std::string> escolhido) {
        auto it = m_vivas.find(op);
        if (it == m_vivas.end()) return FALSE;
        DownloadNovo n;
        n.operacao = op;
        n.webview = it->second.webview;
        if (auto* pedido = webkit_download_get_request(d)) n.url = webkit_uri_request_get_uri(pedido) ?: "";
        if (auto* resposta = webkit_download_get_response(d)) {
            n.mime = webkit_uri_response_get_mime_type(resposta) ?: "";
            // WebKit says 0 when the response carries no length.
            const guint64 tamanho = webkit_uri_response_get_content_length(resposta);
            n.total = tamanho > 0 && tamanho <= guint64(INT64_MAX) ? std::int64_t(tamanho) : -1;
        }
        n.nome_sugerido = sugerido;
        n.gesto = tomar_gesto(n.webview) || escolhido.has_value();
        n.escolhido = std::move(escolhido);
        it->second.total = n.total;
        auto destino = pedir_destino(n);
        it = m_vivas.find(op);
        if (it == m_vivas.end()) return TRUE;
        if (destino.esperar) {
            // Handled without a destination: the engine holds the download until decidir() sets one.
            it->second.esperando = true;
            return TRUE;
        }
        if (!destino.caminho) {
            it->second.recusada = true;
            webkit_download_cancel(d);
            return TRUE;
        }
        destinar(it->second, *destino.caminho);
        return TRUE;
    }

    void recebeu(std::uint64_t op, WebKitDownload* d) {
        auto it = m_vivas.find(op);
        if (it == m_vivas.end() || !it->second.respondida) return;
        entregar_progresso(op, std::int64_t(webkit_download_get_received_data_length(d)), it->second.total);
    }

    std::string destino_de(const Viva& v) const {
        const gchar* u = v.download ? webkit_download_get_destination(v.download) : nullptr;
        if (!u) return {};
        gchar* p = g_filename_from_uri(u, nullptr, nullptr);
        std::string r = p ? p : "";
        g_free(p);
        return r;
    }

    // A download we refused, or one that ended before the application saw it, is let go of here; one interrupted
    // gets back at its destination what arrived.
    void fim_sem_relato(std::uint64_t op) {
        auto it = m_vivas.find(op);
        if (it == m_vivas.end()) return;
        Viva& v = it->second;
        if (v.interrompida && !v.guardado.empty()) {
            const std::string destino = destino_de(v);
            if (destino.empty() || std::rename(v.guardado.c_str(), destino.c_str()) != 0)
                base::log(kModulo, "o que chegou ficou em {}", v.guardado);
        }
        largar(v);
        m_vivas.erase(it);
    }

    void falhou(std::uint64_t op, GError* e) {
        auto it = m_vivas.find(op);
        if (it == m_vivas.end()) return;
        it->second.terminou = true;
        // An interrupted one is put back at "finished", the engine's last word on it.
        if (it->second.interrompida) return;
        // One that still waited for the application's answer (its page went meanwhile) ends unseen, as one refused.
        if (it->second.recusada || !it->second.respondida) return fim_sem_relato(op);
        MudancaDownload m;
        m.operacao = op;
        m.fase = FaseDownload::interrompido;
        m.motivo = MotivoParada::nenhum;
        if (e && e->domain == WEBKIT_DOWNLOAD_ERROR) {
            switch (e->code) {
                case WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER:
                    m.motivo = MotivoParada::usuario_cancelou;
                    break;
                case WEBKIT_DOWNLOAD_ERROR_DESTINATION:
                    m.motivo = MotivoParada::arquivo_falhou;
                    break;
                case WEBKIT_DOWNLOAD_ERROR_NETWORK:
                    m.motivo = MotivoParada::rede_falhou;
                    break;
                default:
                    break;
            }
        } else if (e && e->domain == WEBKIT_NETWORK_ERROR) {
            m.motivo = e->code == WEBKIT_NETWORK_ERROR_CANCELLED ? MotivoParada::usuario_cancelou : MotivoParada::rede_falhou;
        }
        m.caminho = destino_de(it->second);
        m.recebidos = tamanho_no_disco(m.caminho);
        entregar_mudanca(m);
    }

    void terminou(std::uint64_t op) {
        auto it = m_vivas.find(op);
        if (it == m_vivas.end()) return;
        // "finished" also follows a failure: only a download that did not fail completed.
        if (it->second.terminou || it->second.recusada || !it->second.respondida) {
            if (it->second.recusada || !it->second.respondida) fim_sem_relato(op);
            return;
        }
        it->second.terminou = true;
        MudancaDownload m;
        m.operacao = op;
        m.fase = FaseDownload::concluido;
        m.caminho = destino_de(it->second);
        m.recebidos = tamanho_no_disco(m.caminho);
        entregar_mudanca(m);
    }

    EstadoGtk& m_e;
    std::set<std::string, std::less<>> m_instaladas;
    std::map<std::uint64_t, Viva> m_vivas;
    std::map<std::string, gint64, std::less<>> m_gestos;  // label -> when the person last clicked or typed in it
    std::uint64_t m_proxima = 1;
};

// Content-Disposition: attachment, which asks for the response to be saved whatever its type.
bool eh_anexo(WebKitURIResponse* resposta) {
    SoupMessageHeaders* cabecalhos = webkit_uri_response_get_http_headers(resposta);
    if (!cabecalhos) return false;
    char* disposicao = nullptr;
    if (!soup_message_headers_get_content_disposition(cabecalhos, &disposicao, nullptr)) return false;
    const bool anexo = g_ascii_strcasecmp(disposicao, "attachment") == 0;
    g_free(disposicao);
    return anexo;
}

}  // namespace

// The engine's own rule downloads an attachment but drops a top document of a type it cannot show (a .zip, an
// installer), which left the tab blank and nothing downloaded. Both become downloads here; the engine keeps
// the document the tab showed. Frames keep the engine's rule, so a page cannot start a download from a hidden frame
// with a type nobody asked to see.
bool downloads_decidir_resposta(WebKitPolicyDecision* decisao) {
    auto* r = WEBKIT_RESPONSE_POLICY_DECISION(decisao);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(r)) return false;
    if (webkit_response_policy_decision_is_mime_type_supported(r) && !eh_anexo(webkit_response_policy_decision_get_response(r)))
        return false;
    webkit_policy_decision_download(decisao);
    return true;
}

void downloads_conectar(WebKitWebContext* contexto) {
    g_signal_connect(contexto, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) {
                         if (g_atual)
                             g_atual->comecou(d);
                         else
                             webkit_download_cancel(d);
                     }),
                     nullptr);
}

void downloads_salvar_como(WebKitWebView* view, const std::string& uri) {
    WebKitDownload* d = webkit_web_view_download_uri(view, uri.c_str());
    if (!d) return;
    // Marked before the engine asks for its destination, which waits at least for the response.
    g_object_set_data(G_OBJECT(d), kSalvarComo, GINT_TO_POINTER(1));
    g_object_unref(d);
}

std::unique_ptr<Downloads> downloads_criar(EstadoGtk& e) { return std::make_unique<DownloadsGtk>(e); }

}  // namespace plataforma::gtk
