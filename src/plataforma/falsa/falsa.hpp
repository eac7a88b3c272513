#pragma once
// The in-memory platform back end for tests: it records every call as a line of text (`registro()`), keeps
// windows and webviews as plain records, and lets a test drive what a real loop would deliver: page calls,
// close requests, site messages. The "main thread" is whichever thread calls processar()/rodar().
#include "plataforma/falsa/downloads_falsos.hpp"
#include "plataforma/falsa/entrada_falsa.hpp"
#include "plataforma/permissoes.hpp"
#include "plataforma/plataforma.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plataforma::falsa {

struct EventoEmitido {
    std::string nome;
    std::string payload;
    std::optional<std::string> janela;
};

// What a page received for one call.
struct Recebido {
    enum class Tipo { json, bytes, erro } tipo = Tipo::json;
    std::string texto;
};

// What a page got for a request on our scheme for the application itself (servico.hpp): the status, the
// content type and every byte of the body (read from the answer's file when it gave one).
struct RespostaServicoFalsa {
    int status = 0;
    std::string tipo;
    std::string corpo;
};

// A body that hands its bytes over in pieces of at most `pedaco` and, when `falhar_em` is set, fails once that
// many have been read (a page that went away in the middle of sending).
class CorpoFalso final : public CorpoServico {
public:
    explicit CorpoFalso(std::string bytes, std::size_t pedaco = 64 * 1024, std::optional<std::size_t> falhar_em = std::nullopt)
        : m_bytes(std::move(bytes)), m_pedaco(pedaco), m_falhar_em(falhar_em) {}
    std::expected<std::size_t, std::string> ler(std::span<char> destino) override;

private:
    std::string m_bytes;
    std::size_t m_lidos = 0;
    std::size_t m_pedaco;
    std::optional<std::size_t> m_falhar_em;
};

class RespostaEsperada {
public:
    [[nodiscard]] bool chegou() const;
    [[nodiscard]] std::optional<Recebido> valor() const;

    struct Estado;

private:
    friend class PlataformaFalsa;
    std::shared_ptr<Estado> m_estado;
};

struct JanelaFalsa {
    OpcoesJanela opcoes;
    bool visivel = false;
    bool minimizada = false;
    bool focada = false;
    bool maximizada = false;
    Janelas::PontoFisico posicao{};  // client area, physical pixels
    bool botao_apertado = false;     // a primary press held inside the window (pressionar_botao)
    int arrastes = 0;
    bool ignora_cursor = false;  // Janelas::ignorar_cursor
    std::vector<CursorDesenhado> cursores;  // Janelas::desenhar_cursores, the last call's
    bool cursores_escuro = false;
    bool pedindo_atencao = false;  // Janelas::pedir_atencao while not focused, until focused
};

struct WebviewFalsa {
    std::string janela;
    OpcoesWebview opcoes;
    std::string url;
    bool dormindo = false;
    std::vector<std::string> scripts_executados;
    std::uint32_t quadro = 0;  // top-frame id: 101, 102, ... in creation order
    Retangulo area;            // logical position and size (the creation's area, then every change)
    std::string titulo;
    bool tocando_audio = false;  // set by tests through ajustar_webview
    NivelMemoria memoria = NivelMemoria::normal;
    bool suspensa = false;
    // Where the page was scrolled to when it last came back from suspensa; none when it was not scrolled.
    std::optional<std::int64_t> rolagem_ao_acordar;
    bool ferramentas = false;
    std::set<std::string, std::less<>> ouvidos;  // events the page said it listens for, over the bridge
    // Snapshots: the bytes the engine gives (none: it reports no image). While `captura_manual`, a request waits
    // until the test completes it (completar_capturas) or drops it (soltar_pendentes).
    std::optional<std::string> captura;
    bool captura_manual = false;
    // Clearings asked through this webview, and the engine's answer: success, or `limpeza_erro`; while
    // `limpeza_manual`, a request waits as a snapshot does (completar_limpezas).
    std::vector<LimpezaDados> limpezas;
    std::optional<std::string> limpeza_erro;
    bool limpeza_manual = false;
    // The host its request filter was installed with; none while unfiltered.
    std::optional<std::string> filtro_host;
    // What a browser does by itself: the loads asked again ("normal" or "sem_cache"), the addresses along its
    // back/forward list (its own navigations push onto it, dropping what was ahead) and where it stands, the zoom,
    // the print dialogs opened, and whether it has the keyboard focus.
    std::vector<std::string> recargas;
    std::vector<std::string> historico;
    std::size_t posicao_historico = 0;
    double zoom = 1.0;
    int impressoes = 0;
    bool focada = false;
    // Find in the page: the page's text the fake searches (ASCII case aside), and whether a find marks it now.
    std::string texto_pagina;
    bool busca_marcada = false;
    std::string busca_texto;  // what the last search looked for; empty after buscar_terminar
};

