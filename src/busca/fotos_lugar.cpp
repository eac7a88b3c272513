/*
 * Collects Commons photographs of one place in up to two steps. A text search by name comes first,
 * and its titles must match the distinctive words of the name; three or more matches settle the
 * answer. Otherwise a search around the coordinates follows, and its photos replace the text ones
 * if there are enough of them. Both steps go through the same query function, which rejects
 * unsuitable files and sorts the rest by rank, so the code that chooses can simply keep the first
 * ones.
 */
#include "busca/fotos_lugar.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "busca/json_caminho.hpp"
#include "busca/lugares.hpp"
#include "busca/numeros.hpp"
#include "busca/obter_json.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxFotos = 8;
// More than this many text photos answer at once; fewer send the search around the coordinates.
constexpr std::size_t kFotosDoTextoBastam = 2;
// A single nearby photo is not enough to form a group.
constexpr std::size_t kMinFotosDaVizinhanca = 2;
// Sorts pages without a usable index behind the ranked ones, as the queries here ask for twenty
// results at most.
constexpr std::int64_t kFotoSemPosicao = 999;
constexpr const char* kRaioArea = "8000";  // metres around a town or region
constexpr const char* kRaioPonto = "400";  // metres around a building

// Compared as whole values with exact case, so a new kind of area must be added just as
// OpenStreetMap spells it. An area gets the wide radius and a search by name alone.
constexpr std::array<std::string_view, 10> kValoresDeArea = {
    "city", "town", "state", "region", "island", "county", "suburb", "village", "country", "municipality",
};
// Files that show a place's symbols or maps, not the place.
constexpr std::array<std::string_view, 20> kPalavrasExcluidas = {
    "map",  "mapa",   "locator", "location", "localizacao", "logo",    "flag",   "bandeira", "brasao", "coat of arms",
    "seal", "emblem", "diagram", "chart",    "planta",      "grafico", "escudo", "svg",      "pdf",    "icon",
};
constexpr std::array<std::string_view, 3> kTiposAceitos = {"image/png", "image/jpeg", "image/webp"};

// At least half of the distinctive words must occur in the title without accents. Of three words,
// one gives 2 >= 3 and fails, two give 4 >= 3 and pass; of two words, one is enough. With no
// distinctive words there is nothing to test, so each title passes.
bool passa_nas_palavras(const std::vector<std::string>& distintivas, std::string_view titulo) {
    if (distintivas.empty()) return true;
    const std::string dobrado = busca_sem_acentos(titulo);
    std::size_t achadas = 0;
    for (const std::string& p : distintivas) achadas += dobrado.find(p) != std::string::npos;
    return 2 * achadas >= distintivas.size();
}

// Keeps the order of the candidates and drops their title and rank, which only the selection
// needs.
std::vector<FotoLugar> como_fotos(const std::vector<FotoCandidata>& candidatas) {
    std::vector<FotoLugar> fotos;
    for (const FotoCandidata& c : candidatas) fotos.push_back({c.imagem, c.pagina});
    return fotos;
}

}  // namespace

Json grupo_fotos_para_json(const GrupoFotos& grupo) {
    Json fotos = Json::array();
    for (const FotoLugar& f : grupo.fotos) fotos.push_back(Json{{"imagem", f.imagem}, {"pagina", f.pagina}});
    return Json{{"rotulo", grupo.rotulo}, {"fotos", std::move(fotos)}};
}

bool busca_eh_area(std::string_view osm) {
    return std::find(kValoresDeArea.begin(), kValoresDeArea.end(), osm) != kValoresDeArea.end();
}

// Each missing or mistyped field rejects the page instead of leaving a gap, so a candidate has its
// title and both addresses as text. Only the index may be absent.
std::optional<FotoCandidata> busca_ler_pagina_commons(const Json& pagina) {
    const Json* titulo = json_membro(&pagina, "title");
    if (!titulo || !titulo->is_string()) return std::nullopt;
    const Json* informacoes = json_membro(&pagina, "imageinfo");
    if (!informacoes || !informacoes->is_array() || informacoes->empty()) return std::nullopt;
    const Json& info = (*informacoes)[0];
    const std::string mime = json_texto_ou_vazio(&info, "mime");
    if (std::find(kTiposAceitos.begin(), kTiposAceitos.end(), mime) == kTiposAceitos.end()) return std::nullopt;
    const std::string dobrado = busca_sem_acentos(titulo->get_ref<const std::string&>());
    // The words match anywhere inside the title, so "bandeira" also rejects "bandeiras". Commons
    // titles include the file extension, which is how "svg" and "pdf" take effect.
    for (std::string_view palavra : kPalavrasExcluidas) {
        if (dobrado.find(palavra) != std::string::npos) return std::nullopt;
    }
    // "thumburl" is the scaled rendering, present because the query asks for a width; the original
    // file's address is not used.
    const Json* imagem = json_membro(&info, "thumburl");
    const Json* descricao = json_membro(&info, "descriptionurl");
    if (!imagem || !imagem->is_string() || !descricao || !descricao->is_string()) return std::nullopt;
    return FotoCandidata{titulo->get<std::string>(), json_inteiro(json_membro(&pagina, "index")).value_or(kFotoSemPosicao),
                         imagem->get<std::string>(), descricao->get<std::string>()};
}

