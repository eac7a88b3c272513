// What happens in a site tab's webview, its shortcut keys and its requests for new windows, and the title of the
// popup windows its pages open.
#include "abas/endereco.hpp"
#include "abas/estado.hpp"
#include "abas/limite.hpp"
#include "abas/mensagens.hpp"
#include "abas/pagina_falha.hpp"
#include "abas/teste_log.hpp"
#include "abas/visitas.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "lib/aplicacao.hpp"
#include "lib/enderecos_da_linha.hpp"
#include "lib/guarda_endereco.hpp"
#include "profundidade/fotos_nas_abas.hpp"
#include "plataforma/plataforma.hpp"

#include <array>

namespace qel::abas {

namespace {

using Tipo = plataforma::EventoWebview::Tipo;

bool endereco_web(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// A popup window's title is its only sign of where its page comes from: the host of the address it shows.
std::string titulo_de_popup(std::string_view url) {
    const auto u = url_analisar(url);
    return u && !u->host.empty() ? u->host : "Qel";
}

// A popup's title follows its page to every address it goes to (the opener may send it to another site at any
// time); an address not known yet leaves the title as it is.
void popup_evento(Aplicacao& app, const plataforma::EventoWebview& e) {
    if (e.tipo == Tipo::fechada) {
        estado(app).popup_esquecer(e.rotulo);
        return;
    }
    if (e.tipo != Tipo::endereco) return;
    const std::string url = app.plataforma.webviews().url(e.rotulo).value_or("");
    if (!url.empty()) (void)app.plataforma.janelas().definir_titulo(e.rotulo, titulo_de_popup(url));
}

// The history hooks: a visit when the top document's address settles (visitas.cpp), its title when the title
// changes.
void registrar_titulo(Aplicacao& app, const std::string& rotulo) {
    auto titular = estado(app).ganchos().historico_titular;
    if (!titular) return;
    auto& w = app.plataforma.webviews();
    titular(w.url(rotulo).value_or(""), w.titulo(rotulo).value_or(""));
}

void carregamento(Aplicacao& app, const std::string& rotulo, const ContextoAba& c, bool terminou) {
    const char* fase = terminou ? "terminou" : "comecou";
    if (terminou && !c.anonima) {
        auto& est = estado(app);
        const std::string url = app.plataforma.webviews().url(rotulo).value_or("");
        auto registrar = est.ganchos().historico_registrar;
        if (registrar && !url.starts_with(kOrigemInterna) && !est.eh_engatilhada(rotulo) && endereco_web(url))
            registrar("site", url, "");
    }
    teste_log(rotulo + " carregando: " + fase);
    app.plataforma.eventos().emitir("aba-carregando", payload_fase(rotulo, fase));
}

struct Atalho {
    std::uint32_t codigo;
    bool shift;
    std::string_view palavra;
};
constexpr std::array<Atalho, 7> kAtalhos = {{
    {0x48, false, "historico"},
    {0x4A, false, "downloads"},
    {0x54, false, "aba-nova"},
    {0x57, false, "fechar-aba"},
    {0x4E, true, "anonimo"},
    {0x2E, true, "apagar-dados"},
    {0x20, true, "microfone"},
}};

}  // namespace

void aba_evento(Aplicacao& app, const plataforma::EventoWebview& e) {
    auto& est = estado(app);
    if (est.eh_popup(e.rotulo)) return popup_evento(app, e);
    const auto c = est.contexto(e.rotulo);
    if (!c) return;
    auto& ev = app.plataforma.eventos();
    switch (e.tipo) {
        case Tipo::foco:
            ev.emitir("aba-focada", payload_fase(e.rotulo, "foco"));
            break;
        case Tipo::endereco:
            ev.emitir("aba-endereco", payload_fase(e.rotulo, "endereco"));
            if (!c->anonima) visita_endereco_mudou(app, e.rotulo);
            break;
        case Tipo::titulo:
            if (!c->anonima) registrar_titulo(app, e.rotulo);
            break;
        case Tipo::documento_pronto:
            teste_log(e.rotulo + " DOM pronto");
            enderecos_da_linha(app).aba_pronta(e.rotulo);
            ev.emitir("aba-pronta", payload_fase(e.rotulo, "pronta"));
            break;
        case Tipo::conteudo_chegando:
            // A new document: the scroll reported, the reports still waiting and its 3D photos were the last one's.
            est.rolagem_esquecer(e.rotulo);
            profundidade::tres_d_fotos_na_aba(app, e.rotulo, false);
            limite_mensagens(app).documento_novo(e.rotulo);
            teste_log(e.rotulo + " conteúdo começou a chegar");
            break;
        case Tipo::carregamento_comecou:
            carregamento(app, e.rotulo, *c, false);
            break;
        case Tipo::carregamento_terminou:
            carregamento(app, e.rotulo, *c, true);
            break;
        case Tipo::fechada:
            if (!c->anonima) visita_aba_fechada(app, e.rotulo);
            est.esquecer(e.rotulo);
            limite_mensagens(app).esquecer(e.rotulo);
            profundidade::tres_d_fotos_na_aba(app, e.rotulo, false);
            break;
        case Tipo::janelas_recusadas:
            teste_log(e.rotulo + " janelas recusadas");
            ev.emitir("aba-janelas-recusadas", payload_fase(e.rotulo, ""));
            break;
        case Tipo::audio:
        case Tipo::ferramentas:
        case Tipo::historico:
            break;
    }
}

std::optional<std::string_view> atalho_da_tecla(const plataforma::TeclaWebview& t) {
    // Key-down only; never with Alt or AltGr held, never without Ctrl.
    if (!t.pressionada || t.alt || t.altgr || !t.ctrl) return std::nullopt;
    for (const auto& a : kAtalhos)
        if (a.codigo == t.codigo && a.shift == t.shift) return a.palavra;
    return std::nullopt;
}

bool aba_tecla_atalho(Aplicacao& app, const plataforma::TeclaWebview& t) {
    if (!estado(app).contexto(t.rotulo)) return false;
    const auto palavra = atalho_da_tecla(t);
    if (!palavra) return false;
    app.plataforma.eventos().emitir("atalho-da-aba",
                                    base::json_texto(base::Json{{"rotulo", t.rotulo}, {"atalho", std::string(*palavra)}}));
    return true;
}

std::optional<plataforma::JanelaPopup> aba_nova_janela(Aplicacao& app, const plataforma::PedidoNovaJanela& p) {
    auto& est = estado(app);
    if (!est.contexto(p.rotulo)) return std::nullopt;
    // Exactly http or https: a scheme that only begins with "http" (httpx:) is refused like any other.
    const std::string esquema = esquema_de(p.url);
    if (esquema != "http" && esquema != "https") return std::nullopt;
    if (p.tamanho) {
        plataforma::JanelaPopup popup{"janela-site-" + std::to_string(est.proximo_popup()), titulo_de_popup(p.url)};
        est.popup_registrar(popup.rotulo);
        teste_log(p.rotulo + " nova janela: " + popup.rotulo + " " + p.url);
        return popup;
    }
    teste_log(p.rotulo + " nova janela: aba " + p.url);
    app.plataforma.eventos().emitir("aba-nova-pedida", base::json_texto(base::Json(p.url)));
    return std::nullopt;
}

bool aba_navegacao(Aplicacao& app, const plataforma::PedidoNavegacao& p) {
    if (esquema_de(p.url) != "file") return true;
    if (enderecos_da_linha(app).arquivo_liberado(std::string_view(p.url).substr(0, p.url.find_first_of("?#")))) return true;
    // Only in the test log: a page that tries in a loop would fill the log.
    teste_log(p.rotulo + " navegação recusada: " + p.url);
    return false;
}

std::optional<std::string> aba_falha(Aplicacao& app, const plataforma::FalhaCarregamento& f) {
    if (!estado(app).contexto(f.rotulo)) return std::nullopt;
    teste_log(f.rotulo + " falha: " + pagina_falha_titulo(f.motivo));
    // The engine's own text, which the page keeps behind its technical details.
    if (!f.detalhe.empty()) base::log("abas", "{}: {} ({})", f.rotulo, pagina_falha_titulo(f.motivo), f.detalhe);
    return pagina_falha_html(f);
}

}  // namespace qel::abas
