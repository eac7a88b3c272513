/*
 * Asks Wikidata three independent questions about one item and gathers the answers in one result.
 * Two of them send a SPARQL query and turn its rows into steps through the shared row readers; the
 * third climbs the item's classes through the entity interface, one request per level. The three
 * run in parallel, each filling its own field, and a failed request leaves an empty list or false.
 * Ids are checked before they are pasted into a query or an address.
 */
#include "trilha/partes.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "trilha/afirmacoes.hpp"
#include "trilha/data.hpp"
#include "trilha/ler_json.hpp"
#include "trilha/obter_json.hpp"
#include "trilha/paralelo.hpp"
#include "trilha/passo.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kProcessoBiologico = "Q2996394";
// Counts only as a direct P31 of the subject, while the class above counts at each level and
// through P279 too.
constexpr std::string_view kProcesso = "Q3249551";
// One request per level, so the climb takes at most 4 requests of 5000 ms, 20 seconds in all.
constexpr int kNiveisDoProcesso = 4;
constexpr std::size_t kMaxIdsPorNivel = 40;
// Part of the address Wikidata gives to a blank node, its way of saying that a value exists but is
// unknown.
constexpr std::string_view kNoEmBranco = "/.well-known/genid/";

// Collects the rows of one object: the query returns one per combination of date and discoverer,
// so 2 dates and 2 discoverers make 4 rows.
struct ObjetoDescoberto {
    std::string rotulo_objeto;
    std::vector<DataTrilha> datas;
    std::vector<std::string> descobridores;
    bool descobridor_desconhecido = false;
};

