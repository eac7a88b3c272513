/*
 * Simulates the desktop and its webview engine in memory for tests. One Impl holds windows,
 * webviews, system settings and a log behind one lock, trava; the application's calls add a line
 * to the log and change that state. Posted work waits in a queue that rodar, processar, esperar or
 * servico runs, and mudou wakes whoever waits for it. Tests play the user and the engine through
 * PlataformaFalsa, whose webview side passes through an adapter into the base class's delivery
 * code. The lock is not recursive, so lines are logged before it is taken and the application's
 * handlers run after it is released.
 */
#include "plataforma/falsa/falsa.hpp"

#include "plataforma/biblioteca_dl.hpp"

#include "base/log.hpp"
#include "base/protegido.hpp"

#include "plataforma/janela_ponte.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include <thread>

namespace plataforma::falsa {

// Shared by the test's RespostaEsperada and the application's RespostaFalsa: the answer stays
// readable after the responder is destroyed, and an answer that comes when no test waits any more
// still has somewhere to go.
struct RespostaEsperada::Estado {
    mutable std::mutex trava;
    std::optional<Recebido> valor;
};

bool RespostaEsperada::chegou() const {
    std::lock_guard t(m_estado->trava);
    return m_estado->valor.has_value();
}

std::optional<Recebido> RespostaEsperada::valor() const {
    std::lock_guard t(m_estado->trava);
    return m_estado->valor;
}

namespace {

// The responder handed to the application. The three ways to answer differ only in the kind they
// store; guardar puts the answer where the test reads it and then wakes a waiting test.
class RespostaFalsa final : public Resposta {
public:
    explicit RespostaFalsa(std::shared_ptr<RespostaEsperada::Estado> e, std::function<void()> avisar)
        : m_estado(std::move(e)), m_avisar(std::move(avisar)) {}

protected:
    void enviar_json(std::string texto) override { guardar({Recebido::Tipo::json, std::move(texto)}); }
    void enviar_bytes(std::string dados) override { guardar({Recebido::Tipo::bytes, std::move(dados)}); }
    void enviar_erro(std::string texto) override { guardar({Recebido::Tipo::erro, std::move(texto)}); }

private:
    void guardar(Recebido r) {
        {
            std::lock_guard t(m_estado->trava);
            m_estado->valor = std::move(r);
        }
        // Called after the answer's lock is released, because it takes the platform's trava: the
        // two locks are not held together here, so their order cannot matter.
        m_avisar();
    }
    std::shared_ptr<RespostaEsperada::Estado> m_estado;
    std::function<void()> m_avisar;
};

const char* sim_nao(bool b) { return b ? "sim" : "não"; }

}  // namespace

namespace {
struct WebviewsAdaptador;
}

// Four interfaces in one object, so that windows, events, system calls and the loop share one lock
// and one log, and a test can compare the order of calls across them. The bodies of the webview
// operations are here too; WebviewsAdaptador exposes them as the Webviews interface.
struct PlataformaFalsa::Impl : App, Janelas, Eventos, Sistema {
    WebviewsAdaptador& adaptador();
    // Held through the base type because the adapter is only declared at this point: its body
    // calls Impl's methods and so comes after them. adaptador() casts it back.
    std::unique_ptr<Webviews> adaptador_webviews;
    std::unique_ptr<EntradaFalsa> entrada;
    // Guards the state below it, except downloads_, which has a lock of its own. A method that
    // holds it must not call anotar, existe, fator_escala or another method that locks it, or the
    // thread waits for itself.
    mutable std::mutex trava;
    // Signalled under trava when work is queued, when the exit code is set and when an answer
    // arrives.
    std::condition_variable mudou;
    std::deque<std::function<void()>> fila;
    bool loop_encerrado = false;  // rodar() returned: later posts are dropped, as on the real loop
    std::vector<std::string> registro;
    std::vector<EventoEmitido> eventos;
    std::map<std::string, JanelaFalsa, std::less<>> janelas_;
    std::map<std::string, WebviewFalsa, std::less<>> webviews_;
    std::optional<FiltroPedidos> filtro;
    // Raised before use, so the first webview gets frame 101; 0 stays free for quadro_principal to
    // mean an unknown webview.
    std::uint32_t ultimo_quadro = 100;
    std::vector<std::string> pilha_;  // every webview ever created, in stacking order (bottom first)
    std::optional<Janelas::Tema> tema_;
    // Engine requests a test answers by hand; kept after an answer, so a second answer can be tried.
    std::vector<std::pair<std::string, Entrega<std::string>>> capturas_pendentes;
    // The value delivered is itself a success or an error, so a receiver can hear three things:
    // done, failed with a text, or nothing at all when the request is dropped.
    std::vector<std::pair<std::string, Entrega<std::expected<void, std::string>>>> limpezas_pendentes;
    std::optional<int> saida;
    SistemaFalso sis;
    std::function<void()> aviso_frente;
    DownloadsFalsos downloads_;
    AoPedirFechar ao_pedir_fechar_;
    AoPedidoFim ao_pedido_fim_;
    AoFimDeSessao ao_fim_de_sessao_;
    // The reason the application gives while it holds back the end of the session; none once it
    // has let go.
    std::optional<std::string> fim_de_sessao_segurado;
    AoDestruir ao_destruir_;

    // Locks for itself, so callers log before they lock. The line is therefore written even when
    // the call then fails, for example for a label that does not exist.
    void anotar(std::string linha) {
        std::lock_guard t(trava);
        registro.push_back(std::move(linha));
    }