// What the fake system answers; tests change it through PlataformaFalsa::ajustar.
struct SistemaFalso {
    std::optional<std::uint64_t> memoria_total_mb = 16384;
    std::optional<std::uint64_t> memoria_livre_mb = 8000;
    std::uint32_t pid = 1000;
    std::map<std::uint32_t, std::uint64_t> uso_mb;  // missing: cannot be read
    std::map<std::uint32_t, bool> reserva_aceita;   // missing: accepted
    bool reserva_possivel = true;                   // false: a system that keeps nothing resident (Linux)
    std::vector<Sistema::ProcessoMotor> processos_motor;
    std::uint32_t processo_em_frente = 0;
    bool frente_avisada = false;  // the system reports each change of the window in front (frente_mudou)
    int frente_lida = 0;          // how often processo_em_frente was asked
    std::optional<std::uint32_t> barra_estado;
    std::optional<Sistema::RetanguloFisico> barra_retangulo;
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor;  // moved by the fake input
    bool cursor_ilegivel = false;  // reading the cursor fails (the input's read; cursor_posicao still answers)
    std::optional<std::string> executavel = "/opt/qel/qel";
    std::optional<std::uint64_t> espaco_livre;          // none: the query fails
    std::map<std::string, Sistema::EntradaAutoinicio> autoinicio;  // id -> the entry
    std::optional<std::string> autoinicio_recusa;       // set: writing or removing the entry fails with this text
    std::map<std::string, double, std::less<>> escala;  // window label -> scale factor (default 1)
    bool tela_composta = true;                          // a compositing manager runs
    std::vector<std::string> navegador;                 // addresses opened in the user's browser, in order
    std::optional<std::string> navegador_recusa;        // set: opening the browser fails with this text
    // The installer format this fake system takes (a Windows installer's, by default) and the packages handed to
    // its installer, each as "<package path> <executable>", in order.
    Sistema::FormatoPacote formato_pacote{"MZ", "-setup.exe"};
    std::vector<std::string> instalados;
    std::optional<std::string> instalar_recusa;  // set: handing a package over fails with this text
};

class PlataformaFalsa final : public Plataforma {
public:
    PlataformaFalsa();
    ~PlataformaFalsa() override;

    App& app() override;
    Janelas& janelas() override;
    Webviews& webviews() override;
    Eventos& eventos() override;
    Sistema& sistema() override;
    Downloads& downloads() override;
    // The engine's side of the downloads, for a test to play.
    [[nodiscard]] DownloadsFalsos& downloads_falsos();
    Entrada& entrada() override;
    // What the fake input was asked, in the Windows input API's form.
    EntradaFalsa& entrada_falsa();

