// trilha_construir: the stages of one build in their order. Every outside failure either ends the build with no
// trail or leaves a part of it empty; nothing is logged or retried.
#include "trilha/construir.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "busca/adulto.hpp"
#include "trilha/afirmacoes.hpp"
#include "trilha/construcao.hpp"
#include "trilha/itens.hpp"
#include "trilha/ler_json.hpp"
#include "trilha/obter_json.hpp"
#include "trilha/passo.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;
namespace tx = base::texto;

// Fewer steps than this give no trail; the same limit guards the live events of subjects other
// than people.
constexpr std::size_t kMinPassos = 3;
// Wikidata's item for a human being, looked for among the "instance of" (P31) values.
constexpr std::string_view kHumano = "Q5";

// Claims that make the subject a creative work (publication, developer, publisher, author, director, screenwriter,
// producer, original network, publisher of a game, platform), whose plot sections tell a story, not its history.
constexpr std::array<std::string_view, 10> kPropriedadesDeObra = {"P577", "P178", "P123", "P50",  "P57",
                                                                  "P58",  "P162", "P449", "P750", "P400"};
// Compared as beginnings of the folded title: "enredo" also removes "Enredo e temas", while a
// plain "História" stays because the entries with "historia" are longer.
constexpr std::array<std::string_view, 18> kSecoesDeEnredo = {"enredo",
                                                              "sinopse",
                                                              "trama",
                                                              "premissa",
                                                              "personagens",
                                                              "linha do tempo",
                                                              "cronologia",
                                                              "universo",
                                                              "lore",
                                                              "narrativa",
                                                              "historia do jogo",
                                                              "historia da serie",
                                                              "historia do filme",
                                                              "argumento",
                                                              "resumo do enredo",
                                                              "ambientacao",
                                                              "mitologia",
                                                              "elenco e personagens"};

// A failed request becomes a JSON null, which the lookups then treat as missing members, so
// callers need no check of their own.
Json consultar_wikipedia(const base::Enderecos& enderecos, const std::vector<std::pair<std::string, std::string>>& pares,
                         std::uint64_t tempo_ms) {
    const std::string url = trilha_endereco_com_consulta(enderecos.endereco(base::Endereco::wikipedia_pt) + "/w/api.php", pares);
    return trilha_obter_json(enderecos, url, tempo_ms).value_or(Json());
}

// The pointer leads into `resposta`, which must outlive it, and may be null. Queries ask for
// formatversion 2 because that makes "pages" a list instead of an object keyed by page id.
const Json* primeira_pagina(const Json& resposta) {
    return trilha_primeiro(trilha_lista(trilha_caminho(resposta, {"query", "pages"})));
}

// The item id is pasted into query texts and id lists later on: only a well-formed one is taken.
std::optional<std::string> id_do_item(const base::Enderecos& enderecos, const std::string& titulo) {
    const Json r = consultar_wikipedia(enderecos,
                                       {{"action", "query"},
                                        {"prop", "pageprops"},
                                        {"ppprop", "wikibase_item"},
                                        {"redirects", "1"},
                                        {"format", "json"},
                                        {"formatversion", "2"},
                                        {"titles", titulo}},
                                       kTempoPropriedadesMs);
    std::optional<std::string> id = trilha_texto(trilha_caminho(primeira_pagina(r), {"pageprops", "wikibase_item"}));
    if (id && !trilha_id_de_item_valido(*id)) id.reset();
    return id;
}

// exsectionformat "wiki" keeps headings as "== X ==" lines, which trilha_secoes_do_artigo cuts at.
// A failed request gives an empty text, hence an article with just an introduction.
std::string extrato(const base::Enderecos& enderecos, const std::string& titulo) {
    const Json r = consultar_wikipedia(enderecos,
                                       {{"action", "query"},
                                        {"prop", "extracts"},
                                        {"explaintext", "1"},
                                        {"exsectionformat", "wiki"},
                                        {"redirects", "1"},
                                        {"format", "json"},
                                        {"formatversion", "2"},
                                        {"titles", titulo}},
                                       kTempoExtratoMs);
    return trilha_texto_ou_vazio(trilha_membro(primeira_pagina(r), "extract"));
}