    // App
    int rodar() override {
        {
            std::lock_guard t(trava);
            // A second run takes posts again. The exit code is not cleared, though, so once one is
            // set, another rodar runs what is queued and returns the same code.
            loop_encerrado = false;
        }
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock t(trava);
                // Waits for work or an exit code. The condition is tested under trava, which
                // postar and sair hold while they change it, so a signal cannot fall between the
                // test and the wait.
                mudou.wait(t, [&] { return saida.has_value() || !fila.empty(); });
                // An exit waits for the queue to empty: after sair(3) with two functions queued,
                // both run, and so does what they post, before 3 is returned.
                if (saida && fila.empty()) {
                    // Set under the same lock as the test for an empty queue: a post either gets
                    // in before it and runs, or comes after it and is dropped. None can be left
                    // behind unnoticed.
                    loop_encerrado = true;
                    return *saida;
                }
                fn = std::move(fila.front());
                fila.pop_front();
            }
            // Run without the lock, since a posted function may post again, open windows or ask to
            // exit.
            base::executar_protegido("plataforma", "função postada", fn);
        }
    }
    void ao_pedido_fim(AoPedidoFim fn) override {
        anotar("app.ao_pedido_fim");
        std::lock_guard t(trava);
        ao_pedido_fim_ = std::move(fn);
    }
    void ao_fim_de_sessao(const std::string& identificador, AoFimDeSessao fn) override {
        anotar("app.ao_fim_de_sessao " + identificador);
        std::lock_guard t(trava);
        ao_fim_de_sessao_ = std::move(fn);
    }
    void segurar_fim_de_sessao(std::optional<std::string> motivo) override {
        anotar(motivo ? "app.segurar_fim_de_sessao " + *motivo : std::string("app.soltar_fim_de_sessao"));
        std::lock_guard t(trava);
        fim_de_sessao_segurado = std::move(motivo);
    }
    void sair(int codigo) override {
        anotar(fmt::format("app.sair {}", codigo));
        std::lock_guard t(trava);
        // The first exit code wins: sair(0) followed by sair(1) ends the loop with 0, though both
        // lines are in the log.
        if (!saida) saida = codigo;
        mudou.notify_all();
    }
    void postar(std::function<void()> fn) override {
        {
            std::lock_guard t(trava);
            // Only the end of rodar closes the queue. Before the first run posts are accepted,
            // which lets a test drive everything through processar without starting the loop.
            if (!loop_encerrado) {
                fila.push_back(std::move(fn));
                mudou.notify_all();
                return;
            }
        }
        base::log("plataforma", "função postada depois do fim do loop: descartada");
    }
    // What the engine answers later arrives whenever the loop runs again, as a real engine's signals do.
    void postar_do_motor(std::function<void()> fn) {
        std::lock_guard t(trava);
        fila.push_back(std::move(fn));
        mudou.notify_all();
    }

    // Janelas
    bool criar(const std::string& rotulo, const OpcoesJanela& opcoes) override {
        anotar(fmt::format("janela.criar {} \"{}\" {}x{} visivel={}", rotulo, opcoes.titulo, opcoes.largura, opcoes.altura,
                           sim_nao(opcoes.visivel)));
        std::lock_guard t(trava);
        // A label in use is refused and the existing window is left as it was.
        if (janelas_.count(rotulo)) return false;
        janelas_[rotulo] = JanelaFalsa{opcoes, opcoes.visivel, false, false};
        if (opcoes.posicao)
            janelas_[rotulo].posicao = {static_cast<std::int32_t>(std::lround(opcoes.posicao->first)),
                                        static_cast<std::int32_t>(std::lround(opcoes.posicao->second))};
        return true;
    }
    bool existe(std::string_view rotulo) const override {
        std::lock_guard t(trava);
        return janelas_.find(rotulo) != janelas_.end();
    }
    bool visivel(std::string_view rotulo) const override {
        std::lock_guard t(trava);
        auto it = janelas_.find(rotulo);
        return it != janelas_.end() && it->second.visivel;
    }
    bool minimizada(std::string_view rotulo) const override {
        std::lock_guard t(trava);
        auto it = janelas_.find(rotulo);
        return it != janelas_.end() && it->second.minimizada;
    }
    // The common path of the window operations: logs the action, finds the window and applies f to
    // it, with false for an unknown label. f runs with trava held, so it may change the window but
    // must not call a method that locks.
    template <typename F>
    bool mudar_janela(std::string_view acao, std::string_view rotulo, F&& f) {
        anotar(fmt::format("janela.{} {}", acao, rotulo));
        std::lock_guard t(trava);
        auto it = janelas_.find(rotulo);
        if (it == janelas_.end()) return false;
        f(it->second);
        return true;
    }
    bool mostrar(std::string_view r) override {
        return mudar_janela("mostrar", r, [](JanelaFalsa& j) { j.visivel = true; });
    }
    bool esconder(std::string_view r) override {
        // A hidden window cannot keep the focus. Showing it again does not bring the focus back.
        return mudar_janela("esconder", r, [](JanelaFalsa& j) { j.visivel = false, j.focada = false; });
    }
    bool minimizar(std::string_view r) override {
        return mudar_janela("minimizar", r, [](JanelaFalsa& j) { j.minimizada = true; });
    }
    bool desminimizar(std::string_view r) override {
        return mudar_janela("desminimizar", r, [](JanelaFalsa& j) { j.minimizada = false; });
    }
    bool focar(std::string_view r) override {
        // Focus answers a request for attention, so it clears it; pedir_atencao in turn leaves a
        // window that has the focus alone.
        return mudar_janela("focar", r, [](JanelaFalsa& j) { j.focada = true, j.pedindo_atencao = false; });
    }
    bool definir_titulo(std::string_view r, const std::string& titulo) override {
        return mudar_janela("titulo", r, [&titulo](JanelaFalsa& j) { j.opcoes.titulo = titulo; });
    }
    bool destruir(std::string_view rotulo) override {
        anotar(fmt::format("janela.destruir {}", rotulo));
        {
            std::lock_guard t(trava);
            auto it = janelas_.find(rotulo);
            if (it == janelas_.end()) return false;
            janelas_.erase(it);
            // The window's webviews go with it, without a closed event for each. Their labels may
            // stay in pilha_, which is why pilha() skips labels that have no webview.
            for (auto w = webviews_.begin(); w != webviews_.end();)
                w = w->second.janela == rotulo ? webviews_.erase(w) : std::next(w);
        }
        // Called after the lock is released and the window is gone: a handler that asks existe for
        // this label gets false. For an unknown label the method has returned before this, so the
        // handler does not run.
        if (ao_destruir_) ao_destruir_(rotulo);
        return true;
    }
    void ao_pedir_fechar(AoPedirFechar fn) override { ao_pedir_fechar_ = std::move(fn); }
    bool maximizar(std::string_view r) override {
        return mudar_janela("maximizar", r, [](JanelaFalsa& j) { j.maximizada = true; });
    }
    bool desmaximizar(std::string_view r) override {
        return mudar_janela("desmaximizar", r, [](JanelaFalsa& j) { j.maximizada = false; });
    }
    bool maximizada(std::string_view r) const override {
        std::lock_guard t(trava);
        auto it = janelas_.find(r);
        return it != janelas_.end() && it->second.maximizada;
    }
    bool pedir_fechar(std::string_view r) override {
        anotar(fmt::format("janela.fechar {}", r));
        if (!existe(r)) return false;
        // A copy of the label, so that the handler and destruir both have it whatever the handler
        // does to the caller's text.
        const std::string rotulo(r);
        // As a real close button: the handler keeps the window, or it goes.
        if (!(ao_pedir_fechar_ && ao_pedir_fechar_(rotulo))) destruir(rotulo);
        return true;
    }
    bool pedir_atencao(std::string_view r) override {
        return mudar_janela("pedir_atencao", r, [](JanelaFalsa& j) { if (!j.focada) j.pedindo_atencao = true; });
    }
    std::optional<PontoFisico> posicao_interna(std::string_view r) const override {
        std::lock_guard t(trava);
        auto it = janelas_.find(r);
        if (it == janelas_.end()) return std::nullopt;
        return it->second.posicao;
    }
    std::optional<TamanhoFisico> tamanho_interno(std::string_view r) const override {
        // Asked before locking, because fator_escala takes trava itself. The 1 for an unknown
        // label has no effect, as the search below then returns none. The stored size is logical:
        // 800x600 at a scale of 1.5 is reported as 1200x900.
        const double escala = fator_escala(r).value_or(1);
        std::lock_guard t(trava);
        auto it = janelas_.find(r);
        if (it == janelas_.end()) return std::nullopt;
        return TamanhoFisico{static_cast<std::int32_t>(std::lround(it->second.opcoes.largura * escala)),
                             static_cast<std::int32_t>(std::lround(it->second.opcoes.altura * escala))};
    }
    bool arrastar(std::string_view r) override {
        anotar(fmt::format("janela.arrastar {}", r));
        std::lock_guard t(trava);
        auto it = janelas_.find(r);
        // A drag starts only while the mouse button is down on the window, which a test sets with
        // pressionar_botao. Each drag that starts is counted; a refused one leaves just its log
        // line.
        if (it == janelas_.end() || !it->second.botao_apertado) return false;
        ++it->second.arrastes;
        return true;
    }
    void ao_destruir(AoDestruir fn) override { ao_destruir_ = std::move(fn); }
    bool mover(std::string_view r, double x, double y) override {
        // The application gives logical coordinates and the window keeps physical ones: x 100 at a
        // scale of 1.25 is stored as 125. The log line shows the logical numbers as they were
        // given.
        const double escala = fator_escala(r).value_or(1);
        return mudar_janela(fmt::format("mover {} {}", x, y), r, [&](JanelaFalsa& j) {
            j.posicao = {static_cast<std::int32_t>(std::lround(x * escala)), static_cast<std::int32_t>(std::lround(y * escala))};
        });
    }
    bool ignorar_cursor(std::string_view r, bool ignorar) override {
        return mudar_janela(fmt::format("ignorar_cursor {}", sim_nao(ignorar)), r,
                            [&](JanelaFalsa& j) { j.ignora_cursor = ignorar; });
    }
    bool desenhar_cursores(std::string_view r, std::vector<CursorDesenhado> cursores, bool escuro) override {
        // The line is built before mudar_janela runs, so it counts the whole list; the function
        // below then moves the list into the window.
        return mudar_janela(fmt::format("desenhar_cursores {}{}", cursores.size(), escuro ? " escuro" : " claro"), r,
                            [&](JanelaFalsa& j) {
                                j.cursores = std::move(cursores);
                                j.cursores_escuro = escuro;
                            });
    }
    bool redimensionar(std::string_view r, double largura, double altura) override {
        return mudar_janela(fmt::format("redimensionar {}x{}", largura, altura), r, [&](JanelaFalsa& j) {
            j.opcoes.largura = largura;
            j.opcoes.altura = altura;
        });
    }
    bool tela_composta() const override {
        std::lock_guard t(trava);
        return sis.tela_composta;
    }
    std::optional<double> fator_escala(std::string_view rotulo) const override {
        std::lock_guard t(trava);
        if (janelas_.find(rotulo) == janelas_.end()) return std::nullopt;
        auto it = sis.escala.find(rotulo);
        // A window whose scale no test has set is at 1.0; none is kept for a window that does not
        // exist.
        return it == sis.escala.end() ? 1.0 : it->second;
    }
    void definir_tema_impl(Tema tema) override {
        anotar(fmt::format("janelas.tema {}", tema == Tema::escuro ? "escuro" : "claro"));
        std::lock_guard t(trava);
        tema_ = tema;
    }

    // Webviews
    bool webview_criar(const std::string& rotulo, const std::string& janela, const OpcoesWebview& opcoes) {
        anotar(fmt::format(
            "webview.criar {} em {} {} interna={} scripts={}{}{}", rotulo, janela, opcoes.url, sim_nao(opcoes.interna),
            opcoes.scripts_iniciais.size(), opcoes.privada ? " privada" : "",
            opcoes.fundo ? fmt::format(" fundo={},{},{}", opcoes.fundo->r, opcoes.fundo->g, opcoes.fundo->b) : std::string()));
        std::lock_guard t(trava);
        // Refuses a label in use and a window that does not exist, so a window must be created
        // before its webviews.
        if (webviews_.count(rotulo) || !janelas_.count(janela)) return false;
        WebviewFalsa w;
        w.janela = janela;
        w.opcoes = opcoes;
        w.url = opcoes.url;
        w.quadro = ++ultimo_quadro;
        // The current place is kept apart from opcoes.area, which goes on telling whether the
        // webview was created with an area or fills its window.
        if (opcoes.area) w.area = *opcoes.area;
        webviews_[rotulo] = std::move(w);
        // The label may be left over from a webview that went with its window. Removing it first
        // keeps one entry per label, with the new webview on top.
        std::erase(pilha_, rotulo);
        pilha_.push_back(rotulo);
        return true;
    }
    std::uint32_t quadro_principal(std::string_view rotulo) const {
        std::lock_guard t(trava);
        auto it = webviews_.find(rotulo);
        return it == webviews_.end() ? 0 : it->second.quadro;
    }
    bool webview_existe(std::string_view rotulo) const {
        std::lock_guard t(trava);
        return webviews_.find(rotulo) != webviews_.end();
    }
    std::vector<std::string> webview_rotulos() const {
        std::lock_guard t(trava);
        std::vector<std::string> r;
        for (const auto& [rotulo, w] : webviews_) r.push_back(rotulo);
        return r;
    }
    // As mudar_janela, for a webview: the caller gives the whole log line, and f runs with trava
    // held. True means that the webview exists, not that f changed something.
    template <typename F>
    bool mudar_webview(std::string linha, std::string_view rotulo, F&& f) {
        anotar(std::move(linha));
        std::lock_guard t(trava);
        auto it = webviews_.find(rotulo);
        if (it == webviews_.end()) return false;
        f(it->second);
        return true;
    }
    bool navegar(std::string_view rotulo, const std::string& url) {
        return mudar_webview(fmt::format("webview.navegar {} {}", rotulo, url), rotulo, [&](WebviewFalsa& w) {
            // The address the webview was created with enters the history at the first navigation,
            // so that one can be undone. Until then the history is empty and historico_pode
            // answers false.
            if (w.historico.empty() && !w.url.empty()) w.historico.push_back(w.url);
            // Drops what lay ahead, as a browser does. From A, going to B and C gives A, B, C; one
            // step back stands on B; going to D then cuts C and leaves A, B, D with D current.
            if (!w.historico.empty()) w.historico.resize(w.posicao_historico + 1);
            w.historico.push_back(url);
            w.posicao_historico = w.historico.size() - 1;
            w.url = url;
        });
    }
    bool recarregar(std::string_view r, Webviews::Recarga recarga) {
        const char* como = recarga == Webviews::Recarga::sem_cache ? "sem_cache" : "normal";
        return mudar_webview(fmt::format("webview.recarregar {} {}", r, como), r,
                             [&](WebviewFalsa& w) { w.recargas.emplace_back(como); });
    }
    bool historico_ir(std::string_view r, int passo) {
        return mudar_webview(fmt::format("webview.historico {} {}", r, passo), r, [&](WebviewFalsa& w) {
            // Signed arithmetic, since a step may be negative: one step back from position 0 gives
            // -1, which is refused below instead of wrapping round to a huge index.
            const auto alvo = static_cast<std::ptrdiff_t>(w.posicao_historico) + passo;
            // A step outside the history leaves the page where it is, yet the call still answers
            // true because the webview exists. historico_pode tells beforehand whether a step
            // would move.
            if (w.historico.empty() || alvo < 0 || alvo >= static_cast<std::ptrdiff_t>(w.historico.size())) return;
            w.posicao_historico = static_cast<std::size_t>(alvo);
            w.url = w.historico[w.posicao_historico];
        });
    }
    bool historico_pode(std::string_view r, int passo) const {
        return ler_webview(r, [passo](const WebviewFalsa& w) {
                   const auto alvo = static_cast<std::ptrdiff_t>(w.posicao_historico) + passo;
                   return !w.historico.empty() && alvo >= 0 && alvo < static_cast<std::ptrdiff_t>(w.historico.size());
               })
            .value_or(false);
    }
    bool zoom_definir(std::string_view r, double nivel) {
        return mudar_webview(fmt::format("webview.zoom {} {}", r, nivel), r, [&](WebviewFalsa& w) { w.zoom = nivel; });
    }
    bool imprimir(std::string_view r) {
        return mudar_webview(fmt::format("webview.imprimir {}", r), r, [](WebviewFalsa& w) { ++w.impressoes; });
    }
    bool webview_focar(std::string_view r) {
        anotar(fmt::format("webview.focar {}", r));
        std::lock_guard t(trava);
        auto it = webviews_.find(r);
        if (it == webviews_.end()) return false;
        // Only one webview of a window holds the focus, so the others of the same window lose it
        // first. Webviews of other windows, and the window's own focused flag, are left alone.
        for (auto& [rotulo, w] : webviews_)
            if (w.janela == it->second.janela) w.focada = false;
        it->second.focada = true;
        return true;
    }
    bool executar(std::string_view rotulo, const std::string& script) {
        return mudar_webview(fmt::format("webview.executar {} {}", rotulo, script), rotulo,
                             [&](WebviewFalsa& w) { w.scripts_executados.push_back(script); });
    }
    bool dormir(std::string_view rotulo, bool d) {
        return mudar_webview(fmt::format("webview.dormir {} {}", rotulo, sim_nao(d)), rotulo,
                             [&](WebviewFalsa& w) { w.dormindo = d; });
    }
    std::optional<std::string> url(std::string_view rotulo) const {
        std::lock_guard t(trava);
        auto it = webviews_.find(rotulo);
        if (it == webviews_.end()) return std::nullopt;
        return it->second.url;
    }
    bool posicionar(std::string_view r, double x, double y) {
        return mudar_webview(fmt::format("webview.posicionar {} {},{}", r, x, y), r,
                             [&](WebviewFalsa& w) { w.area.x = x, w.area.y = y; });
    }
    bool webview_redimensionar(std::string_view r, double l, double a) {
        return mudar_webview(fmt::format("webview.redimensionar {} {}x{}", r, l, a), r,
                             [&](WebviewFalsa& w) { w.area.largura = l, w.area.altura = a; });
    }
    bool elevar(std::string_view r) {
        return mudar_webview(fmt::format("webview.elevar {}", r), r, [&](WebviewFalsa&) {
            // The end of the list is the top: with a, b, c, raising a gives b, c, a. It runs
            // inside mudar_webview, so trava already covers pilha_, and an unknown label does not
            // get in.
            std::erase(pilha_, std::string(r));
            pilha_.emplace_back(r);
        });
    }
    bool fechar(std::string_view r) {
        anotar(fmt::format("webview.fechar {}", r));
        std::lock_guard t(trava);
        auto it = webviews_.find(r);
        if (it == webviews_.end()) return false;
        webviews_.erase(it);
        std::erase(pilha_, std::string(r));
        return true;
    }
    bool memoria_alvo(std::string_view r, NivelMemoria n) {
        return mudar_webview(fmt::format("webview.memoria_alvo {} {}", r, n == NivelMemoria::baixo ? "baixo" : "normal"), r,
                             [&](WebviewFalsa& w) { w.memoria = n; });
    }
    bool suspender(std::string_view r) {
        return mudar_webview(fmt::format("webview.suspender {}", r), r, [&](WebviewFalsa& w) { w.suspensa = true; });
    }
    // As the real engine: only a page that was suspended comes back, and only it is scrolled.
    bool retomar(std::string_view r, std::optional<std::int64_t> rolagem) {
        std::string linha = fmt::format("webview.retomar {}", r);
        if (rolagem) linha += fmt::format(" rolagem {}", *rolagem);
        return mudar_webview(std::move(linha), r, [&](WebviewFalsa& w) {
            // A webview that is not suspended keeps its earlier scroll value, and the call still
            // answers true.
            if (!w.suspensa) return;
            w.suspensa = false;
            w.rolagem_ao_acordar = rolagem;
        });
    }
    bool ferramentas_abrir(std::string_view r) {
        return mudar_webview(fmt::format("webview.ferramentas {}", r), r, [&](WebviewFalsa& w) { w.ferramentas = true; });
    }
    bool capturar(std::string_view r, const Entrega<std::string>& entregar) {
        anotar(fmt::format("webview.capturar {}", r));
        std::optional<std::string> png;
        {
            std::lock_guard t(trava);
            auto it = webviews_.find(r);
            // Without a webview the request is not taken. The receiver is not called from here; it
            // hears "nothing" when the last copy of the request goes.
            if (it == webviews_.end()) return false;
            if (it->second.captura_manual) {
                // In manual mode a copy of the request is kept and the test answers it later with
                // completar_capturas, or drops it with soltar_pendentes. Accepting it already
                // counts as success.
                capturas_pendentes.emplace_back(std::string(r), entregar);
                return true;
            }
            // Copied under the lock and delivered after it, because the receiver runs at once on
            // this thread and may call the platform again. No picture set means the receiver hears
            // "nothing".
            png = it->second.captura;
        }
        if (png)
            entregar.entregar(std::move(*png));
        else
            entregar.nada();
        return true;
    }
    bool limpar_dados(std::string_view r, const LimpezaDados& pedido, const Entrega<std::expected<void, std::string>>& entregar) {
        anotar(fmt::format("webview.limpar_dados {} tipos=0x{:x} inicio={} fim={}", r, pedido.tipos, pedido.inicio, pedido.fim));
        std::optional<std::string> erro;
        {
            std::lock_guard t(trava);
            auto it = webviews_.find(r);
            if (it == webviews_.end()) return false;
            // Recorded before the mode is looked at, so the test sees each accepted request,
            // whether it is answered now or by hand.
            it->second.limpezas.push_back(pedido);
            if (it->second.limpeza_manual) {
                limpezas_pendentes.emplace_back(std::string(r), entregar);
                return true;
            }
            erro = it->second.limpeza_erro;
        }
        if (erro)
            entregar.entregar(std::unexpected(*erro));
        else
            entregar.entregar({});
        return true;
    }
    // Reads one value of a webview under the lock and returns it in an optional, which is none for
    // an unknown label. f should return a copy, not a reference into the webview, as the lock is
    // gone when the caller uses it.
    template <typename F>
    auto ler_webview(std::string_view r, F&& f) const -> std::optional<decltype(f(std::declval<const WebviewFalsa&>()))> {
        std::lock_guard t(trava);
        auto it = webviews_.find(r);
        if (it == webviews_.end()) return std::nullopt;
        return f(it->second);
    }
    // A webview with no area fills its window; one with an area is seen where the area meets the window's.
    bool na_tela(std::string_view rotulo) const {
        std::lock_guard t(trava);
        auto w = webviews_.find(rotulo);
        // A sleeping or suspended webview is not on the screen, wherever its area is; below, the
        // same holds for one whose window is hidden or minimised.
        if (w == webviews_.end() || w->second.dormindo || w->second.suspensa) return false;
        auto j = janelas_.find(w->second.janela);
        if (j == janelas_.end() || !j->second.visivel || j->second.minimizada) return false;
        // opcoes.area says whether the webview has a place of its own; the area read below is its
        // current one, after moves and resizes.
        if (!w->second.opcoes.area) return true;
        const auto& a = w->second.area;
        // Touching an edge is not enough. In a window 800 wide, an area 300 wide at x -300 ends at
        // 0 and is unseen, at -299 one pixel shows, and at 800 it is outside again. Stacking is
        // not considered: a webview covered by another still counts.
        return a.x < j->second.opcoes.largura && a.y < j->second.opcoes.altura && a.x + a.largura > 0 && a.y + a.altura > 0;
    }
    void mover_lote(const std::vector<Webviews::Movimento>& movimentos) {
        std::string linha = "webview.mover_lote";
        for (const auto& m : movimentos) linha += fmt::format(" {}@{},{}", m.rotulo, m.x, m.y);
        anotar(std::move(linha));
        // Physical pixels, as the real back ends take them: the area keeps logical ones.
        for (const auto& m : movimentos) {
            // The window's label, its scale and the new place are each handled under their own
            // hold of the lock, because fator_escala locks too. That is why the webview is looked
            // up again before the place is stored. An unknown label is skipped and the rest of the
            // batch still moves.
            const auto janela = ler_webview(m.rotulo, [](const WebviewFalsa& w) { return w.janela; });
            if (!janela) continue;
            // At a scale of 1.5 a physical x of 150 is stored as 100. mover goes the other way,
            // from logical to physical.
            const double escala = fator_escala(*janela).value_or(1);
            std::lock_guard t(trava);
            if (auto w = webviews_.find(m.rotulo); w != webviews_.end()) w->second.area.x = m.x / escala, w->second.area.y = m.y / escala;
        }
    }

    // Eventos
    void emitir(std::string_view nome, std::string payload_json, std::optional<std::string> janela) override {
        anotar(fmt::format("evento {} {}{}", nome, payload_json, janela ? " para " + *janela : std::string()));
        std::lock_guard t(trava);
        // Events are only recorded here, in order, for eventos_emitidos; no script runs in a
        // webview. The log line above is made before the payload is moved.
        eventos.push_back({std::string(nome), std::move(payload_json), std::move(janela)});
    }
    bool ouvido(std::string_view nome) const override {
        std::lock_guard t(trava);
        // True when at least one live webview has registered for the name through
        // ponte_ouvir_impl. A webview that closes takes its registrations with it.
        return std::any_of(webviews_.begin(), webviews_.end(), [nome](const auto& par) { return par.second.ouvidos.contains(nome); });
    }

    // Sistema
    void prioridade_acima_do_normal() override { anotar("sistema.prioridade acima_do_normal"); }
    void prioridade_memoria_normal() override { anotar("sistema.prioridade_memoria normal"); }
    void prioridade_memoria_baixa() override { anotar("sistema.prioridade_memoria baixa"); }
    // Reads the system settings under the lock. The return type is a plain value, so the caller
    // gets a copy and holds no reference into sis after the lock is released.
    template <typename F>
    auto ler(F&& f) const {
        std::lock_guard t(trava);
        return f(sis);
    }
    std::optional<std::uint64_t> memoria_total_mb() override {
        return ler([](auto& s) { return s.memoria_total_mb; });
    }
    std::optional<std::uint64_t> memoria_livre_mb() override {
        return ler([](auto& s) { return s.memoria_livre_mb; });
    }
    std::uint32_t processo_atual() override {
        return ler([](auto& s) { return s.pid; });
    }
    std::optional<std::uint64_t> processo_uso_mb(std::uint32_t pid) override {
        return ler([pid](auto& s) -> std::optional<std::uint64_t> {
            auto it = s.uso_mb.find(pid);
            if (it == s.uso_mb.end()) return std::nullopt;
            return it->second;
        });
    }
    bool processo_reservar(std::uint32_t pid, std::uint64_t minimo, std::uint64_t maximo) override {
        anotar(fmt::format("sistema.reservar {} {} {}", pid, minimo, maximo));
        return ler([pid](auto& s) {
            auto it = s.reserva_aceita.find(pid);
            // A process that no test has listed accepts the reservation; only an entry set to
            // false refuses it.
            return it == s.reserva_aceita.end() || it->second;
        });
    }
    void processo_soltar(std::uint32_t pid) override { anotar(fmt::format("sistema.soltar {}", pid)); }
    bool reserva_possivel() override {
        return ler([](auto& s) { return s.reserva_possivel; });
    }
    std::vector<ProcessoMotor> processos_motor() override {
        return ler([](auto& s) { return s.processos_motor; });
    }
    std::uint32_t processo_em_frente() override {
        std::lock_guard t(trava);
        // Counts the reads, so a test can check how often the application asks which process is in
        // front.
        ++sis.frente_lida;
        return sis.processo_em_frente;
    }
    void frente_ao_mudar(std::function<void()> aviso) override {
        std::lock_guard t(trava);
        aviso_frente = std::move(aviso);
    }
    bool frente_avisada() override {
        return ler([](auto& s) { return s.frente_avisada; });
    }
    std::optional<std::uint32_t> barra_estado() override {
        return ler([](auto& s) { return s.barra_estado; });
    }
    void barra_aplicar(std::uint32_t estado) override {
        anotar(fmt::format("sistema.barra_aplicar {}", estado));
        std::lock_guard t(trava);
        // Stored where barra_estado reads it, so the application finds its own change on the next
        // read.
        sis.barra_estado = estado;
    }
    std::optional<RetanguloFisico> barra_retangulo() override {
        return ler([](auto& s) { return s.barra_retangulo; });
    }
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor_posicao() override {
        return ler([](auto& s) { return s.cursor; });
    }
    std::optional<std::string> executavel() override {
        return ler([](auto& s) { return s.executavel; });
    }
    std::optional<std::uint64_t> espaco_livre(const std::filesystem::path& pasta) override {
        anotar(fmt::format("sistema.espaco_livre {}", pasta.string()));
        return ler([](auto& s) { return s.espaco_livre; });
    }
    // Loads for real: tests run the real model runtimes through it.
    std::expected<std::shared_ptr<Biblioteca>, std::string> biblioteca_abrir(const std::string& caminho) override {
        anotar(fmt::format("sistema.biblioteca {}", caminho));
        return biblioteca_dl_abrir(caminho);
    }
    std::expected<void, std::string> abrir_no_navegador_impl(const std::string& endereco) override {
        anotar("sistema.navegador " + endereco);
        std::lock_guard t(trava);
        // A refused address is in the log but not in sis.navegador, which lists the accepted ones.
        // instalar_pacote_impl treats its list the same way.
        if (sis.navegador_recusa) return std::unexpected(*sis.navegador_recusa);
        sis.navegador.push_back(endereco);
        return {};
    }
    FormatoPacote formato_pacote() override {
        return ler([](auto& s) { return s.formato_pacote; });
    }
    std::expected<void, std::string> instalar_pacote_impl(const std::filesystem::path& pacote,
                                                          const std::string& executavel) override {
        anotar(fmt::format("sistema.instalar {} {}", pacote.string(), executavel));
        std::lock_guard t(trava);
        if (sis.instalar_recusa) return std::unexpected(*sis.instalar_recusa);
        sis.instalados.push_back(pacote.string() + " " + executavel);
        return {};
    }
    std::expected<void, std::string> autoiniciar_registrar(std::string_view id,
                                                           const std::optional<EntradaAutoinicio>& entrada) override {
        anotar(entrada ? fmt::format("sistema.autoiniciar {} {}", id, entrada->linha_comando)
                       : fmt::format("sistema.autoiniciar {} -", id));
        std::lock_guard t(trava);
        if (sis.autoinicio_recusa) return std::unexpected(*sis.autoinicio_recusa);
        // An entry replaces the earlier one with the same id; none removes it, and removing an id
        // that was not registered also succeeds.
        if (entrada)
            sis.autoinicio[std::string(id)] = *entrada;
        else
            sis.autoinicio.erase(std::string(id));
        return {};
    }
};

