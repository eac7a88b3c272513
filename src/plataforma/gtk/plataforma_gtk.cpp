#include "plataforma/gtk/plataforma_gtk.hpp"

#include "base/log.hpp"
#include "base/protegido.hpp"
#include "plataforma/gtk/estado_gtk.hpp"

#include <glib-unix.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace plataforma::gtk {

namespace {

gboolean drenar_fila(gpointer dados) {
    auto& f = **static_cast<std::shared_ptr<FilaGtk>*>(dados);
    std::deque<std::function<void()>> lote;
    {
        std::lock_guard t(f.trava);
        lote.swap(f.fila);
        f.fonte = 0;
    }
    // One throw neither ends the process nor drops the rest of the batch.
    for (auto& fn : lote) base::executar_protegido("plataforma", "função postada", fn);
    return G_SOURCE_REMOVE;
}

}  // namespace

void postar(const std::shared_ptr<FilaGtk>& fila, std::function<void()> fn) {
    auto& f = *fila;
    {
        std::lock_guard t(f.trava);
        if (!f.encerrada) {
            f.fila.push_back(std::move(fn));
            // g_idle_add_full attaches to the default context from any thread and wakes it: the function always
            // runs later, from the loop, on the main thread. The source holds the queue while it is pending.
            if (f.fonte == 0)
                f.fonte = g_idle_add_full(
                    G_PRIORITY_DEFAULT, drenar_fila, new std::shared_ptr<FilaGtk>(fila),
                    +[](gpointer d) { delete static_cast<std::shared_ptr<FilaGtk>*>(d); });
            return;
        }
    }
    base::log("plataforma", "função postada depois do fim do loop: descartada");
    // fn (and what it holds) goes here, outside the lock.
}

void postar_encerrar(EstadoGtk& e) {
    auto& f = *e.fila;
    std::deque<std::function<void()>> descartadas;
    guint fonte = 0;
    {
        std::lock_guard t(f.trava);
        if (f.encerrada) return;
        f.encerrada = true;
        descartadas.swap(f.fila);
        fonte = std::exchange(f.fonte, 0);
    }
    if (fonte != 0) g_source_remove(fonte);
    if (!descartadas.empty()) base::log("plataforma", "{} funções postadas descartadas no fim do loop", descartadas.size());
}

void postar_reabrir(EstadoGtk& e) {
    std::lock_guard t(e.fila->trava);
    e.fila->encerrada = false;
}

void afirmar_principal(const EstadoGtk& e, const char* chamada) {
#ifndef NDEBUG
    if (std::this_thread::get_id() != e.thread_principal) {
        base::log("plataforma", "{} chamada fora da thread principal", chamada);
        std::abort();
    }
#else
    (void)e;
    (void)chamada;
#endif
}

namespace {

class AppGtk final : public App {
public:
    explicit AppGtk(EstadoGtk& e) : m_e(e) {}
    ~AppGtk() override {
        for (guint fonte : m_fontes_sinais) g_source_remove(fonte);
    }
    // GLib's handler only notes the signal; the source runs the application's handler from the loop, on the main
    // thread, where it may do anything the loop may.
    void ao_pedido_fim(AoPedidoFim fn) override {
        afirmar_principal(m_e, "app.ao_pedido_fim");
        m_ao_pedido_fim = std::move(fn);
        if (!m_fontes_sinais.empty()) return;
        for (auto& s : m_sinais) {
            s.app = this;
            m_fontes_sinais.push_back(g_unix_signal_add(s.numero, &AppGtk::ao_sinal, &s));
        }
    }
    void ao_fim_de_sessao(const std::string& identificador, AoFimDeSessao fn) override {
        afirmar_principal(m_e, "app.ao_fim_de_sessao");
        sessao_ligar(identificador, std::move(fn));
    }
    void segurar_fim_de_sessao(std::optional<std::string> motivo) override {
        afirmar_principal(m_e, "app.segurar_fim_de_sessao");
        sessao_segurar(motivo);
    }
    int rodar() override {
        afirmar_principal(m_e, "app.rodar");
        postar_reabrir(m_e);
        gtk_main();
        postar_encerrar(m_e);
        return m_e.codigo_saida;
    }
    void sair(int codigo) override {
        plataforma::gtk::postar(m_e, [this, codigo] {
            m_e.codigo_saida = codigo;
            if (gtk_main_level() > 0) gtk_main_quit();
        });
    }
    void postar(std::function<void()> fn) override { plataforma::gtk::postar(m_e, std::move(fn)); }

private:
    struct Sinal {
        int numero;
        PedidoFim pedido;
        AppGtk* app = nullptr;
    };
    static gboolean ao_sinal(gpointer dados) {
        auto* s = static_cast<Sinal*>(dados);
        if (s->app->m_ao_pedido_fim) base::executar_protegido("plataforma", "pedido de fim", [s] { s->app->m_ao_pedido_fim(s->pedido); });
        return G_SOURCE_CONTINUE;
    }

