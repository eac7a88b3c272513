/*
 * Walks one entity's claims through two fixed tables and turns the datable ones into trail steps.
 * Birth and death take their date from the claim's own value; the rows of kFatos share one loop,
 * where the date comes from qualifiers and the value must have a label. Awards leave that loop
 * without a step and are collected by year, because their layout depends on how many there are in
 * total. PassosDePremios then writes them singly or in groups and keeps their keys distinct.
 * Claims that trilha_afirmacao_obsoleta reports are skipped on both paths.
 */
#include "trilha/fatos.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_set>

#include "base/texto.hpp"
#include "trilha/afirmacoes.hpp"
#include "trilha/passo.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

// Selects the wording in titulo_do_fato. `premio` also steers the main loop: its claims go to the
// award table instead of becoming steps at once.
enum class Titulo { rotulo_e_nome, cargo, partido, casamento, premio, marco };

struct LinhaFato {
    std::string_view propriedade;
    std::string_view rotulo;
    Titulo titulo;
};

// Row order is output order for the steps made in the main loop. The P166 row is the exception:
// wherever it stands, its steps come after those of the other rows.
constexpr std::array<LinhaFato, 9> kFatos = {{
    {"P54", "Jogou em", Titulo::rotulo_e_nome},
    {"P39", "Cargo", Titulo::cargo},
    {"P102", "Partido", Titulo::partido},
    {"P108", "Trabalhou em", Titulo::rotulo_e_nome},
    {"P69", "Estudou em", Titulo::rotulo_e_nome},
    {"P463", "Membro de", Titulo::rotulo_e_nome},
    {"P26", "Casou com", Titulo::casamento},
    {"P166", "Prêmio", Titulo::premio},
    {"P793", "Marco", Titulo::marco},
}};

struct LinhaVida {
    std::string_view data;
    std::string_view lugar;
    std::string_view rotulo;
};
constexpr std::array<LinhaVida, 2> kVida = {{{"P569", "P19", "Nasce"}, {"P570", "P20", "Morre"}}};

// The organisation of an office: the first of these qualifiers with an id decides alone.
constexpr std::array<std::string_view, 3> kQualificadoresOrganizacao = {"P642", "P2389", "P1001"};

// More awards than this are grouped by decade instead of by year.
constexpr std::size_t kMaxPremiosPorAno = 6;
// A year holding at least this many awards (when they are grouped by year) becomes one group step.
constexpr std::size_t kMinPremiosNoGrupoDoAno = 3;
// A group step sorts after every single step of its first year.
constexpr double kFracaoDoGrupo = 0.999;

// Gives null both for a missing property and for a value of the wrong shape, so callers test one
// thing. The pointer looks into `afirmacoes` and is valid as long as that object is alive and
// unchanged.
const Json* afirmacoes_de(const Json& afirmacoes, std::string_view propriedade) {
    if (!afirmacoes.is_object()) return nullptr;
    const auto it = afirmacoes.find(propriedade);
    if (it == afirmacoes.end() || !it->is_array()) return nullptr;
    return &*it;
}

const RotuloItem* rotulo_de(const MapaRotulos& rotulos, const std::string& id) {
    const auto it = rotulos.find(id);
    if (it == rotulos.end() || it->second.rotulo.empty()) return nullptr;
    return &it->second;
}