// Needs c.id_item to be set. A failed request leaves the head and the claims as they were, and the
// build goes on without them.
void ler_entidade(const base::Enderecos& enderecos, Construcao& c) {
    const std::string& id = *c.id_item;
    const std::string url = trilha_endereco_com_consulta(enderecos.endereco(base::Endereco::wikidata) + "/w/api.php",
                                                         {{"action", "wbgetentities"},
                                                          {"ids", id},
                                                          {"props", "claims|descriptions|sitelinks"},
                                                          {"languages", "pt|en"},
                                                          {"format", "json"}});
    std::optional<Json> resposta = trilha_obter_json(enderecos, url, kTempoEntidadeMs);
    if (!resposta) return;
    const Json* entidade = trilha_caminho(*resposta, {"entities", id});
    // Stands in for a missing entity so the lookups below find nothing; declared here because `e`
    // may refer to it until the end.
    const Json nulo;
    const Json& e = entidade ? *entidade : nulo;
    // Portuguese first, then English, then empty.
    c.cabecalho.descricao = trilha_texto_em(e, {"descriptions", "pt", "value"})
                                .value_or(trilha_texto_em(e, {"descriptions", "en", "value"}).value_or(""));
    c.cabecalho.fontes.push_back(trilha_fonte_wikidata_item(enderecos, id));
    if (std::optional<std::string> frases = trilha_texto_em(e, {"sitelinks", "ptwikiquote", "title"})) {
        // Wiki page addresses use underscores for blanks: "Machado de Assis" becomes
        // "Machado_de_Assis" before encoding.
        std::replace(frases->begin(), frases->end(), ' ', '_');
        c.cabecalho.fontes.push_back(FonteTrilha{"Frases no Wikiquote", enderecos.endereco(base::Endereco::wikiquote_pt) +
                                                                            "/wiki/" + tx::busca_codificar_titulo(*frases)});
    }
    // Copied, since the response it points into dies with this function.
    if (const Json* afirmacoes = trilha_membro(e, "claims")) c.afirmacoes = *afirmacoes;
}

bool e_pessoa(const Json& afirmacoes) {
    const Json* p31 = trilha_afirmacoes_de(afirmacoes, "P31");
    if (p31 == nullptr) return false;
    const std::vector<std::string> instancias = trilha_ids_das_afirmacoes(*p31);
    return std::find(instancias.begin(), instancias.end(), kHumano) != instancias.end();
}

// The remaining sections keep their numbers, so after this a section's number may differ from its
// index. The introduction stays: its empty title begins with none of the entries.
void tirar_secoes_de_enredo(std::vector<SecaoDoArtigo>& secoes) {
    std::erase_if(secoes, [](const SecaoDoArtigo& s) {
        const std::string titulo = tx::busca_sem_acentos(s.titulo);
        return std::any_of(kSecoesDeEnredo.begin(), kSecoesDeEnredo.end(),
                           [&](std::string_view p) { return titulo.starts_with(p); });
    });
}

// The event gets its own copy because the build goes on changing the head after it is announced.
Trilha cabecalho_vazio(const Trilha& t) {
    Trilha copia = trilha_copiar(t);
    copia.passos.clear();
    return copia;
}

// One source per name in the trail, the first met: the head's own, then the steps' in order.
void juntar_fontes(Construcao& c) {
    // Keyed by name alone: of two sources with the same name and different addresses the first
    // stays.
    std::set<std::string> vistos;
    for (const FonteTrilha& f : c.cabecalho.fontes) vistos.insert(f.nome);
    for (const Passo& p : c.passos) {
        for (const FonteTrilha& f : p.fontes) {
            if (vistos.insert(f.nome).second) c.cabecalho.fontes.push_back(f);
        }
    }
}

}  // namespace

const Json* trilha_afirmacoes_de(const Json& afirmacoes, std::string_view propriedade) {
    return trilha_lista(trilha_membro(afirmacoes, propriedade));
}

// A claim whose value is unknown or absent has no "datavalue" and gives no text; later claims are
// not tried.
std::optional<std::string> trilha_texto_da_primeira(const Json& afirmacoes, std::string_view propriedade) {
    return trilha_texto(
        trilha_caminho(trilha_primeiro(trilha_afirmacoes_de(afirmacoes, propriedade)), {"mainsnak", "datavalue", "value"}));
}

