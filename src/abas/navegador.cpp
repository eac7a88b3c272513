// What a browser does in every site tab by itself: its keys, the side buttons and Ctrl with the wheel, find in
// page and the zoom per site, through the platform's webviews.
#include "abas/navegador.hpp"

#include "abas/comandos.hpp"
#include "abas/endereco.hpp"
#include "abas/estado.hpp"
#include "abas/teste_log.hpp"
#include "base/json.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/guarda_endereco.hpp"
#include "plataforma/plataforma.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace qel::abas {

namespace {

using plataforma::SentidoBusca;
using plataforma::TeclaWebview;
namespace tecla = plataforma::tecla;
using Resultado = std::expected<void, std::string>;

// Two levels closer than this are the same level (a level read back from the engine may have moved a little).
constexpr double kZoomIgual = 0.005;

// A tab's find: the text, how many matches it has and which one is shown (1-based; 0 while none is).
struct BuscaAba {
    std::string texto;
    std::uint32_t total = 0;
    std::uint32_t atual = 0;
};

// What this part keeps for the process: each open find by tab, and the zoom by site for the session (a site's
// zoom set in an anonymous tab stays with the anonymous tabs).
class NavegadorAbas {
public:
    std::optional<BuscaAba> busca(std::string_view rotulo) const {
        std::lock_guard t(m_trava);
        auto it = m_buscas.find(rotulo);
        if (it == m_buscas.end()) return std::nullopt;
        return it->second;
    }
    void busca_definir(std::string_view rotulo, BuscaAba b) {
        std::lock_guard t(m_trava);
        m_buscas.insert_or_assign(std::string(rotulo), std::move(b));
    }
    void busca_esquecer(std::string_view rotulo) {
        std::lock_guard t(m_trava);
        if (auto it = m_buscas.find(rotulo); it != m_buscas.end()) m_buscas.erase(it);
    }
    std::optional<double> zoom(const std::string& site) const {
        std::lock_guard t(m_trava);
        auto it = m_zooms.find(site);
        if (it == m_zooms.end()) return std::nullopt;
        return it->second;
    }
    void zoom_definir(const std::string& site, double nivel) {
        std::lock_guard t(m_trava);
        if (std::abs(nivel - 1.0) < kZoomIgual)
            m_zooms.erase(site);
        else
            m_zooms[site] = nivel;
    }

private:
    mutable std::mutex m_trava;
    std::map<std::string, BuscaAba, std::less<>> m_buscas;
    std::map<std::string, double, std::less<>> m_zooms;
};

NavegadorAbas& navegador(Aplicacao& app) {
    if (auto n = app.estados.obter<NavegadorAbas>()) return *n;
    // Two first uses at once: registering keeps the first, and both then read that one.
    app.estados.registrar(std::make_shared<NavegadorAbas>());
    return *app.estados.obter<NavegadorAbas>();
}

// The site a zoom belongs to: the host of a web address, else the scheme (every local file, every office page).
std::string site_do_zoom(std::string_view url, bool anonima) {
    std::string site;
    if (auto u = url_analisar(url); u && !u->host.empty())
        site = u->host;
    else
        site = esquema_de(url) + ":";
    return (anonima ? "anonima " : "") + site;
}

void emitir_json(Aplicacao& app, std::string_view nome, const base::Json& payload) {
    app.plataforma.eventos().emitir(nome, base::json_texto(payload));
}

void emitir_busca(Aplicacao& app, std::string_view rotulo, const std::optional<BuscaAba>& b) {
    emitir_json(app, "aba-busca",
           base::Json{{"rotulo", std::string(rotulo)}, {"aberta", b.has_value()}, {"texto", b ? b->texto : std::string()},
                      {"atual", b ? b->atual : 0u}, {"total", b ? b->total : 0u}});
}

int percentual(double nivel) { return static_cast<int>(std::lround(nivel * 100)); }

// The tab takes its site's level, and so does every other open tab of the same site (of the same kind).
void zoom_aplicar(Aplicacao& app, std::string_view rotulo, double nivel) {
    auto& est = estado(app);
    auto& w = app.plataforma.webviews();
    const auto c = est.contexto(rotulo);
    if (!c) return;
    const std::string site = site_do_zoom(w.url(rotulo).value_or(""), c->anonima);
    navegador(app).zoom_definir(site, nivel);
    for (const auto& outra : w.rotulos()) {
        const auto oc = est.contexto(outra);
        if (!oc || (outra != rotulo && site_do_zoom(w.url(outra).value_or(""), oc->anonima) != site)) continue;
        if (auto atual = w.zoom(outra); atual && std::abs(*atual - nivel) < kZoomIgual && outra != rotulo) continue;
        (void)w.zoom_definir(outra, nivel);
        emitir_json(app, "aba-zoom", base::Json{{"rotulo", outra}, {"nivel", percentual(nivel)}});
    }
}

// A new address: the tab shows its site at the level kept for it (100 % when none was).
void zoom_do_site(Aplicacao& app, std::string_view rotulo) {
    const auto c = estado(app).contexto(rotulo);
    if (!c) return;
    auto& w = app.plataforma.webviews();
    const double nivel = navegador(app).zoom(site_do_zoom(w.url(rotulo).value_or(""), c->anonima)).value_or(1.0);
    const auto atual = w.zoom(rotulo);
    if (!atual || std::abs(*atual - nivel) < kZoomIgual) return;
    (void)w.zoom_definir(rotulo, nivel);
    emitir_json(app, "aba-zoom", base::Json{{"rotulo", std::string(rotulo)}, {"nivel", percentual(nivel)}});
}

Resultado sem_aba() { return std::unexpected(std::string(kErroSemAba)); }

bool busca_aberta(Aplicacao& app, std::string_view rotulo) { return navegador(app).busca(rotulo).has_value(); }

}  // namespace

