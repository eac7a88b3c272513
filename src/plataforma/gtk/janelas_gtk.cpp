// Windows by label on GTK 3: a GtkWindow holding a GtkOverlay, so the window's page fills it and child webviews
// can be placed over the page.
#include "plataforma/gtk/estado_gtk.hpp"
#include "plataforma/janela_ponte.hpp"

#include <cmath>

namespace plataforma::gtk {

namespace {

struct Ligacao {
    EstadoGtk* e;
    std::string rotulo;
};

int escala_de(GtkWidget* janela) { return std::max(1, gtk_widget_get_scale_factor(janela)); }

// The client area's top-left corner on the screen, in physical pixels.
Janelas::PontoFisico origem_fisica(GtkWidget* janela) {
    const int escala = escala_de(janela);
    int x = 0, y = 0;
    if (GdkWindow* gw = gtk_widget_get_window(janela))
        gdk_window_get_origin(gw, &x, &y);
    else
        gtk_window_get_position(GTK_WINDOW(janela), &x, &y);
    return {x * escala, y * escala};
}

Janelas::TamanhoFisico tamanho_fisico(GtkWidget* janela) {
    const int escala = escala_de(janela);
    return {gtk_widget_get_allocated_width(janela) * escala, gtk_widget_get_allocated_height(janela) * escala};
}

// Tells the window's pages where its client area is and how big it is, when either changed.
gboolean ao_configurar(GtkWidget* janela, GdkEventConfigure* ev, gpointer d) {
    auto* l = static_cast<Ligacao*>(d);
    auto it = l->e->janelas.find(l->rotulo);
    if (it == l->e->janelas.end()) return FALSE;
    JanelaGtk& j = it->second;
    const auto pos = origem_fisica(janela);
    const int escala = escala_de(janela);
    const Janelas::TamanhoFisico tam{ev->width * escala, ev->height * escala};
    if (pos.x != j.posicao_dita.x || pos.y != j.posicao_dita.y) {
        j.posicao_dita = pos;
        auto [nome, payload] = janela_evento_posicao(pos.x, pos.y);
        entregar_evento(*l->e, nome, payload, l->rotulo);
    }
    if (tam.largura != j.tamanho_dito.largura || tam.altura != j.tamanho_dito.altura) {
        j.tamanho_dito = tam;
        auto [nome, payload] = janela_evento_tamanho(tam.largura, tam.altura);
        entregar_evento(*l->e, nome, payload, l->rotulo);
    }
    return FALSE;
}

gboolean ao_focar(GtkWidget* janela, GdkEventFocus* ev, gpointer d) {
    auto* l = static_cast<Ligacao*>(d);
    // Focused, the window has had the attention it asked for.
    if (ev->in) gtk_window_set_urgency_hint(GTK_WINDOW(janela), FALSE);
    auto [nome, payload] = janela_evento_foco(ev->in != 0);
    entregar_evento(*l->e, nome, payload, l->rotulo);
    return FALSE;
}

class JanelasGtk final : public Janelas {
public:
    explicit JanelasGtk(EstadoGtk& e) : m_e(e) {}

    bool criar(const std::string& rotulo, const OpcoesJanela& o) override {
        afirmar_principal(m_e, "janelas.criar");
        return janela_criar(m_e, rotulo, o) != nullptr;
    }

