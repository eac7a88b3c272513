#pragma once
// Webviews by label on WebKitGTK. Included only inside gtk/.
#include "plataforma/gtk/estado_gtk.hpp"

namespace plataforma::gtk {

class WebviewsGtk final : public Webviews {
public:
    explicit WebviewsGtk(EstadoGtk& e) : m_e(e) { m_e.webviews_gtk = this; }
    ~WebviewsGtk() override { m_e.webviews_gtk = nullptr; }

    bool criar(const std::string& rotulo, const std::string& janela, const OpcoesWebview& o) override;
    bool existe(std::string_view r) const override {
        afirmar_principal(m_e, "webviews.existe");
        return m_e.webviews.find(r) != m_e.webviews.end();
    }
    std::vector<std::string> rotulos() const override {
        afirmar_principal(m_e, "webviews.rotulos");
        std::vector<std::string> r;
        for (const auto& [rotulo, w] : m_e.webviews) r.push_back(rotulo);
        return r;
    }
    bool navegar(std::string_view r, const std::string& url) override;
    bool executar(std::string_view r, const std::string& script) override;
    bool dormir(std::string_view r, bool d) override;
    std::optional<std::string> url(std::string_view r) const override;
    void mover_lote(const std::vector<Movimento>& movimentos) override;
    std::uint32_t quadro_principal(std::string_view r) const override;

    // What the signal handlers report, through the base's shared policy.
    void publicar_mensagem(const MensagemSite& m) const { entregar_mensagem(m); }
    void publicar_evento(const EventoWebview& ev) const { entregar_evento(ev); }
    [[nodiscard]] bool perguntar_gesto(const std::string& rotulo, std::uint64_t gesto) const { return gesto_abre_janela(rotulo, gesto); }
    [[nodiscard]] std::optional<JanelaPopup> perguntar_nova_janela(const PedidoNovaJanela& p) const {
        return pedir_nova_janela(p);
    }
    [[nodiscard]] std::optional<std::string> perguntar_pagina_de_falha(const FalhaCarregamento& f) const {
        return pedir_pagina_de_falha(f);
    }
    [[nodiscard]] bool publicar_tecla(const TeclaWebview& t) const { return entregar_tecla(t); }
    [[nodiscard]] bool publicar_tecla_livre(const TeclaWebview& t) const { return entregar_tecla_livre(t); }
    [[nodiscard]] bool publicar_ponteiro(const PonteiroWebview& p) const { return entregar_ponteiro(p); }
    void publicar_busca(const ResultadoBusca& r) const { entregar_busca(r); }
    [[nodiscard]] bool perguntar_navegacao(const PedidoNavegacao& p) const { return permitir_navegacao(p); }
    void publicar_bloqueio(const PedidoBloqueado& p) const { entregar_bloqueio(p); }
    void publicar_servico(PedidoServico p, ResponderServico r) const { entregar_servico(std::move(p), std::move(r)); }
    [[nodiscard]] std::optional<SubmenuSite> perguntar_menu(const PedidoMenu& p) const { return pedir_menu(p); }

protected:
    bool posicionar_impl(std::string_view r, double x, double y) override;
    bool redimensionar_impl(std::string_view r, double largura, double altura) override;
    bool elevar_impl(std::string_view r) override;
    bool fechar_impl(std::string_view r) override;
    bool tocando_audio_impl(std::string_view r) const override;
    std::optional<std::string> titulo_impl(std::string_view r) const override;
    bool na_tela_impl(std::string_view r) const override;
    bool memoria_alvo_impl(std::string_view r, NivelMemoria) override { return existe(r); }
    bool suspender_impl(std::string_view r) override;
    bool retomar_impl(std::string_view r, std::optional<std::int64_t> rolagem) override;
    bool ferramentas_abrir_impl(std::string_view r) override;
    // What a browser does in its pages by itself (navegador_gtk.cpp).
    bool recarregar_impl(std::string_view r, Recarga recarga) override;
    bool historico_ir_impl(std::string_view r, int passo) override;
    bool historico_pode_impl(std::string_view r, int passo) const override;
    bool zoom_definir_impl(std::string_view r, double nivel) override;
    std::optional<double> zoom_impl(std::string_view r) const override;
    bool imprimir_impl(std::string_view r) override;
    bool buscar_impl(std::string_view r, const std::string& texto, SentidoBusca sentido) override;
    bool buscar_terminar_impl(std::string_view r) override;
    bool focar_impl(std::string_view r) override;
    bool capturar_impl(std::string_view r, Entrega<std::string> entregar) override;  // capturas_gtk.cpp
    bool limpar_dados_impl(std::string_view r, const LimpezaDados& pedido,
                           Entrega<std::expected<void, std::string>> entregar) override;
    void filtro_definir_impl(const FiltroPedidos& f) override;  // filtro_gtk.cpp
    bool filtro_instalar_impl(std::string_view r, const std::string& host_da_pagina) override;

private:
    WebviewGtk* achar(std::string_view r) const {
        auto it = m_e.webviews.find(r);
        return it == m_e.webviews.end() ? nullptr : &it->second;
    }
    WebKitWebContext* contexto_para(bool privada);
    EstadoGtk& m_e;
};

// A key event in the application's vocabulary (teclas_gtk.cpp).
[[nodiscard]] TeclaWebview tecla_do_evento(const std::string& rotulo, const GdkEventKey* ev);
// The key-downs a page left unused, Ctrl with the wheel, the side buttons and the back/forward list's changes of a
// webview, reported from now on (teclas_gtk.cpp).
void teclas_conectar(EstadoGtk& e, const std::string& rotulo, WebKitWebView* view);
// A site's view out of its window's sight is unmapped (its page hidden) and gives the keyboard to the window's
// own page; one in sight is mapped again. After every change of its place (teclas_gtk.cpp).
void teclado_conferir_vista(EstadoGtk& e, WebviewGtk& w);
// A link followed with the middle button or with Ctrl held (a click, or Enter on the focused link) asks for a new
// tab, as a link with a target does, and the page stays: true when the decision was taken here (sinais_gtk.cpp).
[[nodiscard]] bool link_em_nova_aba(EstadoGtk& e, const std::string& rotulo, WebKitPolicyDecision* decisao);

}  // namespace plataforma::gtk
