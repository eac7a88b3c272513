#include "abas/visitas.hpp"

#include "abas/estado.hpp"
#include "base/relogio.hpp"
#include "base/texto.hpp"
#include "historico/historico.hpp"
#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace qel::abas {

namespace {

bool endereco_web(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// The visit a tab owes the history: its latest address and title, since when it waits, and the timer that
// records it.
struct Pendente {
    std::string url;
    std::string titulo;
    base::Instante desde{};
    std::uint64_t geracao = 0;  // tells the timer of this change from one of an earlier change
    base::Temporizador temporizador;
};

struct Visitas {
    std::map<std::string, Pendente, std::less<>> pendentes;
    // The address each tab reported last: the engine reports the address again when nothing moved (a tab put to
    // sleep has its page's process ended, and the address is said once more), which is no visit.
    std::map<std::string, std::string, std::less<>> enderecos;
    std::uint64_t proxima_geracao = 1;
};

Visitas& visitas(Aplicacao& app) { return *app.estados.obter_ou_criar<Visitas>(); }

void registrar(Aplicacao& app, const std::string& rotulo, const Pendente& p) {
    auto& est = estado(app);
    if (est.eh_engatilhada(rotulo)) return;
    auto registrar = est.ganchos().historico_registrar;
    if (!registrar) return;
    // The title it has now, when the tab is still there: it may have come after the address.
    const auto titulo = app.plataforma.webviews().existe(rotulo) ? app.plataforma.webviews().titulo(rotulo) : std::nullopt;
    registrar("site", p.url, titulo.value_or(p.titulo));
}

void vencer(Aplicacao& app, const std::string& rotulo, std::uint64_t geracao) {
    auto& v = visitas(app);
    auto it = v.pendentes.find(rotulo);
    if (it == v.pendentes.end() || it->second.geracao != geracao) return;
    Pendente p = std::move(it->second);
    v.pendentes.erase(it);
    registrar(app, rotulo, p);
}

}  // namespace

void visita_endereco_mudou(Aplicacao& app, const std::string& rotulo) {
    auto& w = app.plataforma.webviews();
    const std::string url = w.url(rotulo).value_or("");
    auto& v = visitas(app);
    if (auto [antes, novo] = v.enderecos.try_emplace(rotulo, url); !novo) {
        if (antes->second == url) return;
        antes->second = url;
    }
    auto it = v.pendentes.find(rotulo);
    // Only an address the history keeps waits; a change to any other means the document did not settle on the
    // one before.
    if (!endereco_web(url)) {
        if (it != v.pendentes.end()) {
            it->second.temporizador.cancelar();
            v.pendentes.erase(it);
        }
        return;
    }
    const auto agora = app.relogio.agora();
    if (it == v.pendentes.end()) {
        it = v.pendentes.emplace(rotulo, Pendente{}).first;
        it->second.desde = agora;
    }
    Pendente& p = it->second;
    p.temporizador.cancelar();
    // The history keeps no more of it; a page that makes its address hundreds of KiB long is not held whole here.
    p.url = base::texto::prefixo_utf8(url, historico::kMaxBytesUrl);
    p.titulo = w.titulo(rotulo).value_or("");
    p.geracao = v.proxima_geracao++;
    const auto limite = p.desde + kVisitaEsperaMaxima;
    const base::Duracao espera = std::clamp<base::Duracao>(limite - agora, base::Duracao::zero(), kVisitaAssentar);
    p.temporizador = app.relogio.depois(espera, [&app, rotulo, g = p.geracao] {
        app.plataforma.app().postar([&app, rotulo, g] { vencer(app, rotulo, g); });
    });
}

void visita_aba_fechada(Aplicacao& app, const std::string& rotulo) {
    auto& v = visitas(app);
    v.enderecos.erase(rotulo);
    auto it = v.pendentes.find(rotulo);
    if (it == v.pendentes.end()) return;
    Pendente p = std::move(it->second);
    v.pendentes.erase(it);
    p.temporizador.cancelar();
    registrar(app, rotulo, p);
}

std::size_t visitas_descartar(Aplicacao& app) {
    auto& v = visitas(app);
    const std::size_t n = v.pendentes.size();
    for (auto& [rotulo, p] : v.pendentes) p.temporizador.cancelar();
    // A timer that fired already has posted its check, which finds nothing now.
    v.pendentes.clear();
    return n;
}

}  // namespace qel::abas
