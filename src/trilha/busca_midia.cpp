/*
 * Asks Wikimedia Commons for a category's photo and Wikidata for the item that bears a name, one
 * request per call. Both functions build a query address, fetch JSON through trilha_obter_json and
 * walk a short result list until the first entry that fits. A failed request, an unexpected shape
 * or no fitting entry all come back the same way, as the caller's tag with no value, so the caller
 * cannot tell them apart. Nothing is shared between calls.
 */
#include "trilha/busca_midia.hpp"

#include <nlohmann/json.hpp>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "trilha/afirmacoes.hpp"
#include "trilha/ler_json.hpp"
#include "trilha/obter_json.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;
namespace tx = base::texto;

constexpr std::size_t kMaxCaracteresDoAutor = 80;
constexpr std::string_view kAutorDesconhecido = "autor não informado";

// Without an image address there is no credit at all; a missing author, licence or page is filled
// with a default.
std::optional<Credito> credito_da_pagina(const Json& info) {
    Credito c;
    if (auto u = trilha_texto_em(info, {"thumburl"})) {
        c.url = std::move(*u);
    } else if (auto v = trilha_texto_em(info, {"url"})) {
        c.url = std::move(*v);
    } else {
        return std::nullopt;
    }
    const std::string autor = trilha_texto_em(info, {"extmetadata", "Artist", "value"}).value_or(std::string(kAutorDesconhecido));
    // The Artist value on Commons is often HTML: the markup goes first, so the limit counts
    // visible text and cannot cut a tag in half.
    c.autor = tx::busca_truncar(tx::busca_html_para_texto(autor), kMaxCaracteresDoAutor);
    c.licenca = trilha_texto_em(info, {"extmetadata", "LicenseShortName", "value"}).value_or("");
    c.pagina = trilha_texto_em(info, {"descriptionurl"}).value_or("");
    return c;
}

}  // namespace

std::pair<std::int64_t, std::optional<Credito>> trilha_midia_commons(const base::Enderecos& enderecos, std::string_view categoria,
                                                                     std::int64_t etiqueta) {
    // The answer is read according to these parameters: formatversion 2 makes "pages" a list,
    // iiurlwidth brings "thumburl", and the metadata filter names the two fields credito_da_pagina
    // reads.
    const std::string url = trilha_endereco_com_consulta(enderecos.endereco(base::Endereco::wikimedia_commons) + "/w/api.php",
                                                         {{"action", "query"},
                                                          {"generator", "categorymembers"},
                                                          {"gcmtitle", std::string(categoria)},
                                                          {"gcmtype", "file"},
                                                          {"gcmlimit", "3"},
                                                          {"prop", "imageinfo"},
                                                          {"iiprop", "url|extmetadata|mime"},
                                                          {"iiurlwidth", "640"},
                                                          {"iiextmetadatafilter", "Artist|LicenseShortName"},
                                                          {"format", "json"},
                                                          {"formatversion", "2"}});
    const std::optional<Json> resposta = trilha_obter_json(enderecos, url, kTempoCommonsMs);
    if (!resposta) return {etiqueta, std::nullopt};
    const Json* consulta = trilha_membro(*resposta, "query");
    const Json* paginas = consulta ? trilha_membro(*consulta, "pages") : nullptr;
    if (paginas == nullptr || !paginas->is_array()) return {etiqueta, std::nullopt};
    for (const Json& pagina : *paginas) {
        const Json* infos = trilha_membro(pagina, "imageinfo");
        if (infos == nullptr || !infos->is_array() || infos->empty()) continue;
        const Json& info = (*infos)[0];
        const std::optional<std::string> tipo = trilha_texto_em(info, {"mime"});
        // Commons files may be audio, video or PDF; up to three are fetched so that an image
        // behind one of those can still be found.
        if (!tipo || tipo->size() < 6 || !tipo->starts_with("image/")) continue;
        // The first image ends the search even when it yields no credit.
        return {etiqueta, credito_da_pagina(info)};
    }
    return {etiqueta, std::nullopt};
}

// The name is sent as given and folded just for comparing, so case and accents do not decide a
// match.
std::pair<std::string, std::optional<std::string>> trilha_buscar_entidade(const base::Enderecos& enderecos, std::string etiqueta,
                                                                          std::string_view nome) {
    const std::string procurado = tx::busca_sem_acentos(nome);
    const std::string url =
        trilha_endereco_com_consulta(enderecos.endereco(base::Endereco::wikidata) + "/w/api.php", {{"action", "wbsearchentities"},
                                                                                                   {"search", std::string(nome)},
                                                                                                   {"language", "pt"},
                                                                                                   {"uselang", "pt"},
                                                                                                   {"limit", "3"},
                                                                                                   {"format", "json"}});
    const std::optional<Json> resposta = trilha_obter_json(enderecos, url, kTempoBuscaEntidadeMs);
    const Json* resultados = resposta ? trilha_membro(*resposta, "search") : nullptr;
    if (resultados == nullptr || !resultados->is_array()) return {std::move(etiqueta), std::nullopt};
    for (const Json& r : *resultados) {
        // The search matches by prefix, so a hit for "Lisboa" may be a longer name such as "Lisboa
        // Antiga"; requiring equality after folding rejects it. The matched text is what lets an
        // alias count.
        const bool casa = tx::busca_sem_acentos(trilha_texto_em(r, {"match", "text"}).value_or("")) == procurado ||
                          tx::busca_sem_acentos(trilha_texto_em(r, {"label"}).value_or("")) == procurado;
        if (!casa) continue;
        std::optional<std::string> id = trilha_texto_em(r, {"id"});
        // A malformed id gives no value, and later results are not tried in its place.
        if (id && !trilha_id_de_item_valido(*id)) id.reset();
        return {std::move(etiqueta), std::move(id)};
    }
    return {std::move(etiqueta), std::nullopt};
}

}  // namespace qel::trilha