// Webviews::existe and Janelas::existe share a signature, so the webview side is an adapter of its own.
namespace {
// Holds no state of its own, only a reference to the Impl that owns it, so it lives as long as
// that. Most methods pass straight on; the others do what needs the Webviews base, such as
// delivering a closed event or a search result, after Impl has released its lock.
struct WebviewsAdaptador final : Webviews {
    PlataformaFalsa::Impl& i;
    explicit WebviewsAdaptador(PlataformaFalsa::Impl& impl) : i(impl) {}
    bool criar(const std::string& r, const std::string& j, const OpcoesWebview& o) override { return i.webview_criar(r, j, o); }
    bool existe(std::string_view r) const override { return i.webview_existe(r); }
    std::vector<std::string> rotulos() const override { return i.webview_rotulos(); }
    bool navegar(std::string_view r, const std::string& u) override { return i.navegar(r, u); }
    bool executar(std::string_view r, const std::string& s) override { return i.executar(r, s); }
    bool dormir(std::string_view r, bool d) override { return i.dormir(r, d); }
    std::optional<std::string> url(std::string_view r) const override { return i.url(r); }
    void mover_lote(const std::vector<Movimento>& m) override { i.mover_lote(m); }
    std::uint32_t quadro_principal(std::string_view r) const override { return i.quadro_principal(r); }

