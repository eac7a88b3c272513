/*
 * Fills in missing stages of a process trail from Wikidata and numbers the result. Pieces of the
 * step titles are looked up to give seeds, a map from item id to step key; a bounded walk from the
 * seeds then collects neighbouring entities. Linking passes insert one stage at a time, and each
 * inserted stage becomes a seed that later passes can attach to. The seeds must therefore exist
 * before the walk, the walk must end before linking, and numbering comes last because insertions
 * shift positions.
 */
#include "trilha/sequencia.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "trilha/afirmacoes.hpp"
#include "trilha/busca_midia.hpp"
#include "trilha/ler_json.hpp"
#include "trilha/obter_json.hpp"
#include "trilha/paralelo.hpp"
#include "trilha/passo.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;
namespace tx = base::texto;

constexpr int kPassesDeExpansao = 4;
// The wbgetentities request takes at most 50 ids from ordinary clients. Ids of a pass beyond this
// are dropped, not queued for the next one.
constexpr std::size_t kMaxIdsPorLote = 50;
constexpr std::size_t kMinCaracteresDaPeca = 4;
constexpr std::size_t kMaxCaracteresDoResumo = 420;

struct EloSequencia {
    std::vector<std::string> anteriores;
    std::vector<std::string> seguintes;
    std::string rotulo_pt;
    std::optional<std::string> titulo_wiki;
};

// Entities in the order they were stored (the order candidates are examined in).
struct Entidades {
    std::vector<std::string> ordem;
    std::map<std::string, EloSequencia> por_id;

    [[nodiscard]] bool tem(const std::string& id) const { return por_id.contains(id); }
    // The first record stored for an id wins. A repeated id changes neither member, so `ordem`
    // holds each key of `por_id` exactly once and lookups by its ids cannot fail.
    void guardar(const std::string& id, EloSequencia elo) {
        if (por_id.emplace(id, std::move(elo)).second) ordem.push_back(id);
    }
};