std::optional<Trilha> trilha_construir(const base::Enderecos& enderecos, std::string_view assunto, const EmissorAoVivo& emissor) {
    // Tested before the first request goes out.
    if (busca::texto_e_adulto(assunto)) return std::nullopt;
    std::optional<ArtigoEscolhido> artigo = trilha_escolher_artigo(enderecos, assunto);
    if (!artigo) return std::nullopt;

    Construcao c;
    c.assunto = std::string(assunto);
    c.artigo = std::move(*artigo);
    c.id_item = id_do_item(enderecos, c.artigo.titulo);
    c.secoes = trilha_secoes_do_artigo(extrato(enderecos, c.artigo.titulo));
    c.cabecalho.tipo = "historia";
    // An article "Lisboa" with no item gets the id "wp:Lisboa", which cannot be taken for an item
    // id.
    c.cabecalho.id = c.id_item.value_or("wp:" + c.artigo.titulo);
    c.cabecalho.titulo = c.artigo.titulo;
    c.cabecalho.artigo = c.artigo.titulo;
    c.cabecalho.artigo_url = c.artigo.url;
    c.cabecalho.imagem = c.artigo.miniatura;
    // Assigned before ler_entidade, which appends; the other order would wipe the sources it adds.
    c.cabecalho.fontes = trilha_fonte_wikipedia(c.artigo.url);
    if (c.id_item) ler_entidade(enderecos, c);

    // Without claims the subject counts as not a person.
    const bool pessoa = e_pessoa(c.afirmacoes);
    if (pessoa) {
        trilha_passos_da_pessoa(enderecos, c, emissor);
    } else {
        // One such claim is enough. The plot sections have to go before the stage below, and the
        // sentence matching later, read c.secoes.
        if (std::any_of(kPropriedadesDeObra.begin(), kPropriedadesDeObra.end(),
                        [&](std::string_view p) { return trilha_afirmacoes_de(c.afirmacoes, p) != nullptr; })) {
            tirar_secoes_de_enredo(c.secoes);
        }
        trilha_passos_de_outros(enderecos, c);
    }

    // Read after the stages above, which receive the build and may set another kind.
    const std::string& tipo = c.cabecalho.tipo;
    const std::size_t limite = tipo == "descoberta" ? kMaxPassosDescoberta : kMaxPassos;
    if (!pessoa && c.passos.size() >= kMinPassos) {
        emissor(CabecalhoTrilha{cabecalho_vazio(c.cabecalho)});
        // Works on a copy so the final pass below starts from the untouched steps.
        std::vector<Passo> copia = c.passos;
        trilha_atribuir_secoes(copia, c.secoes, c.artigo.url);
        trilha_frases_do_assunto(copia, c.secoes, c.artigo.url, FrasesSensiveis::manter);
        if (copia.size() > limite) copia.resize(limite);
        emissor(PassosTrilha{std::move(copia)});
    }
    if (c.passos.size() < kMinPassos) return std::nullopt;
    // Stages of a process keep the order they were given; the rest go by `ordem`, with equal
    // values left in source order.
    if (tipo != "processo") {
        std::stable_sort(c.passos.begin(), c.passos.end(), [](const Passo& a, const Passo& b) { return a.ordem < b.ordem; });
    }
    // Cut after sorting, so the steps dropped are the last in order.
    if (c.passos.size() > limite) c.passos.resize(limite);
    // Title words go first: trilha_frases_do_assunto sets a section where none is set yet, and the
    // reverse order could change which section a step gets.
    trilha_atribuir_secoes(c.passos, c.secoes, c.artigo.url);
    trilha_frases_do_assunto(c.passos, c.secoes, c.artigo.url,
                             pessoa ? FrasesSensiveis::deixar_de_fora : FrasesSensiveis::manter);
    if (tipo == "historia" || tipo == "pessoa") trilha_fotos_dos_passos(enderecos, c, emissor);
    // Must follow the calls that add sources to steps and precede the move of c.passos, which it
    // reads.
    juntar_fontes(c);
    c.cabecalho.passos = std::move(c.passos);
    // A member of a local is not moved implicitly; without std::move the whole trail would be
    // copied.
    return std::move(c.cabecalho);
}

}  // namespace qel::trilha