    // What tests drive: the base's delivery policy runs as it does for a real engine.
    void mensagem(const MensagemSite& m) const { entregar_mensagem(m); }
    void evento(const EventoWebview& e) const { entregar_evento(e); }
    std::optional<JanelaPopup> nova_janela(const PedidoNovaJanela& p) const {
        // The gesture is judged first: when it does not allow a window, the application is not
        // asked at all.
        if (!gesto_abre_janela(p.rotulo, p.gesto)) return std::nullopt;
        return pedir_nova_janela(p);
    }
    std::optional<std::string> falha(const FalhaCarregamento& f) const { return pedir_pagina_de_falha(f); }
    bool tecla(const TeclaWebview& t) const { return entregar_tecla(t); }
    bool tecla_livre(const TeclaWebview& t) const { return entregar_tecla_livre(t); }
    bool ponteiro(const PonteiroWebview& p) const { return entregar_ponteiro(p); }
    bool navegacao(const PedidoNavegacao& p) const { return permitir_navegacao(p); }
    void bloqueio(const PedidoBloqueado& p) const { entregar_bloqueio(p); }
    void servico(PedidoServico p, ResponderServico r) const { entregar_servico(std::move(p), std::move(r)); }
    std::optional<SubmenuSite> menu(const PedidoMenu& p) const { return pedir_menu(p); }

protected:
    bool posicionar_impl(std::string_view r, double x, double y) override { return i.posicionar(r, x, y); }
    bool redimensionar_impl(std::string_view r, double l, double a) override { return i.webview_redimensionar(r, l, a); }
    bool elevar_impl(std::string_view r) override { return i.elevar(r); }
    bool fechar_impl(std::string_view r) override {
        // The event goes out only for a webview that was there, and after it has left the map: a
        // handler that asks existe gets false. Closing the same label twice gives one event.
        if (!i.fechar(r)) return false;
        entregar_evento(EventoWebview{EventoWebview::Tipo::fechada, std::string(r), false});
        return true;
    }
    bool tocando_audio_impl(std::string_view r) const override {
        return i.ler_webview(r, [](const WebviewFalsa& w) { return w.tocando_audio; }).value_or(false);
    }
    bool na_tela_impl(std::string_view r) const override { return i.na_tela(r); }
    std::optional<std::string> titulo_impl(std::string_view r) const override {
        return i.ler_webview(r, [](const WebviewFalsa& w) { return w.titulo; });
    }
    bool memoria_alvo_impl(std::string_view r, NivelMemoria n) override { return i.memoria_alvo(r, n); }
    bool suspender_impl(std::string_view r) override { return i.suspender(r); }
    bool retomar_impl(std::string_view r, std::optional<std::int64_t> rolagem) override { return i.retomar(r, rolagem); }
    bool ferramentas_abrir_impl(std::string_view r) override { return i.ferramentas_abrir(r); }
    bool recarregar_impl(std::string_view r, Recarga recarga) override { return i.recarregar(r, recarga); }
    bool historico_ir_impl(std::string_view r, int passo) override { return i.historico_ir(r, passo); }
    bool historico_pode_impl(std::string_view r, int passo) const override { return i.historico_pode(r, passo); }
    bool zoom_definir_impl(std::string_view r, double nivel) override { return i.zoom_definir(r, nivel); }
    std::optional<double> zoom_impl(std::string_view r) const override {
        return i.ler_webview(r, [](const WebviewFalsa& w) { return w.zoom; });
    }
    bool imprimir_impl(std::string_view r) override { return i.imprimir(r); }
    bool focar_impl(std::string_view r) override { return i.webview_focar(r); }
    // As the engine: the answer comes later, from the loop, and counts the page's text ASCII case aside; a step
    // needs a text searched before.
    bool buscar_impl(std::string_view r, const std::string& texto, SentidoBusca sentido) override {
        const char* como = sentido == SentidoBusca::nova ? "nova" : sentido == SentidoBusca::proxima ? "proxima" : "anterior";
        std::optional<std::string> pagina;
        if (!i.mudar_webview(fmt::format("webview.buscar {} {} {}", r, como, texto), r, [&](WebviewFalsa& w) {
                // A step for a text other than the last one searched is turned into a new search.
                // The log line keeps the direction that was asked, since it was worked out before;
                // the result carries the changed one.
                if (w.busca_texto != texto) sentido = SentidoBusca::nova;
                w.busca_texto = texto;
                w.busca_marcada = true;
                pagina = w.texto_pagina;
            }))
            return false;
        auto minusculas = [](std::string t) {
            for (char& c : t)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return t;
        };
        const std::string onde = minusculas(*pagina), oque = minusculas(texto);
        std::uint32_t total = 0;
        // Matches may overlap, as the search resumes one character further on: "aa" is found twice
        // in "aaa". Counting stops at one above kBuscaMaxima, so a long page costs no more than
        // that.
        for (auto pos = onde.find(oque); pos != std::string::npos && total <= kBuscaMaxima; pos = onde.find(oque, pos + 1)) ++total;
        // A new search reports how many matches there are. A step reports 1 or 0, so it says only
        // whether the text is there.
        ResultadoBusca resultado{std::string(r), texto, sentido, total > 0, sentido == SentidoBusca::nova ? total : (total > 0 ? 1u : 0u)};
        // Queued, so the caller has returned before the result arrives. A test sees it after
        // processar or esperar, not straight after the search call.
        i.postar_do_motor([this, resultado] { entregar_busca(resultado); });
        return true;
    }
    bool buscar_terminar_impl(std::string_view r) override {
        return i.mudar_webview(fmt::format("webview.buscar_terminar {}", r), r, [](WebviewFalsa& w) {
            // With the text forgotten, a next or previous step for a word afterwards counts as a
            // new search.
            w.busca_marcada = false;
            w.busca_texto.clear();
        });
    }
    bool capturar_impl(std::string_view r, Entrega<std::string> e) override { return i.capturar(r, e); }
    bool limpar_dados_impl(std::string_view r, const LimpezaDados& p, Entrega<std::expected<void, std::string>> e) override {
        return i.limpar_dados(r, p, e);
    }
    void filtro_definir_impl(const FiltroPedidos& f) override {
        i.anotar(fmt::format("webview.filtro {} {}", f.arquivo, f.ligado ? "ligado" : "desligado"));
        std::lock_guard t(i.trava);
        i.filtro = f;
    }
    bool filtro_instalar_impl(std::string_view r, const std::string& host) override {
        i.anotar(fmt::format("webview.filtro_instalar {} {}", r, host));
        std::lock_guard t(i.trava);
        auto it = i.webviews_.find(r);
        if (it == i.webviews_.end()) return false;
        // Only noted on the webview, for tests to read; no request is filtered here.
        it->second.filtro_host = host;
        return true;
    }
};
}  // namespace