std::optional<AcaoAba> acao_da_tecla_livre(const TeclaWebview& t, bool aberta) {
    // Alt and AltGr make other keys (a character, the window manager's own): never these.
    if (!t.pressionada || t.alt || t.altgr) return std::nullopt;
    const bool nada = !t.ctrl && !t.shift;
    switch (t.codigo) {
        case tecla::kF5:
            return t.ctrl || t.shift ? AcaoAba::recarregar_sem_cache : AcaoAba::recarregar;
        case tecla::kF3:
            if (t.ctrl) return std::nullopt;
            if (!aberta) return AcaoAba::buscar;
            return t.shift ? AcaoAba::buscar_anterior : AcaoAba::buscar_proxima;
        case tecla::kF12:
            return nada ? std::optional(AcaoAba::ferramentas) : std::nullopt;
        case tecla::kEsc:
            return nada && aberta ? std::optional(AcaoAba::buscar_fechar) : std::nullopt;
        default:
            break;
    }
    if (!t.ctrl) return std::nullopt;
    switch (t.codigo) {
        case 'R':
            return t.shift ? AcaoAba::recarregar_sem_cache : AcaoAba::recarregar;
        case 'F':
            return t.shift ? std::nullopt : std::optional(AcaoAba::buscar);
        case 'G':
            if (!aberta) return AcaoAba::buscar;
            return t.shift ? AcaoAba::buscar_anterior : AcaoAba::buscar_proxima;
        case 'P':
            return t.shift ? std::nullopt : std::optional(AcaoAba::imprimir);
        // "+" is Shift with the "=" key on most layouts: with or without Shift.
        case tecla::kIgualMais:
        case tecla::kMaisNumerico:
            return AcaoAba::zoom_mais;
        case tecla::kMenos:
        case tecla::kMenosNumerico:
            return AcaoAba::zoom_menos;
        case '0':
        case tecla::kZeroNumerico:
            return t.shift ? std::nullopt : std::optional(AcaoAba::zoom_padrao);
        // The developer tools' own keys: the tools, the console, the element picker all open the tools.
        case 'I':
        case 'J':
        case 'C':
            return t.shift ? std::optional(AcaoAba::ferramentas) : std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<AcaoAba> acao_da_tecla_antes(const TeclaWebview& t) {
    if (!t.pressionada || !t.alt || t.altgr || t.ctrl || t.shift) return std::nullopt;
    if (t.codigo == tecla::kEsquerda) return AcaoAba::voltar;
    if (t.codigo == tecla::kDireita) return AcaoAba::avancar;
    return std::nullopt;
}

double zoom_passo(double atual, int passos) {
    // The level now: the nearest of the table, or the first step beyond it in the direction asked.
    const auto n = static_cast<int>(kNiveisZoom.size());
    int i = 0;
    if (passos > 0) {
        while (i < n - 1 && kNiveisZoom[static_cast<std::size_t>(i)] < atual + kZoomIgual) ++i;
        i += passos - 1;
    } else if (passos < 0) {
        i = n - 1;
        while (i > 0 && kNiveisZoom[static_cast<std::size_t>(i)] > atual - kZoomIgual) --i;
        i += passos + 1;
    } else {
        return atual;
    }
    return kNiveisZoom[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
}

std::optional<AcaoAba> acao_da_palavra(std::string_view palavra) {
    if (palavra == "recarregar") return AcaoAba::recarregar;
    if (palavra == "recarregar-sem-cache") return AcaoAba::recarregar_sem_cache;
    if (palavra == "zoom-mais") return AcaoAba::zoom_mais;
    if (palavra == "zoom-menos") return AcaoAba::zoom_menos;
    if (palavra == "zoom-padrao") return AcaoAba::zoom_padrao;
    if (palavra == "imprimir") return AcaoAba::imprimir;
    return std::nullopt;
}

Resultado aba_agir(Aplicacao& app, std::string_view rotulo, AcaoAba acao) {
    if (!estado(app).contexto(rotulo)) return sem_aba();
    auto& w = app.plataforma.webviews();
    switch (acao) {
        case AcaoAba::recarregar:
            (void)w.recarregar(rotulo, plataforma::Webviews::Recarga::normal);
            break;
        case AcaoAba::recarregar_sem_cache:
            (void)w.recarregar(rotulo, plataforma::Webviews::Recarga::sem_cache);
            break;
        case AcaoAba::voltar:
            (void)w.voltar(rotulo);
            break;
        case AcaoAba::avancar:
            (void)w.avancar(rotulo);
            break;
        case AcaoAba::buscar:
            emitir_json(app, "atalho-da-aba", base::Json{{"rotulo", std::string(rotulo)}, {"atalho", "buscar"}});
            break;
        case AcaoAba::buscar_proxima:
        case AcaoAba::buscar_anterior: {
            const auto b = navegador(app).busca(rotulo);
            if (!b || b->texto.empty()) return aba_agir(app, rotulo, AcaoAba::buscar);
            return aba_buscar(app, rotulo, b->texto, acao == AcaoAba::buscar_proxima ? PassoBusca::proxima : PassoBusca::anterior);
        }
        case AcaoAba::buscar_fechar:
            return aba_buscar_fechar(app, rotulo);
        case AcaoAba::zoom_mais:
        case AcaoAba::zoom_menos:
            zoom_aplicar(app, rotulo, zoom_passo(w.zoom(rotulo).value_or(1.0), acao == AcaoAba::zoom_mais ? 1 : -1));
            break;
        case AcaoAba::zoom_padrao:
            zoom_aplicar(app, rotulo, 1.0);
            break;
        case AcaoAba::imprimir:
            (void)w.imprimir(rotulo);
            break;
        case AcaoAba::ferramentas:
            (void)w.ferramentas_abrir(rotulo);
            break;
    }
    return {};
}

Resultado aba_buscar(Aplicacao& app, std::string_view rotulo, const std::string& texto, PassoBusca passo) {
    if (!estado(app).contexto(rotulo)) return sem_aba();
    auto& w = app.plataforma.webviews();
    auto& n = navegador(app);
    const auto antes = n.busca(rotulo);
    if (texto.empty()) {
        (void)w.buscar_terminar(rotulo);
        const BuscaAba vazia;
        n.busca_definir(rotulo, vazia);
        emitir_busca(app, rotulo, vazia);
        return {};
    }
    const bool passo_dado = passo != PassoBusca::nenhum && antes && antes->texto == texto;
    // The count shown stays until the engine answers; a new text starts with none.
    BuscaAba b = passo_dado ? *antes : BuscaAba{texto, 0, 0};
    n.busca_definir(rotulo, b);
    const SentidoBusca sentido = !passo_dado                    ? SentidoBusca::nova
                                 : passo == PassoBusca::proxima ? SentidoBusca::proxima
                                                                : SentidoBusca::anterior;
    if (!w.buscar(rotulo, texto, sentido)) return sem_aba();
    return {};
}

Resultado aba_buscar_fechar(Aplicacao& app, std::string_view rotulo) {
    if (!estado(app).contexto(rotulo)) return sem_aba();
    (void)app.plataforma.webviews().buscar_terminar(rotulo);
    navegador(app).busca_esquecer(rotulo);
    emitir_busca(app, rotulo, std::nullopt);
    return {};
}

bool navegador_tecla_antes(Aplicacao& app, const TeclaWebview& t) {
    if (!estado(app).contexto(t.rotulo)) return false;
    const auto acao = acao_da_tecla_antes(t);
    return acao && aba_agir(app, t.rotulo, *acao).has_value();
}

bool navegador_tecla_livre(Aplicacao& app, const TeclaWebview& t) {
    if (!estado(app).contexto(t.rotulo)) return false;
    const auto acao = acao_da_tecla_livre(t, busca_aberta(app, t.rotulo));
    return acao && aba_agir(app, t.rotulo, *acao).has_value();
}

bool navegador_ponteiro(Aplicacao& app, const plataforma::PonteiroWebview& p) {
    if (!estado(app).contexto(p.rotulo)) return false;
    using Tipo = plataforma::PonteiroWebview::Tipo;
    switch (p.tipo) {
        // Ctrl with the wheel zooms the tab, and never scrolls it: a turn short of a notch is kept from it too.
        case Tipo::roda: {
            if (!p.ctrl) return false;
            auto& w = app.plataforma.webviews();
            if (p.passos != 0) zoom_aplicar(app, p.rotulo, zoom_passo(w.zoom(p.rotulo).value_or(1.0), p.passos));
            return true;
        }
        case Tipo::botao_voltar:
            return aba_agir(app, p.rotulo, AcaoAba::voltar).has_value();
        case Tipo::botao_avancar:
            return aba_agir(app, p.rotulo, AcaoAba::avancar).has_value();
    }
    return false;
}

void navegador_busca(Aplicacao& app, const plataforma::ResultadoBusca& r) {
    auto& n = navegador(app);
    auto b = n.busca(r.rotulo);
    // A find closed meanwhile, or an answer for a text the user has typed past: only the latest text counts.
    if (!b || b->texto != r.texto) return;
    if (r.sentido == SentidoBusca::nova) {
        b->total = r.total;
        b->atual = r.achou && r.total > 0 ? 1 : 0;
    } else if (!r.achou || b->total == 0) {
        b->atual = 0;
    } else {
        // Past the maximum the engine does not say how many: the steps wrap at what it counted.
        const std::uint32_t total = std::min(b->total, plataforma::kBuscaMaxima);
        b->atual = r.sentido == SentidoBusca::proxima ? b->atual % total + 1 : (b->atual + total - 2) % total + 1;
    }
    n.busca_definir(r.rotulo, *b);
    emitir_busca(app, r.rotulo, b);
}

void navegador_evento(Aplicacao& app, const plataforma::EventoWebview& e) {
    using Tipo = plataforma::EventoWebview::Tipo;
    switch (e.tipo) {
        case Tipo::endereco:
            zoom_do_site(app, e.rotulo);
            break;
        case Tipo::historico: {
            if (!estado(app).contexto(e.rotulo)) return;
            auto& w = app.plataforma.webviews();
            emitir_json(app, "aba-historico",
                   base::Json{{"rotulo", e.rotulo}, {"voltar", w.pode_voltar(e.rotulo)}, {"avancar", w.pode_avancar(e.rotulo)}});
            break;
        }
        case Tipo::fechada:
            navegador(app).busca_esquecer(e.rotulo);
            break;
        // The engine may dock the tools inside the tab instead of a window of their own: only it can tell.
        case Tipo::ferramentas:
            if (estado(app).contexto(e.rotulo)) teste_log(e.rotulo + (e.ligado ? " ferramentas abertas" : " ferramentas fechadas"));
            break;
        default:
            break;
    }
}

void registrar_comandos_navegador(despacho::Tabela& t) {
    using despacho::arg;
    using despacho::p_app;
    t.registrar(
        "aba_acao",
        [](Aplicacao& app, std::string rotulo, std::string palavra) -> Resultado {
            const auto acao = acao_da_palavra(palavra);
            if (!acao) return std::unexpected(std::string("ação desconhecida"));
            return aba_agir(app, rotulo, *acao);
        },
        p_app, arg<std::string>("rotulo"), arg<std::string>("acao"));
    t.registrar(
        "aba_buscar",
        [](Aplicacao& app, std::string rotulo, std::string texto, std::optional<std::string> passo) -> Resultado {
            PassoBusca p = PassoBusca::nenhum;
            if (passo == "proxima")
                p = PassoBusca::proxima;
            else if (passo == "anterior")
                p = PassoBusca::anterior;
            else if (passo)
                return std::unexpected(std::string("passo desconhecido"));
            return aba_buscar(app, rotulo, texto, p);
        },
        p_app, arg<std::string>("rotulo"), arg<std::string>("texto"), arg<std::optional<std::string>>("passo"));
    t.registrar(
        "aba_buscar_fechar", [](Aplicacao& app, std::string rotulo) { return aba_buscar_fechar(app, rotulo); }, p_app,
        arg<std::string>("rotulo"));
}

}  // namespace qel::abas
