/*
 * Turns Portuguese Wikipedia answers into a subject card or a list of title suggestions. The card
 * path runs a full-text search, drops hits unrelated to the subject, then requests page summaries
 * one after another until one is good enough. The suggestion path makes a single prefix query that
 * already carries the extracts, puts the pages in rank order and shortens their texts. Failed
 * requests and answers of an unexpected shape end as an absent card, a move to the next hit, or a
 * suggestion object without items.
 */
#include "busca/enciclopedia.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "busca/adulto.hpp"
#include "busca/classificar.hpp"
#include "busca/json_caminho.hpp"
#include "busca/obter_json.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

using Json = nlohmann::ordered_json;

// The search may answer four hits; only the first three are ever examined.
constexpr std::size_t kAcertosExaminados = 3;
// Measured on the trimmed extract: 39 characters give no card, 40 do.
constexpr std::size_t kMinCaracteresResumo = 40;
constexpr std::size_t kMaxCaracteresDoResumo = 900;
// While the user types, a subject of one or two characters sends no request.
constexpr std::size_t kMinCaracteresAssunto = 3;
constexpr std::size_t kMaxSugestoes = 5;
constexpr std::size_t kMaxCaracteresSugestao = 170;
// Sorts pages the search gave no usable rank after every ranked one of a five-page answer.
constexpr std::int64_t kIndiceSemPosicao = 99;

std::string api_wikipedia(const base::Enderecos& enderecos) {
    return enderecos.endereco(base::Endereco::wikipedia_pt) + "/w/api.php";
}

// Underscores replace spaces as in wiki page addresses. The same key serves the summary request
// and the fallback page address, so both name the same page.
std::string chave_da_pagina(std::string_view titulo) {
    std::string chave(titulo);
    std::replace(chave.begin(), chave.end(), ' ', '_');
    return chave;
}

// The redirect counts as much as the title: a search by a nickname may land on an article whose
// own title shares no word with it.
bool relevante(std::string_view assunto, const AcertoPesquisa& acerto) {
    return busca_relevancia(assunto, acerto.titulo) > 0.0f || busca_relevancia(assunto, acerto.titulo_redirecionado) > 0.0f;
}

// The card of one summary, or nothing when it is a disambiguation page or too short to say anything.
std::optional<Conhecimento> cartao_do_resumo(const base::Enderecos& enderecos, const Json& resumo, const AcertoPesquisa& acerto,
                                             const std::string& chave) {
    // A summary without a text "type" is handled as an ordinary page.
    if (const Json* tipo = json_membro(&resumo, "type"); tipo && tipo->is_string() && *tipo == "disambiguation") {
        return std::nullopt;
    }
    const std::string extrato = json_texto_ou_vazio(&resumo, "extract");
    // This view points into extrato, which must therefore stay alive until the summary has been
    // cut from it.
    const std::string_view aparado = aparar(extrato);
    if (contar_caracteres(aparado) < kMinCaracteresResumo) return std::nullopt;

    Conhecimento c;
    const Json* titulo = json_membro(&resumo, "title");
    // The summary's own title wins; the search hit's title stands in when it is missing or not
    // text.
    c.titulo = titulo && titulo->is_string() ? titulo->get<std::string>() : acerto.titulo;
    c.resumo = busca_truncar(aparado, kMaxCaracteresDoResumo);
    const Json* pagina = json_caminho(&resumo, {"content_urls", "desktop", "page"});
    c.url = pagina && pagina->is_string() ? pagina->get<std::string>()
                                          : enderecos.endereco(base::Endereco::wikipedia_pt) + "/wiki/" + chave;
    // Without a thumbnail the image stays unset and the card is still returned.
    if (const Json* imagem = json_caminho(&resumo, {"thumbnail", "source"}); imagem && imagem->is_string()) {
        c.imagem = imagem->get<std::string>();
    }
    return c;
}

}  // namespace

// The "imagem" key is written even without an image, as null, so readers find the same five keys
// on each card. Both branches are wrapped in Json because the conditional needs a common type.
Json conhecimento_para_json(const Conhecimento& c) {
    return Json{{"titulo", c.titulo},
                {"resumo", c.resumo},
                {"url", c.url},
                {"imagem", c.imagem ? Json(*c.imagem) : Json(nullptr)},
                {"fonte", c.fonte}};
}

// An empty suggestion list is written as [], not null, because itens starts as an array.
Json sugestoes_para_json(const Sugestoes& s) {
    Json itens = Json::array();
    for (const Sugestao& i : s.itens) itens.push_back(Json{{"titulo", i.titulo}, {"resumo", i.resumo}});
    return Json{{"assunto", s.assunto}, {"itens", std::move(itens)}};
}

// Anything but an array gives an empty list. A missing "redirecttitle" does not drop the hit; it
// just leaves that field empty.
std::vector<AcertoPesquisa> busca_titulos_da_pesquisa(const Json& pesquisa) {
    std::vector<AcertoPesquisa> acertos;
    if (!pesquisa.is_array()) return acertos;
    for (const Json& elemento : pesquisa) {
        const Json* titulo = json_membro(&elemento, "title");
        if (!titulo || !titulo->is_string()) continue;
        acertos.push_back({titulo->get<std::string>(), json_texto_ou_vazio(&elemento, "redirecttitle")});
    }
    return acertos;
}

