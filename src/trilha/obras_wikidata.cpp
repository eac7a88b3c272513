// The works arm: the works that name the subject as author, director, cast member or performer, with a
// publication date and an article in the Portuguese Wikipedia, from the Wikidata query service.
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "base/enderecos.hpp"
#include "trilha/afirmacoes.hpp"
#include "trilha/data.hpp"
#include "trilha/ler_json.hpp"
#include "trilha/obras.hpp"
#include "trilha/obter_json.hpp"
#include "trilha/partes.hpp"
#include "trilha/passo.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

struct Papel {
    std::string_view propriedade;
    std::string_view palavra;  // what the query returns in ?papel, and the first word of the step's title
    std::string_view rotulo;
};

constexpr std::string_view kPropriedadeInterprete = "P175";
constexpr std::array<Papel, 4> kPapeis = {{
    {"P50", "Publica", "Livro"},
    {"P57", "Dirige", "Direção"},
    {"P161", "Atua em", "Atuação"},
    {kPropriedadeInterprete, "Lança", "Obra"},
}};
constexpr std::string_view kRotuloOutraObra = "Obra";

std::string_view rotulo_do_papel(std::string_view palavra) {
    for (const Papel& p : kPapeis) {
        if (p.palavra == palavra) return p.rotulo;
    }
    return kRotuloOutraObra;
}

}  // namespace

std::string trilha_consulta_obras(const base::Enderecos& enderecos, std::string_view id, bool tem_musicbrainz) {
    std::string linhas;
    for (const Papel& p : kPapeis) {
        // A musician's releases come from the music database, which knows them better than the performer claims.
        if (tem_musicbrainz && p.propriedade == kPropriedadeInterprete) continue;
        if (!linhas.empty()) linhas += ' ';
        linhas += "(wdt:" + std::string(p.propriedade) + " \"" + std::string(p.palavra) + "\")";
    }
    return "SELECT ?o ?oLabel ?d ?papel WHERE { VALUES (?p ?papel) { " + linhas + " } ?o ?p wd:" + std::string(id) +
           "; wdt:P577 ?d. ?art schema:about ?o; schema:isPartOf <" + enderecos.endereco(base::Endereco::wikipedia_pt) +
           "/>. SERVICE wikibase:label { bd:serviceParam wikibase:language \"pt,en\". } } ORDER BY ?d LIMIT 80";
}

std::vector<Passo> trilha_obras_wikidata(const base::Enderecos& enderecos, std::string_view id, bool tem_musicbrainz) {
    // The id is pasted into the query text: only a well-formed item id may change what the query asks.
    if (!trilha_id_de_item_valido(id)) return {};
    std::vector<Passo> passos;
    std::set<std::string> vistas;
    for (const Json& linha : trilha_sparql(enderecos, trilha_consulta_obras(enderecos, id, tem_musicbrainz), kTempoObrasMs)) {
        const std::string endereco = trilha_valor_da_linha(linha, "o");
        const std::size_t barra = endereco.rfind('/');
        const std::string obra = barra == std::string::npos ? endereco : endereco.substr(barra + 1);
        // Rows come oldest date first: a work's first row decides, even when its date cannot be read.
        if (!vistas.insert(obra).second) continue;
        const std::optional<DataTrilha> data = trilha_data_com_precisao(trilha_valor_da_linha(linha, "d"), kPrecisaoAno);
        if (!data) continue;
        const std::string papel = trilha_valor_da_linha(linha, "papel");
        const std::string rotulo = trilha_valor_da_linha(linha, "oLabel");
        Passo p = trilha_atribuir(std::string(id) + ":obra:" + obra, *data, rotulo_do_papel(papel), papel + " " + rotulo, "",
                                  trilha_fonte_wikidata(enderecos, obra));
        p.termo = rotulo;
        passos.push_back(std::move(p));
    }
    return passos;
}

}  // namespace qel::trilha