    bool existe(std::string_view r) const override {
        afirmar_principal(m_e, "janelas.existe");
        return m_e.janelas.find(r) != m_e.janelas.end();
    }
    bool visivel(std::string_view r) const override {
        afirmar_principal(m_e, "janelas.visivel");
        const auto* j = achar(r);
        return j && gtk_widget_get_visible(j->janela);
    }
    bool minimizada(std::string_view r) const override {
        afirmar_principal(m_e, "janelas.minimizada");
        const auto* j = achar(r);
        return j && j->minimizada;
    }
    bool mostrar(std::string_view r) override {
        afirmar_principal(m_e, "janelas.mostrar");
        auto* j = achar(r);
        if (!j) return false;
        gtk_widget_show(j->janela);
        return true;
    }
    bool esconder(std::string_view r) override {
        afirmar_principal(m_e, "janelas.esconder");
        auto* j = achar(r);
        if (!j) return false;
        gtk_widget_hide(j->janela);
        return true;
    }
    bool minimizar(std::string_view r) override {
        afirmar_principal(m_e, "janelas.minimizar");
        auto* j = achar(r);
        if (!j) return false;
        gtk_window_iconify(GTK_WINDOW(j->janela));
        return true;
    }
    bool desminimizar(std::string_view r) override {
        afirmar_principal(m_e, "janelas.desminimizar");
        auto* j = achar(r);
        if (!j) return false;
        gtk_window_deiconify(GTK_WINDOW(j->janela));
        return true;
    }
    bool focar(std::string_view r) override {
        afirmar_principal(m_e, "janelas.focar");
        auto* j = achar(r);
        if (!j) return false;
        gtk_window_present(GTK_WINDOW(j->janela));
        return true;
    }
    bool definir_titulo(std::string_view r, const std::string& titulo) override {
        afirmar_principal(m_e, "janelas.definir_titulo");
        auto* j = achar(r);
        if (!j) return false;
        gtk_window_set_title(GTK_WINDOW(j->janela), titulo.c_str());
        return true;
    }
    bool destruir(std::string_view r) override {
        afirmar_principal(m_e, "janelas.destruir");
        auto* j = achar(r);
        if (!j) return false;
        gtk_widget_destroy(j->janela);  // the destroy handler forgets it
        return true;
    }
    void ao_pedir_fechar(AoPedirFechar fn) override {
        afirmar_principal(m_e, "janelas.ao_pedir_fechar");
        m_e.ao_pedir_fechar = std::move(fn);
    }
    void ao_destruir(AoDestruir fn) override {
        afirmar_principal(m_e, "janelas.ao_destruir");
        m_e.ao_destruir = std::move(fn);
    }
    void definir_tema_impl(Tema tema) override {
        afirmar_principal(m_e, "janelas.definir_tema");
        // WebKitGTK derives the pages' prefers-color-scheme from GTK's dark preference, and follows it live.
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", tema == Tema::escuro ? TRUE : FALSE,
                     nullptr);
    }
    std::optional<double> fator_escala(std::string_view r) const override {
        afirmar_principal(m_e, "janelas.fator_escala");
        const auto* j = achar(r);
        if (!j) return std::nullopt;
        return static_cast<double>(gtk_widget_get_scale_factor(j->janela));
    }