    // ---- driving it from a test ----
    // A page calls a command. `interna` false stands for a site page.
    RespostaEsperada chamar(std::string nome, std::string corpo_json, bool interna = true, std::string origem = "main");
    RespostaEsperada chamar_bytes(std::string nome, std::string bytes);
    // A message of the webview's command bridge, in the text form a real page sends (plataforma/ponte.hpp),
    // read and answered by the same policy as on a real engine. The answer's text is what the page gets.
    RespostaEsperada mensagem_da_ponte(const std::string& webview, std::string texto);
    // Runs what was posted to the main thread so far (and what that posts in turn); answers how many ran.
    std::size_t processar();
    // Processes the main-thread queue until the answer arrives or the (real) time runs out.
    std::optional<Recebido> esperar(const RespostaEsperada& r, std::chrono::milliseconds limite = std::chrono::seconds(10));
    // The system asks the process to end (a signal): the handler set with ao_pedido_fim runs later, on the main
    // thread. Answers false when no handler was set (the real process would have ended at once, saving nothing).
    bool pedir_fim(App::PedidoFim pedido);
    // The desktop's session is about to end, or ends now: the handler set with ao_fim_de_sessao runs later, on the
    // main thread. False when none was set.
    bool pedir_fim_de_sessao(App::FimDeSessao fim = App::FimDeSessao::vai_terminar);
    // The reason the session's end is held with, or none when it is not held.
    [[nodiscard]] std::optional<std::string> fim_de_sessao_segurado() const;
    // The user presses a window's close button: answers whether the window stayed open.
    bool pedir_fechar(const std::string& rotulo);
    void mensagem_de_site(const std::string& rotulo, const std::string& texto, const std::string& origem = "");
    // The page of `rotulo` asks our scheme for `caminho` (under kPrefixoServico) with `consulta`, sending `corpo`
    // (null: no body), as the engine would hand it over. Serves the main thread until the answer comes; none when
    // it does not come within `limite` (real time).
    std::optional<RespostaServicoFalsa> servico(const std::string& rotulo, std::string metodo, std::string caminho,
                                                std::string consulta = {}, std::unique_ptr<CorpoServico> corpo = nullptr,
                                                std::chrono::milliseconds limite = std::chrono::seconds(10));
    // What a real engine would report from inside a webview.
    void evento_de_webview(const EventoWebview& e);
    [[nodiscard]] std::optional<JanelaPopup> nova_janela(const PedidoNovaJanela& p);
    // A top-level load of the webview failed: the page the application gives to show in its place, if any.
    [[nodiscard]] std::optional<std::string> falha_de_carregamento(const FalhaCarregamento& f);
    [[nodiscard]] bool tecla(const TeclaWebview& t);
    // A key the page left unused, after the page: whether the application used it.
    [[nodiscard]] bool tecla_livre(const TeclaWebview& t);
    [[nodiscard]] bool ponteiro(const PonteiroWebview& p);
    // A page of the webview is about to go to an address: whether the application lets it.
    [[nodiscard]] bool navegacao(const PedidoNavegacao& p);
    // A filtered tab's filter blocked a request (what the engine's side reports).
    void pedido_bloqueado(const PedidoBloqueado& p);
    // The user right-clicks in a tab: the submenu the application adds, as the engine would show it.
    [[nodiscard]] std::optional<SubmenuSite> abrir_menu(const PedidoMenu& p);
    // The last set and switch published to the filters.
    [[nodiscard]] std::optional<FiltroPedidos> filtro() const;
    void ajustar_webview(const std::string& rotulo, const std::function<void(WebviewFalsa&)>& fn);
    // The page of a webview asks for a device (getUserMedia): decided by the shared policy on the webview's
    // current address, as the engine's request would be; a missing webview is refused.
    [[nodiscard]] DecisaoPermissao pedir_permissao(const std::string& rotulo, PedidoPermissao pedido);
    // Child webviews of a window, bottom first, as the last raising left them.
    [[nodiscard]] std::vector<std::string> pilha(const std::string& janela) const;
    [[nodiscard]] std::optional<Janelas::Tema> tema() const;
    // A page asks a window operation of its own window (qelHost.janela): the webview names the window.
    [[nodiscard]] std::expected<std::string, std::string> operar_janela(const std::string& webview, std::string_view op);
    // The user holds (true) or releases the primary button inside a window.
    void pressionar_botao(const std::string& rotulo, bool apertado);
    // The system moves, resizes or (un)focuses a window: the pages of that window get the events.
    void mover_janela(const std::string& rotulo, std::int32_t x, std::int32_t y);
    void redimensionar_janela(const std::string& rotulo, double largura, double altura);
    void focar_pelo_sistema(const std::string& rotulo, bool focada);
    // The engine answers the snapshots (or clearings) of the webview that wait: each waiting request is answered
    // with this value; answers how many took it (a request already answered refuses a second answer).
    std::size_t completar_capturas(const std::string& rotulo, std::optional<std::string> png);
    std::size_t completar_limpezas(const std::string& rotulo, std::expected<void, std::string> resposta);
    // The engine lets go of every waiting request without answering it.
    void soltar_pendentes();
    // The system reports a change of the window in front to whoever asked with frente_ao_mudar (set
    // processo_em_frente first). False when nobody asked.
    bool frente_mudou();
    // Changes what the fake system answers, under its lock.
    void ajustar(const std::function<void(SistemaFalso&)>& fn);
    [[nodiscard]] SistemaFalso sistema_falso() const;

    // ---- what happened ----
    [[nodiscard]] std::vector<std::string> registro() const;
    [[nodiscard]] std::vector<EventoEmitido> eventos_emitidos() const;
    [[nodiscard]] std::optional<JanelaFalsa> janela(const std::string& rotulo) const;
    [[nodiscard]] std::optional<WebviewFalsa> webview(const std::string& rotulo) const;
    [[nodiscard]] std::optional<int> codigo_saida() const;

    struct Impl;

protected:
    void ponte_ouvir_impl(const std::string& webview, std::string_view nome) override;

private:
    RespostaEsperada entregar(Chamada chamada);
    // A fresh answer that wakes esperar when it arrives.
    std::pair<RespostaEsperada, std::unique_ptr<Resposta>> resposta_nova();
    std::unique_ptr<Impl> m_impl;
};

}  // namespace plataforma::falsa
