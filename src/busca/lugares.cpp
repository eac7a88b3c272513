/*
 * Asks the geocoder for a subject and turns the hits that fit it into labelled places.
 * fonte_lugares fetches the JSON and busca_lugares_da_resposta walks its features, letting
 * busca_lugar_combina judge a hit before the address line and map link are built. That judgement
 * splits the query in two: type words such as "hospital" pick a TipoDeLugar, while the remaining
 * words are keys to be found in the name and city. The tables and small lookups below feed both
 * halves. No state is kept between calls; a missing URL, answer or feature list ends in an empty
 * vector.
 */
#include "busca/lugares.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "busca/json_caminho.hpp"
#include "busca/numeros.hpp"
#include "busca/obter_json.hpp"

namespace qel::busca {

using namespace base::texto;

using Json = nlohmann::ordered_json;

// The first list is compared with whole query words, the second searched as substrings, so stems
// such as "educa" belong in the second. Entries must be folded and lower-case, because the texts
// they meet are.
const TipoDeLugar TIPO_ENSINO{{"colegio", "escola", "faculdade", "universidade", "instituto", "creche"},
                              {"colegio", "escola", "ensino", "educa", "cursinho", "faculdade", "universidade", "school",
                               "college", "instituto", "creche", "infantil", "vestibular", "aluno"}};
const TipoDeLugar TIPO_SAUDE{{"hospital", "clinica"}, {"hospital", "clinica", "saude", "medic", "health", "atendimento"}};
const TipoDeLugar TIPO_COMIDA{
    {"restaurante", "pizzaria", "padaria", "lanchonete"},
    {"restaurante", "pizzaria", "pizza", "padaria", "lanchonete", "cardapio", "delivery", "food", "gastronomia", "burger"}};
const TipoDeLugar TIPO_COMERCIO{{"loja", "lojas", "supermercado", "mercado", "farmacia"},
                                {"loja", "compre", "ofertas", "produtos", "mercado", "farmacia", "drogaria", "shop", "store"}};

namespace {

// Applied after filtering and after Brazilian and foreign hits are separated. The geocoder is
// asked for 8, so three hits can be rejected and the list still be full.
constexpr std::size_t kMaxLugares = 5;
constexpr const char* kLimiteGeocodificador = "8";
constexpr std::string_view kSeparadorEndereco = " \u00B7 ";

// These words are left out of the keys, so a hit need not carry them in its name. The array size
// is written out: adding a word means raising 21, and a number too high would leave empty entries
// at the end.
constexpr std::array<std::string_view, 21> kPalavrasDeTipo = {
    "loja",     "lojas",     "grupo",     "hotel",      "banco",       "escola",       "igreja",
    "colegio",  "clinica",   "padaria",   "mercado",    "hospital",    "pizzaria",     "academia",
    "farmacia", "faculdade", "instituto", "prefeitura", "restaurante", "universidade", "supermercado",
};

struct Par {
    std::string_view osm;
    std::string_view valor;
};

// The right-hand words must also stand in the lists of a TipoDeLugar, since busca_lugar_combina
// looks them up there. "pharmacy" gives "loja", which TIPO_COMERCIO contains, so a pharmacy passes
// for a shop query.
constexpr Par kTiposOsm[] = {
    {"school", "escola"},       {"college", "escola"},        {"university", "escola"},
    {"kindergarten", "escola"}, {"clinic", "hospital"},       {"doctors", "hospital"},
    {"hospital", "hospital"},   {"cafe", "restaurante"},      {"pizza", "restaurante"},
    {"bakery", "restaurante"},  {"fast_food", "restaurante"}, {"restaurant", "restaurante"},
    {"mall", "loja"},           {"pharmacy", "loja"},         {"supermarket", "loja"},
    {"convenience", "loja"},    {"department_store", "loja"},
};

// Labels for display, unlike kTiposOsm, which decides whether a hit fits. Several values may share
// a label: "city", "town" and "village" all give "Cidade".
constexpr Par kCategorias[] = {
    {"bar", "Bar"},
    {"pub", "Bar"},
    {"cafe", "Café"},
    {"fast_food", "Lanchonete"},
    {"restaurant", "Restaurante"},
    {"bakery", "Padaria"},
    {"supermarket", "Supermercado"},
    {"mall", "Shopping"},
    {"pharmacy", "Farmácia"},
    {"hospital", "Hospital"},
    {"clinic", "Clínica"},
    {"dentist", "Dentista"},
    {"school", "Escola"},
    {"kindergarten", "Creche"},
    {"college", "Faculdade"},
    {"university", "Universidade"},
    {"bank", "Banco"},
    {"fuel", "Posto"},
    {"police", "Delegacia"},
    {"townhall", "Prefeitura"},
    {"place_of_worship", "Igreja/templo"},
    {"hotel", "Hotel"},
    {"museum", "Museu"},
    {"theatre", "Teatro"},
    {"cinema", "Cinema"},
    {"stadium", "Estádio"},
    {"park", "Parque"},
    {"city", "Cidade"},
    {"town", "Cidade"},
    {"village", "Cidade"},
};

// Compares whole elements: "loja" does not match "lojas". Clues go through busca_contem_pista
// instead, which accepts part of a word.
template <typename Lista>
bool tem(const Lista& lista, std::string_view palavra) {
    return std::find(std::begin(lista), std::end(lista), palavra) != std::end(lista);
}

// The size and type are checked first because indexing a const array past its end is undefined and
// get<double> throws on a non-number. A coordinate that cannot be read becomes 0, and the hit is
// not dropped for it.
double coordenada(const Json* coordenadas, std::size_t i) {
    if (!coordenadas || !coordenadas->is_array() || coordenadas->size() <= i) return 0;
    const Json& v = (*coordenadas)[i];
    return v.is_number() ? v.get<double>() : 0;
}

}  // namespace

// Holds addresses of the global types, so a pointer handed out by busca_tipo_da_consulta stays
// valid after the call.
const std::array<const TipoDeLugar*, 4>& busca_tipos_de_lugar() {
    static const std::array<const TipoDeLugar*, 4> tipos = {&TIPO_ENSINO, &TIPO_SAUDE, &TIPO_COMIDA, &TIPO_COMERCIO};
    return tipos;
}

// A list made up of pairs that begin with a string is read by the library as an object.
// ordered_json keeps the keys as written here, where plain json would sort them.
Json lugar_para_json(const LugarEncontrado& l) {
    return Json{{"nome", l.nome},         {"categoria", l.categoria},
                {"endereco", l.endereco}, {"mapa", l.mapa},
                {"cidade", l.cidade},     {"lat", l.lat},
                {"lon", l.lon},           {"osm", l.osm}};
}

bool busca_eh_palavra_de_tipo(std::string_view palavra_dobrada) { return tem(kPalavrasDeTipo, palavra_dobrada); }

std::optional<std::string_view> busca_tipo_pelo_osm(std::string_view osm) {
    for (const Par& p : kTiposOsm) {
        if (p.osm == osm) return p.valor;
    }
    return std::nullopt;
}

// The fallback also covers a hit without an osm_value, which arrives here as an empty text, so the
// category is never empty.
std::string_view busca_rotulo_categoria(std::string_view osm) {
    for (const Par& p : kCategorias) {
        if (p.osm == osm) return p.valor;
    }
    return "Lugar";
}

// A clue may sit inside a longer word: "educa" is found in "educacao".
bool busca_contem_pista(std::string_view texto_dobrado, const TipoDeLugar& tipo) {
    for (std::string_view pista : tipo.pistas) {
        if (texto_dobrado.find(pista) != std::string_view::npos) return true;
    }
    return false;
}

// Words form the outer loop, so the order of the query decides and not the order of the types:
// {"farmacia", "hospital"} gives TIPO_COMERCIO, although TIPO_SAUDE is listed earlier.
const TipoDeLugar* busca_tipo_da_consulta(const std::vector<std::string>& palavras) {
    for (const std::string& p : palavras) {
        for (const TipoDeLugar* t : busca_tipos_de_lugar()) {
            if (tem(t->termos, p)) return t;
        }
    }
    return nullptr;
}

// With no keys the test is 0 >= 0 and passes, so a query of type words alone is judged by kind
// only. Four keys need three hits; two need both.
bool busca_chaves_bastam(const std::vector<std::string_view>& chaves, const std::vector<std::string_view>& pecas) {
    std::size_t achadas = 0;
    for (std::string_view k : chaves) achadas += tem(pecas, k);
    const std::size_t exigidas = chaves.size() >= 3 ? chaves.size() - 1 : chaves.size();
    return achadas >= exigidas;
}

// Runs in three steps: the city rule for places abroad, the key words, then the kind of place. The
// split pieces and the keys are views, so the strings they come from are kept as named locals
// until the end.
bool busca_lugar_combina(std::string_view consulta, std::string_view nome, std::string_view cidade, std::string_view osm,
                         bool no_brasil) {
    const auto palavras = busca_sem_palavras_vazias(busca_palavras(consulta));
    const std::string nome_dobrado = busca_sem_acentos(nome);
    const std::string cidade_dobrada = busca_sem_acentos(cidade);
    const std::string junto = nome_dobrado + " " + cidade_dobrada;
    const auto pecas = busca_dividir_por_nao_alfanumericos(junto);
    const auto pecas_nome = busca_dividir_por_nao_alfanumericos(nome_dobrado);
    const auto pecas_cidade = busca_dividir_por_nao_alfanumericos(cidade_dobrada);

    std::vector<std::string_view> chaves;
    for (const std::string& p : palavras) {
        if (!busca_eh_palavra_de_tipo(p)) chaves.push_back(p);
    }

    // A place abroad counts only when the query names its city (and not just a word of its own name).
    if (!no_brasil) {
        // For "restaurante paris" the key is "paris". A foreign "Le Bistro" in Paris passes, while
        // "Paris Café" in Paris fails because its own name holds the word. Without keys any_of is
        // false, so a query of type words alone finds nothing abroad.
        const bool pela_cidade = std::any_of(chaves.begin(), chaves.end(),
                                             [&](std::string_view k) { return tem(pecas_cidade, k) && !tem(pecas_nome, k); });
        if (!pela_cidade) return false;
    }

    if (!busca_chaves_bastam(chaves, pecas)) return false;

    // Takes the full word list, not the keys, from which the type words were removed. A query that
    // names no kind is settled by its keys.
    const TipoDeLugar* tipo = busca_tipo_da_consulta(palavras);
    if (!tipo) return true;
    if (busca_contem_pista(nome_dobrado, *tipo)) return true;
    // The name gave no clue, so the OpenStreetMap value decides. A "Droga Sol" tagged "pharmacy"
    // still answers "farmacia" by way of "loja"; a value absent from kTiposOsm rejects the hit.
    const auto palavra_osm = busca_tipo_pelo_osm(osm);
    if (!palavra_osm) return false;
    return tem(tipo->termos, *palavra_osm) || tem(tipo->pistas, *palavra_osm);
}

std::string busca_link_mapa(const base::Enderecos& enderecos, double lat, double lon) {
    // Adding 0.0 writes a negative zero as 0.
    const std::string a = busca_numero_curto(lat + 0.0);
    const std::string o = busca_numero_curto(lon + 0.0);
    // The point is written twice: once for the marker, once for the centre of the map after the
    // zoom level.
    return enderecos.endereco(base::Endereco::openstreetmap) + "/?mlat=" + a + "&mlon=" + o + "#map=17/" + a + "/" + o;
}

std::vector<LugarEncontrado> busca_lugares_da_resposta(const base::Enderecos& enderecos, std::string_view assunto,
                                                       const Json& resposta) {
    const Json* features = json_membro(&resposta, "features");
    if (!features || !features->is_array()) return {};
    // Shared by Brazilian and foreign hits. Keys are added only after a hit has matched, so a
    // rejected one does not hide a later one of the same name and city.
    std::set<std::string> vistos;
    std::vector<LugarEncontrado> no_brasil;
    std::vector<LugarEncontrado> fora;
    for (const Json& feature : *features) {
        const Json* p = json_membro(&feature, "properties");
        const std::string nome = json_texto_ou_vazio(p, "name");
        if (nome.empty()) continue;
        std::string cidade = json_texto(p, "city").value_or(json_texto_ou_vazio(p, "county"));
        const bool brasil = json_texto_ou_vazio(p, "countrycode") == "BR";
        const std::string osm = json_texto_ou_vazio(p, "osm_value");
        if (!busca_lugar_combina(assunto, nome, cidade, osm, brasil)) continue;
        // Differences of accent alone do not make a second place. The first of the equals is kept,
        // in the geocoder's order.
        if (!vistos.insert(busca_sem_acentos(nome) + "|" + busca_sem_acentos(cidade)).second) continue;

        std::vector<std::string> rua;
        // Street and number are joined by a comma first, so that they form one part of the address
        // line.
        for (const char* chave : {"street", "housenumber"}) {
            if (auto t = json_texto(p, chave)) rua.push_back(std::move(*t));
        }
        std::vector<std::string> partes;
        if (std::string r = juntar(rua, ", "); !r.empty()) partes.push_back(std::move(r));
        if (auto d = json_texto(p, "district")) partes.push_back(std::move(*d));
        // Copied, not moved: the city is needed again for lugar.cidade below.
        if (!cidade.empty()) partes.push_back(cidade);
        for (const char* chave : {"state", "country"}) {
            if (auto t = json_texto(p, chave)) partes.push_back(std::move(*t));
        }

        LugarEncontrado lugar;
        const Json* coordenadas = json_caminho(&feature, {"geometry", "coordinates"});
        // GeoJSON puts longitude before latitude. Both must be set before the map link is built
        // from them.
        lugar.lon = coordenada(coordenadas, 0);
        lugar.lat = coordenada(coordenadas, 1);
        lugar.nome = nome;
        lugar.categoria = std::string(busca_rotulo_categoria(osm));
        lugar.endereco = juntar(partes, kSeparadorEndereco);
        lugar.mapa = busca_link_mapa(enderecos, lugar.lat, lugar.lon);
        lugar.cidade = std::move(cidade);
        lugar.osm = osm;
        (brasil ? no_brasil : fora).push_back(std::move(lugar));
    }
    // Foreign places are never mixed in: one Brazilian match is enough to discard them.
    std::vector<LugarEncontrado>& escolhidos = no_brasil.empty() ? fora : no_brasil;
    if (escolhidos.size() > kMaxLugares) escolhidos.resize(kMaxLugares);
    // The name is a reference, so without std::move the vector would be copied.
    return std::move(escolhidos);
}

// The subject serves twice, as the text sent to the geocoder and as the query its hits are checked
// against.
std::vector<LugarEncontrado> fonte_lugares(const base::Enderecos& enderecos, std::string_view assunto) {
    const auto url = busca_url_com_parametros(enderecos.endereco(base::Endereco::photon) + "/api/",
                                              {{"q", std::string(assunto)}, {"limit", kLimiteGeocodificador}});
    if (!url) return {};
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return {};
    return busca_lugares_da_resposta(enderecos, assunto, *resposta);
}

}  // namespace qel::busca