// The first kept claim that yields a date supplies the step's date; the remaining ones serve to
// detect disagreement. Without any readable date there is no step, even if the place is known.
std::optional<Passo> passo_de_vida(const base::Enderecos& enderecos, std::string_view id, const Json& afirmacoes,
                                   const LinhaVida& linha, const MapaRotulos& rotulos) {
    const Json* datas = afirmacoes_de(afirmacoes, linha.data);
    if (datas == nullptr) return std::nullopt;
    // The kept claims are copied into an array of their own because trilha_textos_de_data takes a
    // whole list, and obsolete claims must not count as a disagreement.
    Json mantidas = Json::array();
    for (const Json& a : *datas) {
        if (!trilha_afirmacao_obsoleta(a)) mantidas.push_back(a);
    }
    std::optional<DataTrilha> data;
    for (const Json& a : mantidas) {
        if ((data = trilha_data_da_afirmacao(a))) break;
    }
    if (!data) return std::nullopt;
    std::set<std::string> textos;  // ascending byte order
    trilha_textos_de_data(mantidas, textos);
    // The set has already merged equal texts, so two entries mean two different dates: "1950" and
    // "1951" give "As fontes divergem: 1950 ou 1951." This replaces any doubt the date brought
    // with it.
    if (textos.size() >= 2) {
        data->duvida = "As fontes divergem: " + base::texto::juntar({textos.begin(), textos.end()}, " ou ") + ".";
    }
    // The place's rank is not checked: only its first id is looked up.
    std::string titulo(linha.rotulo);
    // The place is optional: with a label the title reads "Nasce em Lisboa", and without claims,
    // id or label it stays "Nasce".
    if (const Json* lugares = afirmacoes_de(afirmacoes, linha.lugar)) {
        const std::vector<std::string> ids = trilha_ids_das_afirmacoes(*lugares);
        if (!ids.empty()) {
            if (const RotuloItem* r = rotulo_de(rotulos, ids.front())) titulo += " em " + r->rotulo;
        }
    }
    return trilha_atribuir(std::string(id) + ":" + std::string(linha.data), *data, linha.rotulo, titulo, "",
                           trilha_fonte_wikidata(enderecos, id));
}

// The start (P580) is preferred to the point in time (P585), and a claim with neither is undated
// even if it has an end. The end (P582) extends the displayed text when its year differs: a start
// of "2001" and an end of "2004" show "2001 – 2004". `ano` and `ordem` stay those of the start, so
// the step sorts by when the fact began.
std::optional<DataTrilha> data_do_fato(const Json& a) {
    std::optional<DataTrilha> inicio = trilha_data_do_qualificador(a, "P580");
    if (!inicio) inicio = trilha_data_do_qualificador(a, "P585");
    if (!inicio) return std::nullopt;
    if (const std::optional<DataTrilha> fim = trilha_data_do_qualificador(a, "P582"); fim && fim->ano != inicio->ano) {
        inicio->quando += " – " + fim->quando;
    }
    // The general note fills in only where the date has no doubt of its own, so a more specific
    // one is kept.
    if (trilha_tem_qualificador(a, "P1480") && !inicio->duvida) inicio->duvida = std::string(kNotaFonteIncerta);
    return inicio;
}