PlataformaFalsa::PlataformaFalsa() : m_impl(std::make_unique<Impl>()) {
    m_impl->adaptador_webviews = std::make_unique<WebviewsAdaptador>(*m_impl);
    // Impl owns the input object, so the plain pointer in its two functions stays valid for as
    // long as they exist. Each takes trava, which is not held while EntradaFalsa runs them.
    auto* impl = m_impl.get();
    m_impl->entrada = std::make_unique<EntradaFalsa>(
        [impl]() -> std::optional<PontoTela> {
            std::lock_guard t(impl->trava);
            // Two ways to have no position: the test marks the cursor unreadable, or none is set.
            // The move below sets a position but does not clear the unreadable mark.
            if (impl->sis.cursor_ilegivel || !impl->sis.cursor) return std::nullopt;
            return PontoTela{impl->sis.cursor->first, impl->sis.cursor->second};
        },
        [impl](PontoTela p) {
            std::lock_guard t(impl->trava);
            impl->sis.cursor = std::pair{p.x, p.y};
        });
}
// Defined here because destroying the unique_ptr needs the whole of Impl, which the header cannot
// show.
PlataformaFalsa::~PlataformaFalsa() = default;

// Answers the pending captures of one webview and returns how many receivers were reached. Two
// pending requests give 2; a second call gives 0, since the entries are kept but their answers
// were already delivered.
std::size_t PlataformaFalsa::completar_capturas(const std::string& rotulo, std::optional<std::string> png) {
    std::vector<Entrega<std::string>> alvo;
    {
        std::lock_guard t(m_impl->trava);
        // Only the copies are made under the lock. Delivering runs the receivers, which may ask
        // for another capture and so add to this very list.
        for (auto& [r, e] : m_impl->capturas_pendentes)
            if (r == rotulo) alvo.push_back(e);
    }
    std::size_t n = 0;
    for (auto& e : alvo) n += png ? e.entregar(*png) : e.nada();
    return n;
}

