/*
 * Connects command names to the search functions, so that a page can ask for a classification or
 * for answers from one source at a time. Each body is a thin adapter: it receives the decoded
 * arguments, calls one search function and turns the result into JSON. Sources that give a single
 * card answer JSON null when there is none, while those that give several results answer a list.
 * The functions get what they need from the application object: its addresses, its clock and the
 * state shared by the site searches.
 */
#include "busca/comandos.hpp"

#include "base/json.hpp"
#include "base/relogio.hpp"
#include "busca/classificar.hpp"
#include "busca/dicionario.hpp"
#include "busca/enciclopedia.hpp"
#include "busca/fotos_lugar.hpp"
#include "busca/imagens.hpp"
#include "busca/instantanea.hpp"
#include "busca/lugares.hpp"
#include "busca/musica.hpp"
#include "busca/paginas.hpp"
#include "busca/rede_sites.hpp"
#include "busca/sites_chutados.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"

namespace qel::busca {

// After each body come the argument descriptors, in the order of the body's parameters, with p_app
// standing for the application. The quoted names are the keys a page must send, so renaming one
// changes the interface even though the C++ parameter stays the same.
void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    // Runs on the main thread: fixed word lists only, far below a frame.
    tabela.registrar(
        "busca_classificar", [](std::string termo) -> base::Json { return classificacao_para_json(busca_classificar(termo)); },
        arg<std::string>("termo"));
    // An async command: its body runs on the blocking pool, where the web requests may wait.
    tabela.registrar(
        "fonte_instantanea",
        [](Aplicacao& app, std::string termo) -> base::Json {
            // The time is read here and passed in, so the search function works with the
            // application's clock.
            const auto resposta = busca_resposta_instantanea(enderecos(app), termo, app.relogio.agora_unix_ms());
            // The explicit Json(nullptr) is a JSON null and gives both arms of the conditional a
            // usable common type.
            return resposta ? resposta_para_json(*resposta) : base::Json(nullptr);
        },
        p_app, arg<std::string>("termo"));

    // The answer sources: async bodies that may wait on several requests in turn; each answers null or an empty
    // list for every failure, so the only error a page can get is a missing or mistyped argument.
    tabela.registrar(
        "busca_sugestoes",
        [](Aplicacao& app, std::string texto) -> base::Json {
            return sugestoes_para_json(busca_sugestoes(enderecos(app), texto));
        },
        p_app, arg<std::string>("texto"));
    tabela.registrar(
        "fonte_conhecimento",
        [](Aplicacao& app, std::string assunto) -> base::Json {
            const auto c = fonte_conhecimento(enderecos(app), assunto);
            return c ? conhecimento_para_json(*c) : base::Json(nullptr);
        },
        p_app, arg<std::string>("assunto"));
    tabela.registrar(
        "fonte_dicionario",
        [](Aplicacao& app, std::string palavra) -> base::Json {
            const auto v = fonte_dicionario(enderecos(app), palavra);
            return v ? verbete_para_json(*v) : base::Json(nullptr);
        },
        p_app, arg<std::string>("palavra"));
    tabela.registrar(
        "fonte_sites_definicao",
        [](Aplicacao& app, std::string assunto) -> base::Json {
            return resultados_para_json(fonte_sites_definicao(enderecos(app), assunto));
        },
        p_app, arg<std::string>("assunto"));
    // The page sends the flag «explicita» with every call; it is handed on as received, with no
    // default here.
    tabela.registrar(
        "fonte_musica",
        [](Aplicacao& app, std::string assunto, bool explicita) -> base::Json {
            const auto m = fonte_musica(enderecos(app), assunto, explicita);
            return m ? musica_para_json(*m) : base::Json(nullptr);
        },
        p_app, arg<std::string>("assunto"), arg<bool>("explicita"));
    // Takes title and artist apart instead of one subject, but answers through the same
    // musica_para_json, so a page can read both music commands alike.
    tabela.registrar(
        "fonte_musica_da_ia",
        [](Aplicacao& app, std::string titulo, std::string artista) -> base::Json {
            const auto m = fonte_musica_da_ia(enderecos(app), titulo, artista);
            return m ? musica_para_json(*m) : base::Json(nullptr);
        },
        p_app, arg<std::string>("titulo"), arg<std::string>("artista"));
    tabela.registrar(
        "fonte_lugares",
        [](Aplicacao& app, std::string assunto) -> base::Json {
            // Starts as an array on purpose: a default-made Json is null, and a search with no
            // places would then answer null instead of an empty list.
            base::Json lista = base::Json::array();
            for (const LugarEncontrado& l : fonte_lugares(enderecos(app), assunto)) lista.push_back(lugar_para_json(l));
            return lista;
        },
        p_app, arg<std::string>("assunto"));
    // Neighbouring parameters share a type (two strings, then two doubles), so the compiler would
    // not notice latitude and longitude swapped in the call or among the descriptors.
    tabela.registrar(
        "fonte_fotos_lugar",
        [](Aplicacao& app, std::string nome, std::string cidade, double lat, double lon, std::string osm) -> base::Json {
            const auto grupo = fonte_fotos_lugar(enderecos(app), nome, cidade, lat, lon, osm);
            return grupo ? grupo_fotos_para_json(*grupo) : base::Json(nullptr);
        },
        p_app, arg<std::string>("nome"), arg<std::string>("cidade"), arg<double>("lat"), arg<double>("lon"),
        arg<std::string>("osm"));
    tabela.registrar(
        "fonte_sites_da_ia",
        [](Aplicacao& app, std::vector<std::string> dominios, std::string assunto) -> base::Json {
            // Passes only the paginas member of the shared site state; fonte_sites_chutados below
            // receives the whole object.
            return resultados_para_json(fonte_sites_da_ia(enderecos(app), dominios, assunto, rede_sites(app.estados)->paginas));
        },
        p_app, arg<std::vector<std::string>>("dominios"), arg<std::string>("assunto"));
    tabela.registrar(
        "fonte_sites_chutados",
        [](Aplicacao& app, std::string assunto) -> base::Json {
            return resultados_para_json(fonte_sites_chutados(enderecos(app), assunto, *rede_sites(app.estados)));
        },
        p_app, arg<std::string>("assunto"));
    // The source name goes through unchecked, so the choice of source and the treatment of an
    // unknown name belong to fonte_imagens.
    tabela.registrar(
        "fonte_imagens",
        [](Aplicacao& app, std::string termo, std::string fonte) -> base::Json {
            return imagens_para_json(fonte_imagens(enderecos(app), termo, fonte));
        },
        p_app, arg<std::string>("termo"), arg<std::string>("fonte"));
}

}  // namespace qel::busca