    EstadoGtk& m_e;
    AoPedidoFim m_ao_pedido_fim;
    Sinal m_sinais[3] = {{SIGTERM, PedidoFim::terminar}, {SIGINT, PedidoFim::interromper}, {SIGHUP, PedidoFim::desligar}};
    std::vector<guint> m_fontes_sinais;
};

class EventosGtk final : public Eventos {
public:
    explicit EventosGtk(EstadoGtk& e) : m_e(e) {}
    void emitir(std::string_view nome, std::string payload_json, std::optional<std::string> janela) override {
        postar(m_e, [this, nome = std::string(nome), payload = std::move(payload_json), janela = std::move(janela)] {
            entregar_evento(m_e, nome, payload, janela);
        });
    }
    bool ouvido(std::string_view nome) const override {
        return std::any_of(m_e.webviews.begin(), m_e.webviews.end(),
                           [nome](const auto& par) { return par.second.interna && par.second.ouvidos.contains(nome); });
    }

private:
    EstadoGtk& m_e;
};

}  // namespace

std::unique_ptr<Janelas> janelas_criar(EstadoGtk& e);
std::unique_ptr<Sistema> sistema_criar();
std::unique_ptr<Entrada> entrada_criar();
std::unique_ptr<Webviews> webviews_criar(EstadoGtk& e);
std::unique_ptr<Downloads> downloads_criar(EstadoGtk& e);

namespace {

class PlataformaGtk final : public Plataforma {
public:
    PlataformaGtk()
        : m_app(m_estado), m_eventos(m_estado), m_janelas(janelas_criar(m_estado)), m_webviews(webviews_criar(m_estado)) {
        m_estado.thread_principal = std::this_thread::get_id();
        m_estado.plataforma = this;
    }
    // A platform that goes before its loop ran leaves no idle source pointing at its state.
    // Its windows go with it: a window left behind would deliver its signals into freed state.
    ~PlataformaGtk() override {
        protocolo_esquecer(m_estado);
        postar_encerrar(m_estado);
        m_estado.plataforma = nullptr;  // a page's message from now on finds no bridge
        m_app.definir_despachante(nullptr);
        m_estado.ao_pedir_fechar = nullptr;
        m_estado.ao_destruir = nullptr;
        // The application that set these handlers may already be gone; a webview closing with its window
        // reports nothing to it.
        m_webviews->ao_evento(nullptr);
        m_webviews->ao_mensagem(nullptr);
        m_webviews->ao_nova_janela(nullptr);
        m_webviews->ao_falha(nullptr);
        m_webviews->ao_tecla(nullptr);
        std::vector<GtkWidget*> janelas;
        for (auto& [rotulo, j] : m_estado.janelas) janelas.push_back(j.janela);
        for (auto* j : janelas) gtk_widget_destroy(j);
    }
    App& app() override { return m_app; }
    Janelas& janelas() override { return *m_janelas; }
    Webviews& webviews() override { return *m_webviews; }
    Eventos& eventos() override { return m_eventos; }
    Sistema& sistema() override { return *m_sistema; }
    Downloads& downloads() override { return *m_downloads; }
    Entrada& entrada() override { return *m_entrada; }

    EstadoGtk m_estado;

protected:
    void ponte_ouvir_impl(const std::string& webview, std::string_view nome) override {
        if (auto it = m_estado.webviews.find(webview); it != m_estado.webviews.end()) it->second.ouvidos.emplace(nome);
    }

private:
    AppGtk m_app;
    EventosGtk m_eventos;
    std::unique_ptr<Sistema> m_sistema = sistema_criar();
    std::unique_ptr<Entrada> m_entrada = entrada_criar();
    std::unique_ptr<Janelas> m_janelas;
    std::unique_ptr<Webviews> m_webviews;
    std::unique_ptr<Downloads> m_downloads = downloads_criar(m_estado);
};

}  // namespace

std::unique_ptr<Plataforma> criar(int& argc, char**& argv) {
    if (!gtk_init_check(&argc, &argv)) return nullptr;
    auto p = std::make_unique<PlataformaGtk>();
    protocolo_registrar(p->m_estado);
    return p;
}

}  // namespace plataforma::gtk