std::optional<Conhecimento> fonte_conhecimento(const base::Enderecos& enderecos, std::string_view assunto) {
    // Asking for "redirecttitle" is what lets relevante judge a hit by the redirect that led to
    // it.
    const auto url = busca_url_com_parametros(api_wikipedia(enderecos), {{"action", "query"},
                                                                         {"list", "search"},
                                                                         {"srsearch", std::string(assunto)},
                                                                         {"srlimit", "4"},
                                                                         {"srprop", "redirecttitle"},
                                                                         {"format", "json"}});
    if (!url) return std::nullopt;
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return std::nullopt;
    const Json* pesquisa = json_caminho(&*resposta, {"query", "search"});
    if (!pesquisa || !pesquisa->is_array()) return std::nullopt;
    const auto acertos = busca_titulos_da_pesquisa(*pesquisa);

    // The limit counts hits looked at, not summaries requested. With the first hit irrelevant and
    // the next two relevant, two summaries are requested at most and a fourth hit is left alone.
    const std::size_t examinados = std::min(acertos.size(), kAcertosExaminados);
    for (std::size_t i = 0; i < examinados; ++i) {
        const AcertoPesquisa& acerto = acertos[i];
        if (!relevante(assunto, acerto)) continue;
        const std::string chave = chave_da_pagina(acerto.titulo);
        const auto resumo = busca_obter_json(enderecos, enderecos.endereco(base::Endereco::wikipedia_pt) +
                                                            "/api/rest_v1/page/summary/" + busca_codificar_titulo(chave));
        // A failed summary request gives up this hit only; the loop goes on to the next one, as it
        // does when the summary makes no card.
        if (!resumo) continue;
        if (auto cartao = cartao_do_resumo(enderecos, *resumo, acerto, chave)) return cartao;
    }
    return std::nullopt;
}

// Sorts pointers next to their ranks instead of copying whole pages; they stay valid because
// paginas is not changed here. Pages with indexes 3, none and 1 come out as 1, 3, none.
std::vector<Sugestao> busca_sugestoes_das_paginas(const Json& paginas) {
    std::vector<std::pair<std::int64_t, const Json*>> ordem;
    if (paginas.is_array()) {
        for (const Json& pagina : paginas) {
            ordem.emplace_back(json_inteiro(json_membro(&pagina, "index")).value_or(kIndiceSemPosicao), &pagina);
        }
    }
    // Stable, so pages with equal ranks, such as several without an index, keep the order of the
    // answer.
    std::stable_sort(ordem.begin(), ordem.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<Sugestao> itens;
    for (const auto& [indice, pagina] : ordem) {
        // Tested against the items kept, so a page skipped for lacking a title does not use up one
        // of the five places.
        if (itens.size() == kMaxSugestoes) break;
        const Json* titulo = json_membro(pagina, "title");
        if (!titulo || !titulo->is_string()) continue;
        const std::string extrato = json_texto_ou_vazio(pagina, "extract");
        std::string_view resumo = aparar(extrato);
        // A title that names several things has no one definition to show.
        if (resumo.find("pode referir-se") != std::string_view::npos ||
            resumo.find("pode significar") != std::string_view::npos) {
            // Only the definition is dropped; the title remains as a suggestion with an empty
            // summary.
            resumo = {};
        }
        itens.push_back({titulo->get<std::string>(), busca_truncar(resumo, kMaxCaracteresSugestao)});
    }
    return itens;
}

// The subject is filled in first and returned on each early exit, so the caller gets it even when
// there are no items. The adult test reads the full typed text, not the reduced subject, and runs
// before anything is sent.
Sugestoes busca_sugestoes(const base::Enderecos& enderecos, std::string_view texto) {
    Sugestoes s;
    s.assunto = busca_assunto(texto);
    if (contar_caracteres(s.assunto) < kMinCaracteresAssunto || texto_e_adulto(texto)) return s;
    // formatversion 2 makes "pages" an array, the shape checked below. The API does not promise
    // rank order there, hence the later sort by index. exlimit matches gpslimit, so each of the
    // five pages can bring its one-sentence extract.
    const auto url = busca_url_com_parametros(api_wikipedia(enderecos), {{"action", "query"},
                                                                         {"format", "json"},
                                                                         {"formatversion", "2"},
                                                                         {"generator", "prefixsearch"},
                                                                         {"gpssearch", s.assunto},
                                                                         {"gpslimit", "5"},
                                                                         {"redirects", "1"},
                                                                         {"prop", "extracts"},
                                                                         {"exintro", "1"},
                                                                         {"explaintext", "1"},
                                                                         {"exsentences", "1"},
                                                                         {"exlimit", "5"}});
    if (!url) return s;
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return s;
    const Json* paginas = json_caminho(&*resposta, {"query", "pages"});
    if (!paginas || !paginas->is_array() || paginas->empty()) return s;
    s.itens = busca_sugestoes_das_paginas(*paginas);
    return s;
}

}  // namespace qel::busca
