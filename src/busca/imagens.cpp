/*
 * Asks one of two picture services for a term and turns each JSON hit into an Imagem. The chosen
 * service's function builds the URL, makes one request and hands each hit to a converter, which
 * refuses a hit without a thumbnail text and fills other missing members with empty text, zero or
 * a default. A URL or request that fails ends as an empty list, so the caller can't tell it from a
 * search with no hits. Commons hits are put back into search order, while Openverse hits keep the
 * order of the answer.
 */
#include "busca/imagens.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "busca/json_caminho.hpp"
#include "busca/marcacao.hpp"
#include "busca/obter_json.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

using Json = nlohmann::ordered_json;

// Pages the search gave no rank sort after all 40 ranked hits.
constexpr std::int64_t kIndiceSemPosicao = 999;
constexpr std::size_t kMaxCaracteresAutor = 80;

// Sizes as reported: 0 unless a non-negative integer that fits 32 bits.
std::uint32_t dimensao(const Json* objeto, std::string_view chave) {
    // The range is tested on the 64-bit value, before the cast: 4294967297 would otherwise wrap to
    // 1. A size written as 480.0 also gives 0, since json_inteiro takes no fractions.
    const auto n = json_inteiro(json_membro(objeto, chave));
    if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::uint32_t>(*n);
}

// Strips repeated prefixes too, so "File:File:a.png" becomes "a.png". The result is a view into
// the caller's text. `prefixo` must not be empty, or the loop would never end.
std::string_view sem_prefixos(std::string_view s, std::string_view prefixo) {
    while (s.starts_with(prefixo)) s.remove_prefix(prefixo.size());
    return s;
}

// Changes a to z only, whatever the locale, so the bytes of accented UTF-8 letters pass through
// unchanged.
std::string maiusculas_ascii(std::string_view s) {
    std::string saida(s);
    for (char& c : saida) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return saida;
}

std::vector<Imagem> imagens_commons(const base::Enderecos& enderecos, std::string_view termo) {
    // Namespace 6 holds the file pages. "iiurlwidth" is what makes the service send "thumburl";
    // without it busca_imagem_commons would refuse each page.
    const auto url = busca_url_com_parametros(enderecos.endereco(base::Endereco::wikimedia_commons) + "/w/api.php",
                                              {{"action", "query"},
                                               {"format", "json"},
                                               {"generator", "search"},
                                               {"gsrnamespace", "6"},
                                               {"gsrsearch", std::string(termo) + " filetype:bitmap"},
                                               {"gsrlimit", "40"},
                                               {"prop", "imageinfo"},
                                               {"iiprop", "url|size|extmetadata"},
                                               {"iiurlwidth", "480"},
                                               {"iiextmetadatafilter", "Artist|LicenseShortName"}});
    if (!url) return {};
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return {};
    // Page ids are compared as texts, not as numbers.
    std::vector<std::pair<std::int64_t, Imagem>> achadas;
    // The answer is an object keyed by page id, so its order says nothing about rank. A missing
    // "query" or "pages" gives no values and so no pictures. The pointers reach into `resposta`,
    // which has to outlive the loop.
    for (const Json* pagina : json_valores_por_chave(json_caminho(&*resposta, {"query", "pages"}))) {
        if (auto par = busca_imagem_commons(*pagina)) achadas.push_back(std::move(*par));
    }
    // The sort is stable so that equal ranks, above all the unranked 999, keep the key order.
    // Pages "123" with index 2, "45" with index 1 and "7" with none come out as 45, 123, 7.
    std::stable_sort(achadas.begin(), achadas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Imagem> imagens;
    imagens.reserve(achadas.size());
    for (auto& [indice, imagem] : achadas) imagens.push_back(std::move(imagem));
    return imagens;
}

std::vector<Imagem> imagens_openverse(const base::Enderecos& enderecos, std::string_view termo) {
    const auto url = busca_url_com_parametros(enderecos.endereco(base::Endereco::openverse) + "/v1/images/",
                                              {{"q", std::string(termo)}, {"page_size", "40"}, {"mature", "false"}});
    if (!url) return {};
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return {};
    const Json* resultados = json_membro(&*resposta, "results");
    // Iterating a JSON object would visit its member values, so anything but an array is refused
    // before the loop.
    if (!resultados || !resultados->is_array()) return {};
    std::vector<Imagem> imagens;
    for (const Json& r : *resultados) {
        if (auto imagem = busca_imagem_openverse(r)) imagens.push_back(std::move(*imagem));
    }
    return imagens;
}

}  // namespace