    bool mover(std::string_view r, double x, double y) override {
        afirmar_principal(m_e, "janelas.mover");
        auto* j = achar(r);
        if (!j) return false;
        gtk_window_move(GTK_WINDOW(j->janela), static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        return true;
    }
    // An empty input shape on the top-level X window: X clips every child window's input to it, so the page
    // inside takes nothing and the pointer's events go to whatever window is below. GTK keeps the shape and
    // applies it again if the window is realised later.
    bool ignorar_cursor(std::string_view r, bool ignorar) override {
        afirmar_principal(m_e, "janelas.ignorar_cursor");
        auto* j = achar(r);
        if (!j) return false;
        if (ignorar) {
            cairo_region_t* vazia = cairo_region_create();
            gtk_widget_input_shape_combine_region(j->janela, vazia);
            cairo_region_destroy(vazia);
        } else {
            gtk_widget_input_shape_combine_region(j->janela, nullptr);
        }
        return true;
    }

    bool desenhar_cursores(std::string_view r, std::vector<CursorDesenhado> cursores, bool escuro) override {
        afirmar_principal(m_e, "janelas.desenhar_cursores");
        auto* j = achar(r);
        if (!j) return false;
        cursores_definir(m_e, std::string(r), *j, std::move(cursores), escuro);
        return true;
    }

    // A window the user may not resize takes its size request as its size (see janela_criar), so that request
    // moves with it.
    bool redimensionar(std::string_view r, double largura, double altura) override {
        afirmar_principal(m_e, "janelas.redimensionar");
        auto* j = achar(r);
        if (!j) return false;
        const int l = std::max(1, static_cast<int>(std::lround(largura)));
        const int a = std::max(1, static_cast<int>(std::lround(altura)));
        if (!gtk_window_get_resizable(GTK_WINDOW(j->janela))) gtk_widget_set_size_request(j->janela, l, a);
        gtk_window_resize(GTK_WINDOW(j->janela), l, a);
        return true;
    }
    bool tela_composta() const override {
        afirmar_principal(m_e, "janelas.tela_composta");
        GdkScreen* tela = gdk_screen_get_default();
        return tela && gdk_screen_is_composited(tela) && gdk_screen_get_rgba_visual(tela);
    }

    bool maximizar(std::string_view r) override {
        afirmar_principal(m_e, "janelas.maximizar");
        auto* j = achar(r);
        if (!j) return false;
        gtk_window_maximize(GTK_WINDOW(j->janela));
        return true;
    }
    bool desmaximizar(std::string_view r) override {
        afirmar_principal(m_e, "janelas.desmaximizar");
        auto* j = achar(r);
        if (!j) return false;
        gtk_window_unmaximize(GTK_WINDOW(j->janela));
        return true;
    }
    bool maximizada(std::string_view r) const override {
        afirmar_principal(m_e, "janelas.maximizada");
        const auto* j = achar(r);
        return j && (j->maximizada || gtk_window_is_maximized(GTK_WINDOW(j->janela)));
    }
    // The close runs on a later turn of the loop, as a window manager's close would: the page that asked is
    // still inside its own call, and its window may be destroyed by the answer.
    bool pedir_fechar(std::string_view r) override {
        afirmar_principal(m_e, "janelas.pedir_fechar");
        if (!achar(r)) return false;
        postar(m_e, [this, rotulo = std::string(r)] {
            if (auto* j = achar(rotulo)) gtk_window_close(GTK_WINDOW(j->janela));
        });
        return true;
    }
    bool pedir_atencao(std::string_view r) override {
        afirmar_principal(m_e, "janelas.pedir_atencao");
        auto* j = achar(r);
        if (!j) return false;
        if (!gtk_window_is_active(GTK_WINDOW(j->janela))) gtk_window_set_urgency_hint(GTK_WINDOW(j->janela), TRUE);
        return true;
    }
    std::optional<PontoFisico> posicao_interna(std::string_view r) const override {
        afirmar_principal(m_e, "janelas.posicao_interna");
        const auto* j = achar(r);
        if (!j) return std::nullopt;
        return origem_fisica(j->janela);
    }
    std::optional<TamanhoFisico> tamanho_interno(std::string_view r) const override {
        afirmar_principal(m_e, "janelas.tamanho_interno");
        const auto* j = achar(r);
        if (!j) return std::nullopt;
        return tamanho_fisico(j->janela);
    }
    // The window manager (or GDK itself, without one) moves the window while the button stays down.
    bool arrastar(std::string_view r) override {
        afirmar_principal(m_e, "janelas.arrastar");
        auto* j = achar(r);
        if (!j || !j->botao_apertado) return false;
        j->botao_apertado = false;  // the release goes to whoever moves the window, not to our page
        gtk_window_begin_move_drag(GTK_WINDOW(j->janela), 1, static_cast<int>(std::lround(j->aperto_x)),
                                   static_cast<int>(std::lround(j->aperto_y)), j->aperto_tempo);
        return true;
    }

private:
    JanelaGtk* achar(std::string_view r) const {
        auto it = m_e.janelas.find(r);
        return it == m_e.janelas.end() ? nullptr : &it->second;
    }
    EstadoGtk& m_e;
};

}  // namespace

JanelaGtk* janela_criar(EstadoGtk& m_e, const std::string& rotulo, const OpcoesJanela& o) {
    if (m_e.janelas.count(rotulo)) return nullptr;
    GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(janela), o.titulo.c_str());
    gtk_window_set_default_size(GTK_WINDOW(janela), static_cast<int>(std::lround(o.largura)),
                                static_cast<int>(std::lround(o.altura)));
    gtk_window_set_decorated(GTK_WINDOW(janela), o.decorada);
    gtk_window_set_role(GTK_WINDOW(janela), rotulo.c_str());
    if (o.posicao)
        gtk_window_move(GTK_WINDOW(janela), static_cast<int>(std::lround(o.posicao->first)),
                        static_cast<int>(std::lround(o.posicao->second)));
    if (o.transparente) {
        // Without an RGBA visual (no compositing manager on X11) the window stays opaque: still usable.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(janela))) gtk_widget_set_visual(janela, rgba);
        gtk_widget_set_app_paintable(janela, TRUE);
        // Every frame starts see-through: the page paints over what the window held, so without this a moving
        // ring would leave its old places behind and a soft shadow would darken with every repaint.
        g_signal_connect(janela, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                             cairo_save(cr);
                             cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                             cairo_set_source_rgba(cr, 0, 0, 0, 0);
                             cairo_paint(cr);
                             cairo_restore(cr);
                             return FALSE;
                         }),
                         nullptr);
    }
    gtk_window_set_keep_above(GTK_WINDOW(janela), o.sempre_no_topo);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(janela), !o.na_barra_tarefas);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(janela), !o.na_barra_tarefas);
    gtk_window_set_accept_focus(GTK_WINDOW(janela), o.focavel);
    gtk_window_set_focus_on_map(GTK_WINDOW(janela), o.focavel);
    if (!o.redimensionavel) {
        // A fixed window takes its content's request as its size, not the default size.
        gtk_widget_set_size_request(janela, static_cast<int>(std::lround(o.largura)), static_cast<int>(std::lround(o.altura)));
        gtk_window_set_resizable(GTK_WINDOW(janela), FALSE);
    }
    // The shadow: X11 draws none around a window without decorations, which is the only kind that asks for none.
    (void)o.sombra;
    GtkWidget* camadas = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(janela), camadas);
    gtk_widget_show(camadas);
    auto* lig = new Ligacao{&m_e, rotulo};
    g_signal_connect_data(janela, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                              auto* l = static_cast<Ligacao*>(d);
                              // TRUE keeps the window: the application decides (background mode hides instead).
                              return l->e->ao_pedir_fechar && l->e->ao_pedir_fechar(l->rotulo) ? TRUE : FALSE;
                          }),
                          lig, nullptr, GConnectFlags(0));
    g_signal_connect_data(janela, "window-state-event",
                          G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* ev, gpointer d) -> gboolean {
                              auto* l = static_cast<Ligacao*>(d);
                              auto it = l->e->janelas.find(l->rotulo);
                              if (it != l->e->janelas.end()) {
                                  it->second.minimizada = (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
                                  it->second.maximizada = (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                              }
                              return FALSE;
                          }),
                          lig, nullptr, GConnectFlags(0));
    g_signal_connect_data(janela, "configure-event", G_CALLBACK(ao_configurar), lig, nullptr, GConnectFlags(0));
    g_signal_connect_data(janela, "focus-in-event", G_CALLBACK(ao_focar), lig, nullptr, GConnectFlags(0));
    g_signal_connect_data(janela, "focus-out-event", G_CALLBACK(ao_focar), lig, nullptr, GConnectFlags(0));
    g_signal_connect_data(
        janela, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
            auto* l = static_cast<Ligacao*>(d);
            auto& e = *l->e;
            e.janelas.erase(l->rotulo);
            if (e.ao_destruir) e.ao_destruir(l->rotulo);
        }),
        lig, +[](gpointer d, GClosure*) { delete static_cast<Ligacao*>(d); }, GConnectFlags(0));
    auto& j = m_e.janelas[rotulo];
    j = JanelaGtk{janela, camadas, nullptr, false};
    if (o.visivel) gtk_widget_show(janela);
    return &j;
}

std::unique_ptr<Janelas> janelas_criar(EstadoGtk& e) { return std::make_unique<JanelasGtk>(e); }

}  // namespace plataforma::gtk
