#include "plataforma/gtk/plataforma_gtk.hpp"

#include "base/log.hpp"
#include "plataforma/gtk/estado_gtk.hpp"

#include <sys/resource.h>

namespace plataforma::gtk {

void postar(EstadoGtk& e, std::function<void()> fn) {
    bool agendar = false;
    {
        std::lock_guard t(e.trava_fila);
        e.fila.push_back(std::move(fn));
        agendar = !e.idle_agendado;
        e.idle_agendado = true;
    }
    if (!agendar) return;
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer dados) -> gboolean {
            auto& e = *static_cast<EstadoGtk*>(dados);
            std::deque<std::function<void()>> lote;
            {
                std::lock_guard t(e.trava_fila);
                lote.swap(e.fila);
                e.idle_agendado = false;
            }
            for (auto& fn : lote) fn();
            return G_SOURCE_REMOVE;
        },
        &e, nullptr);
}

namespace {

class AppGtk final : public App {
public:
    explicit AppGtk(EstadoGtk& e) : m_e(e) {}
    int rodar() override {
        gtk_main();
        return m_e.codigo_saida;
    }
    void sair(int codigo) override {
        plataforma::gtk::postar(m_e, [this, codigo] {
            m_e.codigo_saida = codigo;
            if (gtk_main_level() > 0) gtk_main_quit();
        });
    }
    void postar(std::function<void()> fn) override { plataforma::gtk::postar(m_e, std::move(fn)); }
    void definir_despachante(Despachante d) override { m_e.despachante = std::move(d); }

private:
    EstadoGtk& m_e;
};

class EventosGtk final : public Eventos {
public:
    explicit EventosGtk(EstadoGtk& e) : m_e(e) {}
    void emitir(std::string_view nome, std::string payload_json, std::optional<std::string> janela) override {
        postar(m_e, [this, nome = std::string(nome), payload = std::move(payload_json), janela = std::move(janela)] {
            entregar_evento(m_e, nome, payload, janela);
        });
    }

private:
    EstadoGtk& m_e;
};

}  // namespace

std::unique_ptr<Janelas> janelas_criar(EstadoGtk& e);
std::unique_ptr<Sistema> sistema_criar();
std::unique_ptr<Webviews> webviews_criar(EstadoGtk& e);

namespace {

class PlataformaGtk final : public Plataforma {
public:
    PlataformaGtk()
        : m_app(m_estado), m_eventos(m_estado), m_janelas(janelas_criar(m_estado)), m_webviews(webviews_criar(m_estado)) {}
    App& app() override { return m_app; }
    Janelas& janelas() override { return *m_janelas; }
    Webviews& webviews() override { return *m_webviews; }
    Eventos& eventos() override { return m_eventos; }
    Sistema& sistema() override { return *m_sistema; }

    EstadoGtk m_estado;

private:
    AppGtk m_app;
    EventosGtk m_eventos;
    std::unique_ptr<Sistema> m_sistema = sistema_criar();
    std::unique_ptr<Janelas> m_janelas;
    std::unique_ptr<Webviews> m_webviews;
};

}  // namespace

std::unique_ptr<Plataforma> criar(int& argc, char**& argv) {
    if (!gtk_init_check(&argc, &argv)) return nullptr;
    auto p = std::make_unique<PlataformaGtk>();
    protocolo_registrar(p->m_estado);
    return p;
}

}  // namespace plataforma::gtk