std::optional<std::string> organizacao(const Json& a, const MapaRotulos& rotulos) {
    for (std::string_view q : kQualificadoresOrganizacao) {
        if (const std::optional<std::string> id = trilha_id_do_qualificador(a, q)) {
            const RotuloItem* r = rotulo_de(rotulos, *id);
            // An id without a label ends the search with no organisation; a later qualifier is not
            // tried in its place.
            return r != nullptr ? std::optional<std::string>(r->rotulo) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::string titulo_do_fato(const LinhaFato& linha, const std::string& nome, const std::optional<std::string>& org) {
    switch (linha.titulo) {
        case Titulo::rotulo_e_nome:
            return std::string(linha.rotulo) + " " + nome;
        case Titulo::cargo: {
            std::string t = trilha_maiuscula_inicial(nome);
            if (org) t += " · " + *org;
            return t;
        }
        case Titulo::partido:
            return "Filia-se ao " + nome;
        case Titulo::casamento:
            return "Casa com " + nome;
        case Titulo::marco:
            return trilha_maiuscula_inicial(nome);
        // Listed so that the switch covers the whole enum. The main loop sets awards aside before
        // it asks for a title, so this case is not reached from there.
        case Titulo::premio:
            break;
    }
    return nome;
}

// Awards by the `ano` of their date, years ascending, each year's records in the order found.
using TabelaPremios = std::map<std::int64_t, std::vector<PremioTrilha>>;

// Stable, so awards with an equal `ordem` keep the order in which they were collected. grupo and
// the decade range read the first and last elements and depend on this having run.
void ordenar(std::vector<PremioTrilha>& premios) {
    std::stable_sort(premios.begin(), premios.end(),
                     [](const PremioTrilha& a, const PremioTrilha& b) { return a.data.ordem < b.data.ordem; });
}

// One instance must serve all the awards of a trail, since m_usadas has to see group keys and
// single keys together. It keeps a reference to the output and a view of the id, so both must
// outlive it.
class PassosDePremios {
public:
    PassosDePremios(const base::Enderecos& enderecos, std::string_view id, std::vector<Passo>& saida)
        : m_enderecos(enderecos), m_id(id), m_saida(saida) {}

    // `premios` must not be empty and must be sorted: its first record gives the year of the step.
    // With a first year of 1990 the `ordem` is 1990.999. `com_datas` adds each award's date to its
    // item, which is needed when the group spans several years.
    void grupo(std::string chave, std::string quando, const std::vector<PremioTrilha>& premios, bool com_datas) {
        DataTrilha d;
        d.quando = std::move(quando);
        d.ano = premios.front().data.ano;
        d.ordem = static_cast<double>(d.ano) + kFracaoDoGrupo;
        Passo p = trilha_atribuir(unica(std::move(chave), d.ano), d, "Prêmios",
                                  "Recebe " + std::to_string(premios.size()) + " prêmios e condecorações", "",
                                  trilha_fonte_wikidata(m_enderecos, m_id));
        for (const PremioTrilha& r : premios) p.itens.push_back(com_datas ? r.nome + " (" + r.data.quando + ")" : r.nome);
        m_saida.push_back(std::move(p));
    }

    void unico(const PremioTrilha& r) {
        std::string chave = std::string(m_id) + ":P166:" + base::texto::busca_sem_acentos(r.nome);
        m_saida.push_back(trilha_atribuir(unica(std::move(chave), r.data.ano), r.data, "Prêmio", "Recebe " + r.nome, "",
                                          trilha_fonte_wikidata(m_enderecos, m_id)));
    }

    std::string prefixo() const { return std::string(m_id) + ":P166:"; }

private:
    const base::Enderecos& m_enderecos;
    // A step key must be unique in a trail (the page keys its time line on it, the merge drops a step whose key is
    // taken), but the same award received in two years folds to the same key. The first keeps the plain key, which
    // votes and corrections already stored may name; a later one gets ":" and its year, and, should that be taken
    // too (the same award twice in one year), ":" and a counter.
    std::string unica(std::string chave, std::int64_t ano) {
        // The same award in 1990, 1990, 1990 and 1995 turns a key "k" into "k", "k:1990",
        // "k:1990:2" and "k:1995".
        if (m_usadas.insert(chave).second) return chave;
        const std::string com_ano = chave + ":" + std::to_string(ano);
        std::string candidata = com_ano;
        // The test itself inserts the candidate, so the key that ends the loop is already reserved
        // when it is returned.
        for (int n = 2; !m_usadas.insert(candidata).second; ++n) candidata = com_ano + ":" + std::to_string(n);
        return candidata;
    }

    std::string_view m_id;
    std::vector<Passo>& m_saida;
    std::unordered_set<std::string> m_usadas;
};

// Takes the table by mutable reference because it sorts the lists in place and, for decades, moves
// their records out. The table should not be read afterwards.
void passos_de_premios(const base::Enderecos& enderecos, std::string_view id, TabelaPremios& tabela, std::vector<Passo>& saida) {
    std::size_t total = 0;
    for (const auto& [ano, lista] : tabela) total += lista.size();
    PassosDePremios passos(enderecos, id, saida);
    // The total over all the years decides, not the size of one year: six awards are still laid
    // out by year, seven by decade.
    if (total > kMaxPremiosPorAno) {
        std::map<__int128, std::vector<PremioTrilha>> decadas;
        for (auto& [ano, lista] : tabela) {
            auto& destino = decadas[trilha_decada(ano)];
            // Years come in ascending order, so each decade's list is filled in that order too.
            // The records left behind in `tabela` are moved-from, which is why this branch returns
            // before the loop by year.
            destino.insert(destino.end(), std::make_move_iterator(lista.begin()), std::make_move_iterator(lista.end()));
        }
        for (auto& [decada, lista] : decadas) {
            ordenar(lista);
            // A list exists only because a record was put in it, so it holds at least one and
            // front() is valid. A lone award keeps its own date and name instead of becoming a
            // group of one.
            if (lista.size() < 2) {
                passos.unico(lista.front());
                continue;
            }
            const std::int64_t primeiro = lista.front().data.ano;
            // After sorting, the ends of the list give the range: awards from 1991 to 1998 show
            // "1991 – 1998", and a decade whose awards all fall in 1994 shows just "1994".
            const std::int64_t ultimo = lista.back().data.ano;
            std::string quando = std::to_string(primeiro);
            if (ultimo != primeiro) quando += " – " + std::to_string(ultimo);
            // The "d" keeps a decade's key apart from a year's. The decade is a 128-bit key, for
            // which std::to_string has no overload, hence trilha_inteiro_texto.
            passos.grupo(passos.prefixo() + "d" + trilha_inteiro_texto(decada), std::move(quando), lista, true);
        }
        return;
    }
    for (auto& [ano, lista] : tabela) {
        ordenar(lista);
        // Two awards in a year stay two steps and three become one group. Its items go without
        // dates, since the step already shows the year.
        if (lista.size() >= kMinPremiosNoGrupoDoAno) {
            passos.grupo(passos.prefixo() + std::to_string(ano), std::to_string(ano), lista, false);
        } else {
            for (const PremioTrilha& r : lista) passos.unico(r);
        }
    }
}

}  // namespace

std::vector<Passo> trilha_fatos_wikidata(const base::Enderecos& enderecos, std::string_view id, const Json& afirmacoes,
                                         const MapaRotulos& rotulos) {
    std::vector<Passo> saida;
    for (const LinhaVida& linha : kVida) {
        if (auto p = passo_de_vida(enderecos, id, afirmacoes, linha, rotulos)) saida.push_back(std::move(*p));
    }
    TabelaPremios premios;
    for (const LinhaFato& linha : kFatos) {
        const Json* lista = afirmacoes_de(afirmacoes, linha.propriedade);
        if (lista == nullptr) continue;
        for (const Json& a : *lista) {
            if (trilha_afirmacao_obsoleta(a)) continue;
            const std::optional<std::string> valor = trilha_id_da_afirmacao(a);
            if (!valor) continue;
            std::optional<DataTrilha> data = data_do_fato(a);
            if (!data) continue;
            const RotuloItem* r = rotulo_de(rotulos, *valor);
            // A value without a label is dropped, because the title would have nothing to name.
            // This also applies to awards, so they are counted after the filter.
            if (r == nullptr) continue;
            if (linha.titulo == Titulo::premio) {
                premios[data->ano].push_back(PremioTrilha{r->rotulo, std::move(*data)});
                continue;
            }
            const std::string titulo = titulo_do_fato(linha, r->rotulo, organizacao(a, rotulos));
            Passo p = trilha_atribuir(std::string(id) + ":" + std::string(linha.propriedade) + ":" + *valor, *data, linha.rotulo,
                                      titulo, r->descricao, trilha_fonte_wikidata(enderecos, id));
            // For an office the term is the full title, organisation included; elsewhere it is the
            // bare label, without lead-ins such as "Jogou em".
            p.termo = linha.titulo == Titulo::cargo ? titulo : r->rotulo;
            saida.push_back(std::move(p));
        }
    }
    // Must follow the loop: the choice between years and decades needs the complete count.
    passos_de_premios(enderecos, id, premios, saida);
    return saida;
}

}  // namespace qel::trilha