Json imagem_para_json(const Imagem& i) {
    // Each element is a pair that starts with a text, so the list becomes a JSON object, and
    // ordered_json keeps the members as written here.
    return Json{{"miniatura", i.miniatura}, {"largura", i.largura}, {"altura", i.altura}, {"titulo", i.titulo},
                {"autor", i.autor},         {"licenca", i.licenca}, {"pagina", i.pagina}, {"fonte", i.fonte}};
}

Json imagens_para_json(const std::vector<Imagem>& imagens) {
    // Starts as an array, so no pictures give [] and not null.
    Json lista = Json::array();
    for (const Imagem& i : imagens) lista.push_back(imagem_para_json(i));
    return lista;
}

std::string busca_titulo_commons(std::string_view titulo_da_pagina) {
    std::string_view nome = sem_prefixos(sem_prefixos(titulo_da_pagina, "File:"), "Ficheiro:");
    // Only the last dot counts: "File:Foz_do_Iguacu.v2.jpg" becomes "Foz do Iguacu.v2". A title
    // without a dot stays whole.
    if (const std::size_t ponto = nome.rfind('.'); ponto != std::string_view::npos) nome = nome.substr(0, ponto);
    std::string titulo(nome);
    std::replace(titulo.begin(), titulo.end(), '_', ' ');
    return titulo;
}

std::string busca_rotulo_licenca(std::string_view codigo, std::string_view versao) {
    if (codigo == "cc0" || codigo == "pdm") return maiusculas_ascii(codigo);
    // Trimming removes the blank left by an empty version: "by" with no version gives "CC BY". The
    // trimmed text is copied while the temporary it came from still exists.
    return std::string(aparar("CC " + maiusculas_ascii(codigo) + " " + std::string(versao)));
}

std::optional<std::pair<std::int64_t, Imagem>> busca_imagem_commons(const Json& pagina) {
    const Json* informacoes = json_membro(&pagina, "imageinfo");
    // The emptiness test has to come before [0], as reading past the end of a const JSON array is
    // undefined.
    if (!informacoes || !informacoes->is_array() || informacoes->empty()) return std::nullopt;
    const Json& info = (*informacoes)[0];
    const Json* miniatura = json_membro(&info, "thumburl");
    if (!miniatura || !miniatura->is_string()) return std::nullopt;

    Imagem imagem;
    imagem.miniatura = miniatura->get<std::string>();
    imagem.largura = dimensao(&info, "thumbwidth");
    imagem.altura = dimensao(&info, "thumbheight");
    imagem.titulo = busca_titulo_commons(json_texto_ou_vazio(&pagina, "title"));
    const Json* metadados = json_membro(&info, "extmetadata");
    // Tags go before the cut, so the 80 characters are spent on visible text and no tag is left
    // half open. `metadados` may be null here; the readers pass that on, leaving author and
    // licence empty.
    imagem.autor = std::string(primeiros_caracteres(
        busca_sem_tags(json_texto_ou_vazio(json_membro(metadados, "Artist"), "value")), kMaxCaracteresAutor));
    imagem.licenca = json_texto_ou_vazio(json_membro(metadados, "LicenseShortName"), "value");
    imagem.pagina = json_texto_ou_vazio(&info, "descriptionurl");
    imagem.fonte = "Wikimedia Commons";
    const std::int64_t indice = json_inteiro(json_membro(&pagina, "index")).value_or(kIndiceSemPosicao);
    return std::pair{indice, std::move(imagem)};
}

std::optional<Imagem> busca_imagem_openverse(const Json& r) {
    const Json* miniatura = json_membro(&r, "thumbnail");
    if (!miniatura || !miniatura->is_string()) return std::nullopt;
    Imagem imagem;
    imagem.miniatura = miniatura->get<std::string>();
    imagem.largura = dimensao(&r, "width");
    imagem.altura = dimensao(&r, "height");
    imagem.titulo = json_texto_ou_vazio(&r, "title");
    imagem.autor = json_texto_ou_vazio(&r, "creator");
    imagem.licenca = busca_rotulo_licenca(json_texto_ou_vazio(&r, "license"), json_texto_ou_vazio(&r, "license_version"));
    imagem.pagina = json_texto_ou_vazio(&r, "foreign_landing_url");
    const Json* fonte = json_membro(&r, "source");
    // Only a missing or non-text source becomes "Openverse"; an empty text is kept as it is.
    imagem.fonte = fonte && fonte->is_string() ? fonte->get<std::string>() : "Openverse";
    return imagem;
}

std::vector<Imagem> fonte_imagens(const base::Enderecos& enderecos, std::string_view termo, std::string_view fonte) {
    return fonte == "openverse" ? imagens_openverse(enderecos, termo) : imagens_commons(enderecos, termo);
}

}  // namespace qel::busca