bool contem(const std::vector<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::string trilha_valor_da_linha(const Json& linha, std::string_view variavel) {
    // A SPARQL JSON row maps each variable to an object that holds its "value"; an unbound
    // OPTIONAL variable is simply absent.
    const Json* ligacao = trilha_membro(linha, variavel);
    const Json* valor = ligacao ? trilha_membro(*ligacao, "value") : nullptr;
    return valor && valor->is_string() ? valor->get<std::string>() : std::string();
}

std::int64_t trilha_precisao_da_linha(const Json& linha) {
    const std::string texto = trilha_valor_da_linha(linha, "prec");
    std::string_view s = texto;
    // from_chars takes a "-" but not a "+"; the text may carry either.
    if (s.starts_with('+')) s.remove_prefix(1);
    std::int64_t v = 0;
    const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number: "+11" gives 11, "11x" falls back to the year. "+-5" needs
    // its own test, because with the plus removed "-5" would parse.
    if (s.empty() || erro != std::errc{} || fim != s.data() + s.size() || texto.starts_with("+-")) return kPrecisaoAno;
    return v;
}

std::string trilha_id_do_endereco(std::string_view endereco) {
    const std::size_t barra = endereco.rfind('/');
    const std::string_view id = barra == std::string_view::npos ? endereco : endereco.substr(barra + 1);
    return trilha_id_de_item_valido(id) ? std::string(id) : std::string();
}

// Climbs breadth first from the subject. With four levels, a class up to four P279 steps away is
// found, since each level reads the claims of its items and so sees one step further.
bool trilha_e_processo(const base::Enderecos& enderecos, std::string_view id) {
    if (id.empty() || !trilha_id_de_item_valido(id)) return false;
    std::vector<std::string> fronteira = {std::string(id)};
    std::set<std::string> visitados;
    for (int nivel = 0; nivel < kNiveisDoProcesso; ++nivel) {
        std::vector<std::string> lote;
        for (const std::string& f : fronteira) {
            if (lote.size() == kMaxIdsPorNivel) break;
            // Ids already asked are skipped, so a cycle in the class graph cannot repeat requests.
            // Ids past the level's limit are dropped, not carried to the next level.
            if (visitados.insert(f).second) lote.push_back(f);
        }
        if (lote.empty()) return false;
        const std::string url = trilha_endereco_com_consulta(
            enderecos.endereco(base::Endereco::wikidata) + "/w/api.php",
            {{"action", "wbgetentities"}, {"ids", base::texto::juntar(lote, "|")}, {"props", "claims"}, {"format", "json"}});
        const std::optional<Json> resposta = trilha_obter_json(enderecos, url, kTempoEntidadesMs);
        if (!resposta) return false;
        const Json* entidades = trilha_membro(*resposta, "entities");
        std::vector<std::string> proxima;
        // Goes by the ids asked, not by the entities returned; one missing from the answer just
        // adds no claims.
        for (const std::string& l : lote) {
            const Json* entidade = entidades ? trilha_membro(*entidades, l) : nullptr;
            const Json* afirmacoes = entidade ? trilha_membro(*entidade, "claims") : nullptr;
            const Json* p31 = afirmacoes ? trilha_membro(*afirmacoes, "P31") : nullptr;
            const Json* p279 = afirmacoes ? trilha_membro(*afirmacoes, "P279") : nullptr;
            const std::vector<std::string> instancia = p31 ? trilha_ids_das_afirmacoes(*p31) : std::vector<std::string>{};
            const std::vector<std::string> subclasse = p279 ? trilha_ids_das_afirmacoes(*p279) : std::vector<std::string>{};
            if (contem(instancia, kProcessoBiologico) || contem(subclasse, kProcessoBiologico)) return true;
            if (nivel == 0 && contem(instancia, kProcesso)) return true;
            proxima.insert(proxima.end(), subclasse.begin(), subclasse.end());
            // P31 is followed from the subject alone. Higher up only P279 is, as the P31 of a
            // class leads to classes of classes rather than to broader ones.
            if (nivel == 0) proxima.insert(proxima.end(), instancia.begin(), instancia.end());
        }
        fronteira = std::move(proxima);
    }
    return false;
}

// Reads the full P575 statements instead of the wdt: shortcut, which gives only the best-ranked
// dates and no precision; competing dates thus reach the caller. The discoverer is OPTIONAL so
// that objects without one stay in. The limit counts rows, not objects.
std::string trilha_consulta_descobertas(std::string_view id) {
    return "SELECT ?x ?xLabel ?d ?prec ?quem ?quemLabel WHERE { ?x wdt:P31 wd:" + std::string(id) +
           ". ?x p:P575 ?st. ?st wikibase:rank ?r. FILTER(?r != wikibase:DeprecatedRank) ?st psv:P575 [ "
           "wikibase:timeValue ?d; wikibase:timePrecision ?prec ]. OPTIONAL { ?x wdt:P61 ?quem } SERVICE wikibase:label "
           "{ bd:serviceParam wikibase:language \"pt,en\". } } LIMIT 600";
}

// Parts are sought from both sides, P527 on the subject and P361 on the part, so one stated both
// ways can come back twice. The limit of 45 counts rows, and a part with several dates uses up
// several.
std::string trilha_consulta_partes(const base::Enderecos& enderecos, std::string_view id) {
    return "SELECT ?p ?pLabel ?pDesc ?d ?prec WHERE { { wd:" + std::string(id) +
           " wdt:P527 ?p } UNION { ?p wdt:P361 wd:" + std::string(id) +
           " } ?p p:P580|p:P585|p:P577 ?st. ?st psv:P580|psv:P585|psv:P577 [ wikibase:timeValue ?d; wikibase:timePrecision "
           "?prec ]. ?art schema:about ?p; schema:isPartOf <" +
           enderecos.endereco(base::Endereco::wikipedia_pt) +
           "/>. ?p wikibase:sitelinks ?n. OPTIONAL { ?p schema:description ?pDesc FILTER(LANG(?pDesc) = \"pt\") } SERVICE "
           "wikibase:label { bd:serviceParam wikibase:language \"pt,en\". } } ORDER BY DESC(?n) LIMIT 45";
}

// Works in two passes: the rows are first grouped by object, then each object with a date and a
// real label becomes one step.
std::vector<Passo> trilha_descobertas(const base::Enderecos& enderecos, std::string_view id) {
    if (id.empty() || !trilha_id_de_item_valido(id)) return {};
    // Objects by id, in order of first appearance (the order is free; this one is reproducible).
    std::vector<std::string> ordem;
    std::map<std::string, ObjetoDescoberto> objetos;
    for (const Json& linha : trilha_sparql(enderecos, trilha_consulta_descobertas(id), kTempoConsultaMs)) {
        const std::string objeto = trilha_id_do_endereco(trilha_valor_da_linha(linha, "x"));
        if (objeto.empty()) continue;
        auto [it, novo] = objetos.try_emplace(objeto);
        ObjetoDescoberto& o = it->second;
        if (novo) {
            ordem.push_back(objeto);
            o.rotulo_objeto = trilha_valor_da_linha(linha, "xLabel");
        }
        // An unreadable date does not discard the row, whose discoverer is still collected below.
        if (std::optional<DataTrilha> d =
                trilha_data_com_precisao(trilha_valor_da_linha(linha, "d"), trilha_precisao_da_linha(linha))) {
            // Dates are compared by their displayed text. Without this, a date repeated on the
            // rows of two discoverers would look like a disagreement between sources.
            const bool repetida =
                std::any_of(o.datas.begin(), o.datas.end(), [&](const DataTrilha& x) { return x.quando == d->quando; });
            if (!repetida) o.datas.push_back(std::move(*d));
        }
        const std::string quem = trilha_valor_da_linha(linha, "quem");
        const std::string quem_rotulo = trilha_valor_da_linha(linha, "quemLabel");
        // Must be tested before the label, or whatever label a blank node carries would be listed
        // as a person's name.
        if (quem.find(kNoEmBranco) != std::string::npos) {
            o.descobridor_desconhecido = true;
        } else if (!quem.empty() && !quem_rotulo.empty() && !contem(o.descobridores, quem_rotulo)) {
            o.descobridores.push_back(quem_rotulo);
        }
    }
    std::vector<Passo> passos;
    for (const std::string& objeto : ordem) {
        ObjetoDescoberto& o = objetos[objeto];
        // The label service returns the bare id when an item has no label in the languages asked,
        // so a label equal to the id means there is none.
        if (o.datas.empty() || o.rotulo_objeto.empty() || o.rotulo_objeto == objeto) continue;
        std::stable_sort(o.datas.begin(), o.datas.end(),
                         [](const DataTrilha& a, const DataTrilha& b) { return a.ordem < b.ordem; });
        // The earliest date places the step. It is a copy, so the doubt added below leaves the
        // list alone: texts "1781" and "1783" give "As fontes divergem: 1781 ou 1783."
        DataTrilha data = o.datas.front();
        if (o.datas.size() > 1) {
            std::vector<std::string> textos;
            for (const DataTrilha& d : o.datas) textos.push_back(d.quando);
            data.duvida = "As fontes divergem: " + base::texto::juntar(textos, " ou ") + ".";
        }
        std::string resumo;
        // Known names win over the unknown mark when an object has both; with neither, the summary
        // stays empty.
        if (!o.descobridores.empty()) {
            resumo = "Descoberto por " + base::texto::juntar(o.descobridores, ", ");
        } else if (o.descobridor_desconhecido) {
            resumo = "Descobridor desconhecido";
        }
        passos.push_back(trilha_atribuir(std::string(id) + ":desc:" + objeto, data, "Descoberta", o.rotulo_objeto, resumo,
                                         trilha_fonte_wikidata(enderecos, objeto)));
    }
    return passos;
}

std::vector<Passo> trilha_partes_datadas(const base::Enderecos& enderecos, std::string_view id) {
    if (id.empty() || !trilha_id_de_item_valido(id)) return {};
    std::set<std::string> vistas;
    std::vector<Passo> passos;
    for (const Json& linha : trilha_sparql(enderecos, trilha_consulta_partes(enderecos, id), kTempoConsultaMs)) {
        const std::string parte = trilha_id_do_endereco(trilha_valor_da_linha(linha, "p"));
        // The part is marked as seen before its date is read, so its first row decides even when
        // that date is unreadable.
        if (parte.empty() || !vistas.insert(parte).second) continue;
        const std::optional<DataTrilha> d =
            trilha_data_com_precisao(trilha_valor_da_linha(linha, "d"), trilha_precisao_da_linha(linha));
        if (!d) continue;
        passos.push_back(trilha_atribuir(std::string(id) + ":parte:" + parte, *d, "Acontecimento",
                                         trilha_valor_da_linha(linha, "pLabel"), trilha_valor_da_linha(linha, "pDesc"),
                                         trilha_fonte_wikidata(enderecos, parte)));
    }
    return passos;
}

ResultadoPartes trilha_wikidata_partes(const base::Enderecos& enderecos, std::string_view id) {
    ResultadoPartes r;
    if (id.empty()) return r;
    // The jobs capture the result and the id by reference, which holds because the call returns
    // only once all have ended. Each writes a different field, so no lock is needed, and one that
    // throws leaves its field at the default.
    trilha_em_paralelo({[&] { r.descobertas = trilha_descobertas(enderecos, id); },
                        [&] { r.e_processo = trilha_e_processo(enderecos, id); },
                        [&] { r.partes = trilha_partes_datadas(enderecos, id); }});
    return r;
}

}  // namespace qel::trilha