std::size_t PlataformaFalsa::completar_limpezas(const std::string& rotulo, std::expected<void, std::string> resposta) {
    std::vector<Entrega<std::expected<void, std::string>>> alvo;
    {
        std::lock_guard t(m_impl->trava);
        for (auto& [r, e] : m_impl->limpezas_pendentes)
            if (r == rotulo) alvo.push_back(e);
    }
    std::size_t n = 0;
    // Each request gets its own copy of the answer, and one answered before adds 0 to the count.
    for (auto& e : alvo) n += e.entregar(resposta);
    return n;
}

void PlataformaFalsa::soltar_pendentes() {
    decltype(m_impl->capturas_pendentes) capturas;
    decltype(m_impl->limpezas_pendentes) limpezas;
    {
        std::lock_guard t(m_impl->trava);
        // Swapped out rather than cleared: clearing would destroy the requests here, and their
        // receivers would then run with trava held.
        capturas.swap(m_impl->capturas_pendentes);
        limpezas.swap(m_impl->limpezas_pendentes);
    }
    // Dropped here, outside the lock: the last copy of an unanswered request tells its receiver "nothing".
}

App& PlataformaFalsa::app() { return *m_impl; }
Janelas& PlataformaFalsa::janelas() { return *m_impl; }
Webviews& PlataformaFalsa::webviews() { return *m_impl->adaptador_webviews; }
Eventos& PlataformaFalsa::eventos() { return *m_impl; }
Sistema& PlataformaFalsa::sistema() { return *m_impl; }
Downloads& PlataformaFalsa::downloads() { return m_impl->downloads_; }
DownloadsFalsos& PlataformaFalsa::downloads_falsos() { return m_impl->downloads_; }
Entrada& PlataformaFalsa::entrada() { return *m_impl->entrada; }
EntradaFalsa& PlataformaFalsa::entrada_falsa() { return *m_impl->entrada; }

// ---- driving from tests ----

RespostaEsperada PlataformaFalsa::chamar(std::string nome, std::string corpo_json, bool interna, std::string origem) {
    Chamada c;
    c.nome = std::move(nome);
    c.corpo = std::move(corpo_json);
    c.interna = interna;
    c.origem = std::move(origem);
    return entregar(std::move(c));
}

RespostaEsperada PlataformaFalsa::chamar_bytes(std::string nome, std::string bytes) {
    Chamada c;
    c.nome = std::move(nome);
    c.corpo = std::move(bytes);
    c.corpo_bytes = true;
    c.interna = true;
    c.origem = "main";
    return entregar(std::move(c));
}

// Makes the two ends of one answer, joined by their shared Estado: the test keeps the first and
// the application gets the second. The second holds a plain pointer to Impl, so the application
// must not answer through it after the platform is destroyed.
std::pair<RespostaEsperada, std::unique_ptr<Resposta>> PlataformaFalsa::resposta_nova() {
    RespostaEsperada r;
    r.m_estado = std::make_shared<RespostaEsperada::Estado>();
    Impl* impl = m_impl.get();
    auto resposta = std::make_unique<RespostaFalsa>(r.m_estado, [impl] {
        std::lock_guard t(impl->trava);
        impl->mudou.notify_all();
    });
    return {std::move(r), std::move(resposta)};
}

RespostaEsperada PlataformaFalsa::entregar(Chamada c) {
    auto [r, resposta] = resposta_nova();
    c.resposta = std::move(resposta);
    m_impl->despachar(c);
    // The answer may be there already, when the handler replied at once, or may still be to come:
    // the caller looks with chegou or waits with esperar.
    return r;
}

RespostaEsperada PlataformaFalsa::mensagem_da_ponte(const std::string& webview, std::string texto) {
    // Only the first line of the message is logged; a text without a line break is logged whole.
    m_impl->anotar("ponte " + webview + " " + texto.substr(0, texto.find('\n')));
    auto [r, resposta] = resposta_nova();
    OrigemPonte origem;
    origem.webview = webview;
    // The parameter hides the method of the same name, hence "this". A label with no webview
    // leaves the window and the internal flag as OrigemPonte sets them, and the message is still
    // passed on.
    if (auto w = this->webview(webview)) {
        origem.janela = w->janela;
        origem.interna = w->opcoes.interna;
    }
    ponte_receber(origem, texto, std::move(resposta));
    return r;
}

