// The history commands and the store's place in the application.
#include "historico/comandos.hpp"

#include "base/json.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "base/texto.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"

namespace qel::historico {

namespace {

using despacho::arg;
using despacho::p_app;

base::Json item_json(const Item& it) {
    return base::Json{{"id", it.id}, {"tipo", it.tipo}, {"url", it.url}, {"titulo", it.titulo}, {"quando", it.quando}};
}

// historico_salvar_depois: the save starts kAtrasoSalvar after the first unsaved change, on the blocking pool.
void salvar_depois(Aplicacao& app) {
    // The store runs this with its lock held, and salvar() takes that same lock, so the save may
    // only be started here, not run. The timer callback just hands the work to the blocking pool,
    // and the store is looked up again when the save runs.
    app.relogio.depois(kAtrasoSalvar, [&app] { app.runtime.bloqueante([&app] { estado(app).salvar(); }); });
}

}  // namespace

Historico& estado(Aplicacao& app) {
    if (auto h = app.estados.obter<Historico>()) return *h;
    // Two first uses at once: registering keeps the first, and both then read that one.
    app.estados.registrar(std::make_shared<Historico>(app.relogio, [&app] { salvar_depois(app); }));
    return *app.estados.obter<Historico>();
}

// Until this has run, the store drops what is recorded and lists nothing.
void historico_carregar(Aplicacao& app, const std::filesystem::path& pasta_dados) { estado(app).carregar(pasta_dados); }

// The store is looked up without being made, so a process that never used its history writes
// nothing. A save whose last write failed counts as pending too and is tried once more.
void historico_salvar_final(Aplicacao& app) {
    auto h = app.estados.obter<Historico>();
    if (h && h->salvamento_pendente()) h->salvar();
}

void registrar_comandos(despacho::Tabela& t) {
    t.registrar(
        "historico_busca",
        [](Aplicacao& app, std::string termo) {
            // "  gatos " is recorded as "gatos", and a term of blanks alone leaves no entry.
            const std::string_view aparado = base::texto::aparar(termo);
            if (!aparado.empty()) estado(app).registrar(kTipoBusca, aparado, "");
        },
        p_app, arg<std::string>("termo"));
    t.registrar(
        "historico_listar",
        [](Aplicacao& app, std::string filtro, std::optional<std::uint64_t> limite) {
            base::Json lista = base::Json::array();
            // A missing limit means 300, while an explicit 0 answers an empty array.
            for (const auto& it : estado(app).listar(filtro, limite.value_or(kLimitePadrao))) lista.push_back(item_json(it));
            return lista;
        },
        p_app, arg<std::string>("filtro"), arg<std::optional<std::uint64_t>>("limite"));
    t.registrar(
        "historico_remover", [](Aplicacao& app, std::uint64_t id) { estado(app).remover(id); }, p_app, arg<std::uint64_t>("id"));
    // Answers the visited ones among `urls`, spelled and ordered as they were asked, repeats
    // included.
    t.registrar(
        "historico_visitados", [](Aplicacao& app, std::vector<std::string> urls) { return estado(app).visitados(urls); }, p_app,
        arg<std::vector<std::string>>("urls"));
}

}  // namespace qel::historico