bool contem_id(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Wiki page addresses write blanks as underscores, so the replacement has to come before the
// encoding, which would otherwise meet the blanks themselves.
std::string titulo_codificado(std::string titulo) {
    std::replace(titulo.begin(), titulo.end(), ' ', '_');
    return tx::busca_codificar_titulo(titulo);
}

// Maps item ids to the key of the step whose title named them. A title is cut at " e " because it
// may name two stages: "Moagem e Torra" gives "Moagem" and "Torra", both searched for the same
// step, so several ids can lead to one key.
std::map<std::string, std::string> sementes_dos_titulos(const base::Enderecos& enderecos, const std::vector<Passo>& passos) {
    std::vector<std::pair<std::string, std::string>> buscas;  // (chave, piece)
    for (const Passo& p : passos) {
        std::string_view resto = p.titulo;
        while (true) {
            const std::size_t e = resto.find(" e ");
            const std::string_view peca = tx::aparar(resto.substr(0, e));
            if (tx::contar_caracteres(peca) >= kMinCaracteresDaPeca) buscas.emplace_back(p.chave, std::string(peca));
            // Must come before the cut below: npos + 3 wraps round to 2, which would shorten the
            // last piece and go on instead of ending.
            if (e == std::string_view::npos) break;
            resto.remove_prefix(e + 3);
        }
    }
    std::mutex trava;
    std::vector<std::pair<std::string, std::optional<std::string>>> concluidas;  // in completion order
    std::vector<std::function<void()>> tarefas;
    for (const auto& [chave, peca] : buscas) {
        tarefas.emplace_back([&, chave, peca] {
            auto r = trilha_buscar_entidade(enderecos, chave, peca);
            // The lookup above runs outside the lock so that the searches can overlap; only the
            // append to the shared list is guarded.
            std::scoped_lock l(trava);
            concluidas.push_back(std::move(r));
        });
    }
    trilha_em_paralelo(std::move(tarefas));
    std::map<std::string, std::string> sementes;
    for (auto& [chave, id] : concluidas) {
        // When two pieces find the same item, the lookup that finished first keeps it, and an id
        // stays tied to a single step.
        if (id) sementes.try_emplace(*id, chave);
    }
    return sementes;
}

// Walks breadth first from the seeds: each pass asks for the ids not yet stored, and their
// neighbours form the next frontier. With 4 passes of at most 50 ids, no more than 200 entities
// are stored. A failed request ends the walk but keeps what earlier passes found.
void expandir(const base::Enderecos& enderecos, const std::map<std::string, std::string>& sementes, Entidades& entidades) {
    std::vector<std::string> fronteira;
    for (const auto& [id, chave] : sementes) fronteira.push_back(id);
    for (int passe = 0; passe < kPassesDeExpansao; ++passe) {
        std::vector<std::string> lote;
        for (const std::string& f : fronteira) {
            if (lote.size() == kMaxIdsPorLote) break;
            // Neighbours usually name each other, so the frontier leads back to stored ids;
            // skipping them keeps the walk from asking for the same entities again.
            if (!entidades.tem(f) && !contem_id(lote, f)) lote.push_back(f);
        }
        if (lote.empty()) return;
        const std::string url = trilha_endereco_com_consulta(enderecos.endereco(base::Endereco::wikidata) + "/w/api.php",
                                                             {{"action", "wbgetentities"},
                                                              {"ids", tx::juntar(lote, "|")},
                                                              {"props", "claims|labels|sitelinks"},
                                                              {"languages", "pt"},
                                                              {"format", "json"}});
        const std::optional<Json> resposta = trilha_obter_json(enderecos, url, kTempoSequenciaMs);
        if (!resposta) return;
        const Json* todas = trilha_membro(*resposta, "entities");
        std::vector<std::string> proxima;
        for (const std::string& id : lote) {
            const Json* e = todas ? trilha_membro(*todas, id) : nullptr;
            // An id with no entity in the answer is stored with an empty record. It then counts as
            // visited, and without title or label it can never become a step.
            EloSequencia elo;
            if (e != nullptr) {
                const Json* afirmacoes = trilha_membro(*e, "claims");
                if (const Json* p155 = afirmacoes ? trilha_membro(*afirmacoes, "P155") : nullptr)
                    elo.anteriores = trilha_ids_das_afirmacoes(*p155);
                if (const Json* p156 = afirmacoes ? trilha_membro(*afirmacoes, "P156") : nullptr)
                    elo.seguintes = trilha_ids_das_afirmacoes(*p156);
                const Json* rotulos = trilha_membro(*e, "labels");
                const Json* pt = rotulos ? trilha_membro(*rotulos, "pt") : nullptr;
                const Json* valor = pt ? trilha_membro(*pt, "value") : nullptr;
                if (valor && valor->is_string()) elo.rotulo_pt = valor->get<std::string>();
                const Json* links = trilha_membro(*e, "sitelinks");
                const Json* ptwiki = links ? trilha_membro(*links, "ptwiki") : nullptr;
                const Json* titulo = ptwiki ? trilha_membro(*ptwiki, "title") : nullptr;
                if (titulo && titulo->is_string()) elo.titulo_wiki = titulo->get<std::string>();
            }
            // Copied before the record is moved into the store, which would leave these lists
            // empty.
            proxima.insert(proxima.end(), elo.anteriores.begin(), elo.anteriores.end());
            proxima.insert(proxima.end(), elo.seguintes.begin(), elo.seguintes.end());
            entidades.guardar(id, std::move(elo));
        }
        fronteira = std::move(proxima);
    }
}

// Gives the empty text when the request fails or has no extract; the stage is then still inserted,
// only without a summary.
std::string resumo_da_pagina(const base::Enderecos& enderecos, const std::string& titulo) {
    const std::optional<Json> r = trilha_obter_json(
        enderecos, enderecos.endereco(base::Endereco::wikipedia_pt) + "/api/rest_v1/page/summary/" + titulo_codificado(titulo),
        kTempoResumoMs);
    const Json* extrato = r ? trilha_membro(*r, "extract") : nullptr;
    if (extrato == nullptr || !extrato->is_string()) return {};
    return tx::busca_truncar(tx::aparar(extrato->get_ref<const std::string&>()), kMaxCaracteresDoResumo);
}

// Requires `titulo_wiki` to hold a value, which inserir_uma checks first. `ordem` and `quando`
// stay unset here because the final numbering writes them.
Passo etapa(const base::Enderecos& enderecos, std::string_view trilha_id, const std::string& id, const EloSequencia& elo) {
    Passo p;
    p.chave = std::string(trilha_id) + ":fase:" + id;
    p.rotulo = "Etapa";
    p.titulo = trilha_maiuscula_inicial(elo.rotulo_pt);
    p.resumo = resumo_da_pagina(enderecos, *elo.titulo_wiki);
    p.fontes = {FonteTrilha{std::string(kFonteWikipedia),
                            enderecos.endereco(base::Endereco::wikipedia_pt) + "/wiki/" + titulo_codificado(*elo.titulo_wiki)},
                trilha_fonte_wikidata_item(enderecos, id)};
    return p;
}

// The first id of `lista` that is an entity listing `c` under the other side (`lado`); nothing when there is none.
const std::string* confirmado(const Entidades& entidades, const std::vector<std::string>& lista, const std::string& c,
                              std::vector<std::string> EloSequencia::*lado) {
    for (const std::string& y : lista) {
        const auto it = entidades.por_id.find(y);
        // One side's claim is not enough: if c names y as following, y must also name c as
        // preceding. The pointer returned points into `lista`.
        if (it != entidades.por_id.end() && contem_id(it->second.*lado, c)) return &y;
    }
    return nullptr;
}

std::vector<Passo>::iterator passo_de(std::vector<Passo>& passos, const std::map<std::string, std::string>& sementes,
                                      const std::string* y) {
    if (y == nullptr) return passos.end();
    const auto s = sementes.find(*y);
    if (s == sementes.end()) return passos.end();
    // The end iterator means "no step" in all three cases, so callers must test it before moving
    // or inserting.
    return std::find_if(passos.begin(), passos.end(), [&](const Passo& p) { return p.chave == s->second; });
}

// One linking pass: inserts the first candidate that is linked both ways to a seed's step; false when none is.
bool inserir_uma(const base::Enderecos& enderecos, std::vector<Passo>& passos, std::string_view trilha_id,
                 std::map<std::string, std::string>& sementes, const Entidades& entidades) {
    // For a chain A, B, C with only A seeded, the first call puts B after A, since C is not a seed
    // yet; the next call finds B seeded and puts C after it.
    for (const std::string& c : entidades.ordem) {
        if (sementes.contains(c)) continue;
        const EloSequencia& elo = entidades.por_id.at(c);
        if (!elo.titulo_wiki || elo.rotulo_pt.empty()) continue;
        const std::string* seguinte = confirmado(entidades, elo.seguintes, c, &EloSequencia::anteriores);
        std::vector<Passo>::iterator onde;
        // A seeded next stage decides the place first; the previous stage is tried only when the
        // confirmed next one is absent or not a seed.
        if (seguinte != nullptr && sementes.contains(*seguinte)) {
            onde = passo_de(passos, sementes, seguinte);
            if (onde == passos.end()) continue;
        } else {
            onde = passo_de(passos, sementes, confirmado(entidades, elo.anteriores, c, &EloSequencia::seguintes));
            if (onde == passos.end()) continue;
            // insert() places before its iterator, so one step past the predecessor puts the stage
            // right after it. The end test has to come first, as end() must not be advanced.
            ++onde;
        }
        Passo novo = etapa(enderecos, trilha_id, c, elo);
        // The key is read before `novo` is moved away. Being a seed also keeps the candidate from
        // being inserted twice.
        sementes[c] = novo.chave;
        passos.insert(onde, std::move(novo));
        return true;
    }
    return false;
}

}  // namespace

void trilha_wikidata_sequencia(const base::Enderecos& enderecos, std::vector<Passo>& passos, std::string_view id) {
    if (passos.empty()) return;
    std::map<std::string, std::string> sementes = sementes_dos_titulos(enderecos, passos);
    if (sementes.empty()) return;
    Entidades entidades;
    expandir(enderecos, sementes, entidades);
    // The count is tested first, so once the limit is reached no further pass runs and no further
    // summary is requested.
    for (std::size_t inseridas = 0; inseridas < kMaxInsercoes && inserir_uma(enderecos, passos, id, sementes, entidades);
         ++inseridas) {
    }
    // Runs whenever a seed was found, even if nothing was inserted, and overwrites the earlier
    // dates: three steps get `ordem` 1 to 3 and "Etapa 1" to "Etapa 3".
    for (std::size_t i = 0; i < passos.size(); ++i) {
        passos[i].ordem = static_cast<double>(i + 1);
        passos[i].quando = "Etapa " + std::to_string(i + 1);
    }
}

}  // namespace qel::trilha