void PlataformaFalsa::ponte_ouvir_impl(const std::string& webview, std::string_view nome) {
    std::lock_guard t(m_impl->trava);
    // Registers the name that Eventos::ouvido later looks for; registering twice changes nothing,
    // and an unknown webview is ignored.
    if (auto it = m_impl->webviews_.find(webview); it != m_impl->webviews_.end()) it->second.ouvidos.emplace(nome);
}

// Runs the queue on the calling thread until it is empty and returns how many functions ran,
// without waiting for more. Work posted by those functions is run and counted too, so a function
// that always posts itself again would keep this from returning. An exit code does not stop it.
std::size_t PlataformaFalsa::processar() {
    std::size_t n = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard t(m_impl->trava);
            if (m_impl->fila.empty()) return n;
            fn = std::move(m_impl->fila.front());
            m_impl->fila.pop_front();
        }
        base::executar_protegido("plataforma", "função postada", fn);
        ++n;
    }
}

std::optional<Recebido> PlataformaFalsa::esperar(const RespostaEsperada& r, std::chrono::milliseconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    for (;;) {
        processar();
        // Looked at before the time limit, so a limit of 0 still runs the queue once and finds an
        // answer given there.
        if (auto v = r.valor()) return v;
        std::unique_lock t(m_impl->trava);
        if (std::chrono::steady_clock::now() >= prazo) return std::nullopt;
        // The condition looks at the queue alone, so an answer set by another thread without a
        // post is noticed when the step of at most 20 ms ends and the loop looks again. Near the
        // limit the step is cut to what is left.
        m_impl->mudou.wait_until(t, std::min(prazo, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)),
                                 [&] { return !m_impl->fila.empty(); });
    }
}

bool PlataformaFalsa::pedir_fim(App::PedidoFim pedido) {
    // Indexed by the value of the request, so the names must stay in the order of App::PedidoFim,
    // and a value added there needs its name here.
    static constexpr const char* kNomes[] = {"terminar", "interromper", "desligar"};
    m_impl->anotar(std::string("app.pedido_fim ") + kNomes[static_cast<int>(pedido)]);
    App::AoPedidoFim fn;
    {
        std::lock_guard t(m_impl->trava);
        // Copied out, so that it is used without the lock: postar takes trava itself.
        fn = m_impl->ao_pedido_fim_;
    }
    if (!fn) return false;
    // As the real loop runs a signal's handler: on the main thread, later.
    m_impl->postar([fn = std::move(fn), pedido] { fn(pedido); });
    // True says that a handler was set and the call was posted. It has not run yet: the test still
    // has to let the queue run.
    return true;
}

bool PlataformaFalsa::pedir_fim_de_sessao(App::FimDeSessao fim) {
    m_impl->anotar(fim == App::FimDeSessao::vai_terminar ? "app.pedido_fim_de_sessao" : "app.fim_de_sessao");
    App::AoFimDeSessao fn;
    {
        std::lock_guard t(m_impl->trava);
        fn = m_impl->ao_fim_de_sessao_;
    }
    if (!fn) return false;
    // Posted as in pedir_fim, so the application hears of the session's end from the loop. A
    // reason it gives to hold the session can be read with fim_de_sessao_segurado after that.
    m_impl->postar([fn = std::move(fn), fim] { fn(fim); });
    return true;
}

std::optional<std::string> PlataformaFalsa::fim_de_sessao_segurado() const {
    std::lock_guard t(m_impl->trava);
    return m_impl->fim_de_sessao_segurado;
}

bool PlataformaFalsa::pedir_fechar(const std::string& rotulo) {
    m_impl->anotar("janela.pedir_fechar " + rotulo);
    // Without a handler, or when it answers false, the window goes. The result says whether the
    // window stayed, unlike Janelas::pedir_fechar, whose true means only that the window existed.
    const bool ficou = m_impl->ao_pedir_fechar_ && m_impl->ao_pedir_fechar_(rotulo);
    if (!ficou) m_impl->destruir(rotulo);
    return ficou;
}

std::expected<std::string, std::string> PlataformaFalsa::operar_janela(const std::string& webview, std::string_view op) {
    auto w = this->webview(webview);
    // Only an internal page may work its window. A site's webview gets the same error as an
    // unknown label, so the text does not tell the two apart.
    if (!w || !w->opcoes.interna) return std::unexpected(std::string("janela não encontrada"));
    return janela_operar(*m_impl, w->janela, op);
}

void PlataformaFalsa::pressionar_botao(const std::string& rotulo, bool apertado) {
    // Sets the state that arrastar asks for: a test presses, lets the application drag, then
    // releases.
    m_impl->mudar_janela(apertado ? "apertar" : "soltar", rotulo, [apertado](JanelaFalsa& j) { j.botao_apertado = apertado; });
}

// The user moves the window: the position is physical and stored as given, and the window is told
// through an event. Janelas::mover, the application's own move, takes logical coordinates and
// emits nothing here.
void PlataformaFalsa::mover_janela(const std::string& rotulo, std::int32_t x, std::int32_t y) {
    if (!m_impl->mudar_janela("mover", rotulo, [x, y](JanelaFalsa& j) { j.posicao = {x, y}; })) return;
    auto [nome, payload] = janela_evento_posicao(x, y);
    m_impl->emitir(nome, payload, rotulo);
}

void PlataformaFalsa::redimensionar_janela(const std::string& rotulo, double largura, double altura) {
    if (!m_impl->mudar_janela("redimensionar", rotulo, [largura, altura](JanelaFalsa& j) {
            j.opcoes.largura = largura;
            j.opcoes.altura = altura;
        }))
        return;
    // The test gives a logical size and the event carries the physical one: 800 wide at a scale of
    // 2 is announced as 1600. The size is there to read, because the change above has just found
    // the window.
    auto t = m_impl->tamanho_interno(rotulo);
    auto [nome, payload] = janela_evento_tamanho(t->largura, t->altura);
    m_impl->emitir(nome, payload, rotulo);
}

void PlataformaFalsa::focar_pelo_sistema(const std::string& rotulo, bool focada) {
    // The system gives or takes the focus, so both values are possible, and the window hears of
    // it. An unknown window gets no event.
    if (!m_impl->mudar_janela("foco", rotulo, [focada](JanelaFalsa& j) { j.focada = focada; })) return;
    auto [nome, payload] = janela_evento_foco(focada);
    m_impl->emitir(nome, payload, rotulo);
}

// The cast holds because the constructor stores a WebviewsAdaptador and nothing replaces it. It
// stands here because the type must be complete.
WebviewsAdaptador& PlataformaFalsa::Impl::adaptador() { return static_cast<WebviewsAdaptador&>(*adaptador_webviews); }

void PlataformaFalsa::mensagem_de_site(const std::string& rotulo, const std::string& texto, const std::string& origem) {
    m_impl->adaptador().mensagem(MensagemSite{rotulo, origem, texto});
}

void PlataformaFalsa::evento_de_webview(const EventoWebview& e) { m_impl->adaptador().evento(e); }

// Plays a request body that arrives in pieces and may break off. With pieces of 3 and a failure at
// 5, ten bytes are read as 3, then 2, then the error. Without a failure point, 0 marks the end; a
// failure point beyond the last byte is not reached.
std::expected<std::size_t, std::string> CorpoFalso::ler(std::span<char> destino) {
    if (m_falhar_em && m_lidos >= *m_falhar_em) return std::unexpected(std::string("a página parou de enviar"));
    std::size_t n = std::min({destino.size(), m_pedaco, m_bytes.size() - m_lidos});
    if (m_falhar_em) n = std::min(n, *m_falhar_em - m_lidos);
    std::memcpy(destino.data(), m_bytes.data() + m_lidos, n);
    m_lidos += n;
    return n;
}

