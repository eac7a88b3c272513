/*
 * Decides what happens to downloads started without a gesture, keeping one state per tab and site.
 * `pergunta_julgar` lets the first go, then queues the next ones and emits an event for each;
 * `responder`, reached through the command, records the decision and settles the queue with the
 * engine. Both work on the same `Perguntas`, kept in the application's state, and a decision holds
 * until the tab is gone.
 */
#include "downloads/pergunta.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "downloads/nomes.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "plataforma/plataforma.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace qel::downloads {

namespace {

using despacho::arg;
using despacho::p_app;

constexpr const char* kModuloPergunta = "downloads";

struct Pagina {
    bool primeiro_usado = false;  // its one download without a gesture went
    enum class Decisao { nenhuma, permitida, bloqueada } decisao = Decisao::nenhuma;
    std::uint64_t pergunta = 0;  // the question open for it; 0 for none
    std::vector<plataforma::DownloadNovo> esperando;
};

using Chave = std::pair<std::string, std::string>;  // the tab's label, the site of its document

struct Perguntas {
    std::map<Chave, Pagina> paginas;
    // Starts at 1 because 0 in `Pagina::pergunta` means no open question.
    std::uint64_t proxima = 1;
};

Perguntas& perguntas(Aplicacao& app) { return *app.estados.obter_ou_criar<Perguntas>(); }

// Needs a non-empty queue, since the name shown is that of the newest waiting download. Joining
// downloads emit again under the same id, with a higher `quantos`.
void perguntar(Aplicacao& app, std::uint64_t id, const Chave& chave, const Pagina& p) {
    const auto& ultimo = p.esperando.back();
    app.plataforma.eventos().emitir(kEventoPergunta, base::json_texto(base::Json{{"id", id},
                                                                                 {"rotulo", chave.first},
                                                                                 {"site", chave.second},
                                                                                 {"nome", nome_seguro(ultimo.nome_sugerido)},
                                                                                 {"quantos", p.esperando.size()}}));
}

std::expected<void, std::string> responder(Aplicacao& app, std::uint64_t id, bool permitir) {
    auto& ps = perguntas(app);
    auto it = std::find_if(ps.paginas.begin(), ps.paginas.end(), [id](const auto& par) { return par.second.pergunta == id; });
    // Pages without an open question hold 0, so an id of 0 would match one of them; it is refused
    // here. An answered id matches no page either, so a second answer gets the error.
    if (id == 0 || it == ps.paginas.end()) return std::unexpected(std::string(kErroPerguntaRespondida));
    Pagina& p = it->second;
    p.pergunta = 0;
    p.decisao = permitir ? Pagina::Decisao::permitida : Pagina::Decisao::bloqueada;
    // The queue is moved out and the page settled before the engine is called. The loop below then
    // uses only the local list, not `p` or `it`, so changes to the map during those calls cannot
    // disturb it.
    auto esperando = std::exchange(p.esperando, {});
    base::log(kModuloPergunta, "{}: {} download(s) sem gesto {}", it->first.second, esperando.size(), permitir ? "permitidos" : "bloqueados");
    auto& dl = app.plataforma.downloads();
    // An empty path tells the engine no. That happens on a refusal, and also after a yes when
    // `download_aceitar` itself gives none.
    for (const auto& d : esperando) dl.decidir(d.operacao, permitir ? download_aceitar(app, d) : std::nullopt);
    return {};
}

}  // namespace

Julgamento pergunta_julgar(Aplicacao& app, const plataforma::DownloadNovo& d, const std::string& site) {
    auto& ps = perguntas(app);
    // The pages of tabs that went are forgotten, with what waited there (the engine ended those downloads).
    std::erase_if(ps.paginas, [&](const auto& par) { return !app.plataforma.webviews().existe(par.first.first); });
    const Chave chave{d.webview, site};
    // Creates the page on its first download, with no decision and its free download unused.
    Pagina& p = ps.paginas[chave];
    switch (p.decisao) {
        case Pagina::Decisao::permitida:
            return Julgamento::baixar;
        case Pagina::Decisao::bloqueada:
            base::log(kModuloPergunta, "{}: download sem gesto recusado (a pessoa bloqueou os deste site)", site);
            return Julgamento::recusar;
        case Pagina::Decisao::nenhuma:
            break;
    }
    if (!p.primeiro_usado) {
        p.primeiro_usado = true;
        return Julgamento::baixar;
    }
    // With a limit of 10, the first download goes, the 2nd to the 11th wait, and the 12th is
    // refused without a new event.
    if (p.esperando.size() >= kMaxEsperando) {
        base::log(kModuloPergunta, "{}: download sem gesto recusado ({} já esperam a resposta)", site, p.esperando.size());
        return Julgamento::recusar;
    }
    // Queued before `perguntar`, which reads the last element and the count.
    p.esperando.push_back(d);
    // One question per page: a download that joins it tells the shell how many wait now.
    if (p.pergunta == 0) p.pergunta = ps.proxima++;
    perguntar(app, p.pergunta, chave, p);
    return Julgamento::esperar;
}

void pergunta_registrar_comando(despacho::Tabela& t) {
    t.registrar(
        "download_responder", [](Aplicacao& app, std::uint64_t id, bool permitir) { return responder(app, id, permitir); }, p_app,
        arg<std::uint64_t>("id"), arg<bool>("permitir"));
}

}  // namespace qel::downloads