// The common pairs request just what busca_ler_pagina_commons reads: the type, the description
// page and, through iiurlwidth, the scaled image. The caller's pairs choose the generator, that
// is, which files are listed.
std::vector<FotoCandidata> busca_fotos_commons(const base::Enderecos& enderecos, const ParesUrl& pares_extras) {
    ParesUrl pares = {
        {"action", "query"}, {"format", "json"}, {"prop", "imageinfo"}, {"iiprop", "url|mime"}, {"iiurlwidth", "640"}};
    pares.insert(pares.end(), pares_extras.begin(), pares_extras.end());
    const auto url = busca_url_com_parametros(enderecos.endereco(base::Endereco::wikimedia_commons) + "/w/api.php", pares);
    if (!url) return {};
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return {};
    std::vector<FotoCandidata> candidatas;
    // Here "pages" is an object keyed by page id, so its order says nothing about rank; the sort
    // by index below restores it. Candidates hold copies of their texts and outlive the answer.
    for (const Json* pagina : json_valores_por_chave(json_caminho(&*resposta, {"query", "pages"}))) {
        if (auto c = busca_ler_pagina_commons(*pagina)) candidatas.push_back(std::move(*c));
    }
    std::stable_sort(candidatas.begin(), candidatas.end(),
                     [](const FotoCandidata& a, const FotoCandidata& b) { return a.indice < b.indice; });
    return candidatas;
}

std::optional<GrupoFotos> fonte_fotos_lugar(const base::Enderecos& enderecos, std::string_view nome, std::string_view cidade,
                                            double lat, double lon, std::string_view osm) {
    const bool area = busca_eh_area(osm);
    // The city is added to narrow the search unless the place is an area or its name already
    // contains the city: "Livraria Lello" in "Porto" searches "Livraria Lello Porto", while "Casa
    // do Porto" in "Porto" searches the name alone.
    const bool so_o_nome = area || cidade.empty() || busca_sem_acentos(nome).find(busca_sem_acentos(cidade)) != std::string::npos;
    const std::string pesquisa = so_o_nome ? std::string(nome) : std::string(nome) + " " + std::string(cidade);

    // Leaves out empty words and words for a kind of place, since those would match photos of many
    // other places.
    std::vector<std::string> distintivas;
    for (std::string& p : busca_sem_palavras_vazias(busca_palavras(nome))) {
        if (!busca_eh_palavra_de_tipo(p)) distintivas.push_back(std::move(p));
    }

    std::vector<FotoCandidata> do_texto;
    // Twenty files are requested but at most eight kept, which leaves room for the ones the title
    // test drops. "filetype:bitmap" keeps out drawings, and namespace 6 holds the files.
    for (FotoCandidata& c : busca_fotos_commons(enderecos, {{"generator", "search"},
                                                            {"gsrsearch", pesquisa + " filetype:bitmap"},
                                                            {"gsrnamespace", "6"},
                                                            {"gsrlimit", "20"}})) {
        if (!passa_nas_palavras(distintivas, c.titulo)) continue;
        do_texto.push_back(std::move(c));
        if (do_texto.size() == kMaxFotos) break;
    }
    const std::string fotos_de = "Fotos de " + std::string(nome);
    // Three or more text photos skip the second request.
    if (do_texto.size() > kFotosDoTextoBastam) return GrupoFotos{fotos_de, como_fotos(do_texto)};
    if (lat == 0 && lon == 0) return std::nullopt;

    // Adding 0.0 turns a negative zero into plain zero, so no "-0" reaches the query. Titles are
    // not tested against the name here: being close to the coordinates is what qualifies a photo.
    auto perto =
        busca_fotos_commons(enderecos, {{"generator", "geosearch"},
                                        {"ggscoord", busca_numero_curto(lat + 0.0) + "|" + busca_numero_curto(lon + 0.0)},
                                        {"ggsradius", area ? kRaioArea : kRaioPonto},
                                        {"ggsnamespace", "6"},
                                        {"ggslimit", "20"}});
    // The list is already in rank order, so cutting the tail keeps the best eight.
    if (perto.size() > kMaxFotos) perto.resize(kMaxFotos);
    if (perto.size() >= kMinFotosDaVizinhanca) {
        // Photos taken within a town still count as photos of it; around a building they may show
        // its neighbours, so the label says "perto de".
        return GrupoFotos{area ? fotos_de : "Fotos perto de " + std::string(nome), como_fotos(perto)};
    }
    // One or two text photos serve as a fallback. With two from the text and one nearby, the two
    // are returned; with two and five, only the five nearby ones are.
    if (!do_texto.empty()) return GrupoFotos{fotos_de, como_fotos(do_texto)};
    return std::nullopt;
}

}  // namespace qel::busca