std::optional<RespostaServicoFalsa> PlataformaFalsa::servico(const std::string& rotulo, std::string metodo, std::string caminho,
                                                             std::string consulta, std::unique_ptr<CorpoServico> corpo,
                                                             std::chrono::milliseconds limite) {
    m_impl->anotar(fmt::format("servico {} {} {}{}{}", rotulo, metodo, caminho, consulta.empty() ? "" : "?", consulta));
    struct Chegada {
        std::mutex trava;
        std::optional<RespostaServico> resposta;
    };
    // Shared with the responder, because an answer may come after the time limit, when this call
    // has returned and its locals are gone.
    auto chegada = std::make_shared<Chegada>();
    PedidoServico p{rotulo, std::move(metodo), std::move(caminho), std::move(consulta), std::move(corpo)};
    auto* impl = m_impl.get();
    m_impl->adaptador().servico(std::move(p), [chegada, impl](RespostaServico r) {
        {
            std::lock_guard t(chegada->trava);
            // The first answer counts and later ones are dropped. This lock is released before the
            // platform's is taken below, so the two are not nested.
            if (chegada->resposta) return;
            chegada->resposta = std::move(r);
        }
        std::lock_guard t(impl->trava);
        impl->mudou.notify_all();
    });
    const auto prazo = std::chrono::steady_clock::now() + limite;
    for (;;) {
        // A service may answer at once, from posted work or from another thread: the queue runs
        // first, then the answer is looked for, and only then the time limit counts.
        processar();
        {
            std::lock_guard t(chegada->trava);
            if (chegada->resposta) break;
        }
        std::unique_lock t(m_impl->trava);
        if (std::chrono::steady_clock::now() >= prazo) return std::nullopt;
        m_impl->mudou.wait_until(t, std::min(prazo, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)),
                                 [&] { return !m_impl->fila.empty(); });
    }
    // The optional still holds a value after the move, though an emptied one, so a late second
    // answer is dropped as before and cannot write while this reads.
    RespostaServico r = std::move(*chegada->resposta);
    RespostaServicoFalsa f{r.status, r.tipo, std::move(r.corpo)};
    if (r.arquivo) {
        // The engine reads exactly the length the answer gave, or until the file ends.
        f.corpo.clear();
        char bloco[64 * 1024];
        std::uint64_t falta = r.tamanho;
        // Reads from the file's current position. A length of 100000 takes a block of 65536 and
        // then one of 34464, so bytes past the announced length are left out. An end of file or a
        // failed read stops it early, with what has come so far as the body.
        while (falta > 0) {
            const ssize_t n = ::read(r.arquivo.fd(), bloco, std::min<std::uint64_t>(sizeof bloco, falta));
            if (n <= 0) break;
            f.corpo.append(bloco, static_cast<std::size_t>(n));
            falta -= static_cast<std::uint64_t>(n);
        }
    }
    return f;
}

std::optional<JanelaPopup> PlataformaFalsa::nova_janela(const PedidoNovaJanela& p) {
    m_impl->anotar(fmt::format("webview.nova_janela {} {}{}", p.rotulo, p.url,
                               p.tamanho ? fmt::format(" {}x{}", p.tamanho->first, p.tamanho->second) : std::string()));
    auto r = m_impl->adaptador().nova_janela(p);
    // The engine builds the window the application named: a real window of the application, with no handlers, and
    // the page in it, a webview of the same label that loads the address.
    if (r) {
        OpcoesJanela o;
        o.titulo = r->titulo;
        if (p.tamanho) o.largura = p.tamanho->first, o.altura = p.tamanho->second;
        o.visivel = true;
        OpcoesWebview pagina;
        pagina.url = p.url;
        // The window comes first, since webview_criar refuses a window that does not exist. If the
        // label is already taken the popup is not built, and the caller gets none although the
        // application had agreed.
        if (!m_impl->criar(r->rotulo, o) || !m_impl->webview_criar(r->rotulo, r->rotulo, pagina)) return std::nullopt;
    }
    return r;
}

std::optional<std::string> PlataformaFalsa::falha_de_carregamento(const FalhaCarregamento& f) {
    auto html = m_impl->adaptador().falha(f);
    // Logged after asking, unlike most calls, because the line says whether the application
    // supplied a page.
    m_impl->anotar(fmt::format("webview.falha {} {}{}", f.rotulo, f.url, html ? " pagina" : ""));
    return html;
}

// This and the five methods that follow go straight to the base's delivery and add no log line
// here, so a test judges them by what they return or by what the handlers saw.
bool PlataformaFalsa::tecla(const TeclaWebview& t) { return m_impl->adaptador().tecla(t); }

bool PlataformaFalsa::tecla_livre(const TeclaWebview& t) { return m_impl->adaptador().tecla_livre(t); }

bool PlataformaFalsa::ponteiro(const PonteiroWebview& p) { return m_impl->adaptador().ponteiro(p); }

bool PlataformaFalsa::navegacao(const PedidoNavegacao& p) { return m_impl->adaptador().navegacao(p); }

void PlataformaFalsa::pedido_bloqueado(const PedidoBloqueado& p) { m_impl->adaptador().bloqueio(p); }

std::optional<SubmenuSite> PlataformaFalsa::abrir_menu(const PedidoMenu& p) { return m_impl->adaptador().menu(p); }

std::optional<FiltroPedidos> PlataformaFalsa::filtro() const {
    std::lock_guard t(m_impl->trava);
    return m_impl->filtro;
}

void PlataformaFalsa::ajustar_webview(const std::string& rotulo, const std::function<void(WebviewFalsa&)>& fn) {
    std::lock_guard t(m_impl->trava);
    auto it = m_impl->webviews_.find(rotulo);
    // fn runs with trava held, so it may only touch the webview it is given. For an unknown label
    // it is not run, and nothing tells the caller.
    if (it != m_impl->webviews_.end()) fn(it->second);
}

std::vector<std::string> PlataformaFalsa::pilha(const std::string& janela) const {
    std::lock_guard t(m_impl->trava);
    std::vector<std::string> out;
    for (const auto& r : m_impl->pilha_) {
        auto it = m_impl->webviews_.find(r);
        // Bottom first, and only webviews of this window that were created with an area. Labels
        // whose webview is gone are passed over.
        if (it != m_impl->webviews_.end() && it->second.janela == janela && it->second.opcoes.area) out.push_back(r);
    }
    return out;
}

std::optional<Janelas::Tema> PlataformaFalsa::tema() const {
    std::lock_guard t(m_impl->trava);
    return m_impl->tema_;
}

void PlataformaFalsa::ajustar(const std::function<void(SistemaFalso&)>& fn) {
    std::lock_guard t(m_impl->trava);
    // Runs with trava held, so several settings change together for other threads; fn must not
    // call the platform.
    fn(m_impl->sis);
}

bool PlataformaFalsa::frente_mudou() {
    std::function<void()> aviso;
    {
        std::lock_guard t(m_impl->trava);
        // Copied out and called directly on the test's thread, not through the queue: the
        // application has reacted by the time this returns, and it may ask processo_em_frente from
        // inside the call.
        aviso = m_impl->aviso_frente;
    }
    if (!aviso) return false;
    aviso();
    return true;
}

SistemaFalso PlataformaFalsa::sistema_falso() const {
    std::lock_guard t(m_impl->trava);
    // A copy of the settings at this moment; later changes do not show in it.
    return m_impl->sis;
}

std::vector<std::string> PlataformaFalsa::registro() const {
    std::lock_guard t(m_impl->trava);
    return m_impl->registro;
}

std::vector<EventoEmitido> PlataformaFalsa::eventos_emitidos() const {
    std::lock_guard t(m_impl->trava);
    return m_impl->eventos;
}

std::optional<JanelaFalsa> PlataformaFalsa::janela(const std::string& rotulo) const {
    std::lock_guard t(m_impl->trava);
    auto it = m_impl->janelas_.find(rotulo);
    if (it == m_impl->janelas_.end()) return std::nullopt;
    return it->second;
}

std::optional<WebviewFalsa> PlataformaFalsa::webview(const std::string& rotulo) const {
    std::lock_guard t(m_impl->trava);
    auto it = m_impl->webviews_.find(rotulo);
    if (it == m_impl->webviews_.end()) return std::nullopt;
    return it->second;
}

DecisaoPermissao PlataformaFalsa::pedir_permissao(const std::string& rotulo, PedidoPermissao pedido) {
    std::lock_guard t(m_impl->trava);
    auto it = m_impl->webviews_.find(rotulo);
    // An unknown webview is denied. Otherwise the decision rests on the address the webview shows
    // now, so navigating can change the answer.
    if (it == m_impl->webviews_.end()) return DecisaoPermissao::negar;
    return decidir_permissao(it->second.url, it->second.opcoes.interna, pedido);
}

std::optional<int> PlataformaFalsa::codigo_saida() const {
    std::lock_guard t(m_impl->trava);
    // None until the application first calls sair, whether or not the loop has run.
    return m_impl->saida;
}

}  // namespace plataforma::falsa
