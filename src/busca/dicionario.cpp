/*
 * Looks a word up in two separate ways that share no state. For the card, it requests a Wiktionary
 * page's wikitext, has it parsed into word classes, and either builds the card or starts over with
 * the word that a cross-reference names. For the site result, it forms a Dicio address from the
 * words of the subject, downloads that page and cuts out its meaning paragraph. A step that fails
 * ends its own path with an absent card or an empty list.
 */
#include "busca/dicionario.hpp"

#include <nlohmann/json.hpp>

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/texto.hpp"
#include "busca/json_caminho.hpp"
#include "busca/obter_json.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

using Json = nlohmann::ordered_json;

// The meaning paragraph's opening tag: class=" and the class name, with no closing quote so that further
// class names may follow it.
constexpr std::string_view kMarcaSignificado = "class=\"significado";
// A shorter text is treated as no meaning at all, which also covers the empty text left when the
// paragraph starts with "Etimologia".
constexpr std::size_t kMinCaracteresSignificado = 10;
constexpr std::size_t kMaxCaracteresResumo = 220;
constexpr std::size_t kMaxPalavrasDefinicao = 3;
// One cross-reference ("ver casa") is followed; a second one in a row gives no card.
constexpr int kTentativasDicionario = 2;

// Builds the page a reader opens, not the API address. Spaces become underscores before the title
// is encoded, as wiki page addresses expect: "fim de semana" is encoded as "fim_de_semana".
std::string endereco_wiktionary(const base::Enderecos& enderecos, std::string_view palavra) {
    std::string chave(palavra);
    for (char& c : chave) {
        if (c == ' ') c = '_';
    }
    return enderecos.endereco(base::Endereco::wiktionary_pt) + "/wiki/" + busca_codificar_titulo(chave);
}

}  // namespace

// Starting from Json::array() keeps "classes" an empty list, not null, when the card has none.
Json verbete_para_json(const Verbete& verbete) {
    Json classes = Json::array();
    for (const Definicoes& c : verbete.classes) {
        classes.push_back(Json{{"classe", c.classe}, {"definicoes", c.definicoes}});
    }
    return Json{{"palavra", verbete.palavra}, {"classes", std::move(classes)}, {"url", verbete.url}};
}

// Each pass requests one page. If the page for "casas" only says "ver casa", the second pass
// requests "casa"; if that is a cross-reference too, the loop runs out and there is no card.
std::optional<Verbete> fonte_dicionario(const base::Enderecos& enderecos, std::string_view palavra_pedida) {
    std::string palavra(aparar(palavra_pedida));
    for (int tentativa = 1; tentativa <= kTentativasDicionario; ++tentativa) {
        const auto url = busca_url_com_parametros(
            enderecos.endereco(base::Endereco::wiktionary_pt) + "/w/api.php",
            {{"action", "parse"}, {"page", palavra}, {"prop", "wikitext"}, {"format", "json"}, {"redirects", "1"}});
        if (!url) return std::nullopt;
        const auto resposta = busca_obter_json(enderecos, *url);
        if (!resposta) return std::nullopt;
        // Without formatversion 2 the API puts the wikitext under a "*" key inside "wikitext".
        const Json* wikitexto = json_caminho(&*resposta, {"parse", "wikitext", "*"});
        if (!wikitexto || !wikitexto->is_string()) return std::nullopt;
        // The request follows redirects, so the page may bear another title than the word asked
        // for. The card shows the title that was read and falls back to the requested word.
        const Json* titulo = json_caminho(&*resposta, {"parse", "title"});
        std::string palavra_lida = titulo && titulo->is_string() ? titulo->get<std::string>() : palavra;

        auto classes = busca_classes_do_wikitexto(wikitexto->get_ref<const std::string&>());
        if (classes.empty()) return std::nullopt;
        if (auto outra = busca_remissao(classes)) {
            palavra = std::move(*outra);
            continue;
        }
        Verbete verbete{std::move(palavra_lida), std::move(classes), {}};
        // Built from verbete.palavra because palavra_lida has already been moved into the card.
        verbete.url = endereco_wiktionary(enderecos, verbete.palavra);
        return verbete;
    }
    return std::nullopt;
}

// Works by position, without parsing the page: finds the class marker, then the '>' that closes
// that tag, then the next "</p>". For <p class="significado x">abc</p> it converts just "abc" to
// text. If one of the three is missing there is no meaning.
std::optional<std::string> busca_significado_dicio(std::string_view html) {
    const std::size_t marca = html.find(kMarcaSignificado);
    if (marca == std::string_view::npos) return std::nullopt;
    const std::size_t fecha_tag = html.find('>', marca);
    if (fecha_tag == std::string_view::npos) return std::nullopt;
    const std::size_t fim = html.find("</p>", fecha_tag + 1);
    if (fim == std::string_view::npos) return std::nullopt;
    std::string texto = busca_html_para_texto(html.substr(fecha_tag + 1, fim - fecha_tag - 1));
    if (const std::size_t etimologia = texto.find("Etimologia"); etimologia != std::string::npos) {
        texto.resize(etimologia);
    }
    return std::string(aparar(texto));
}

std::vector<ResultadoBusca> fonte_sites_definicao(const base::Enderecos& enderecos, std::string_view assunto) {
    const auto palavras = busca_palavras(assunto);
    // No request goes out for an empty subject or one of four or more words.
    if (palavras.empty() || palavras.size() > kMaxPalavrasDefinicao) return {};
    const std::string site = enderecos.endereco(base::Endereco::dicio);
    std::string url = site + "/";
    // Two words a and b give the path "/a-b/".
    for (std::size_t i = 0; i < palavras.size(); ++i) {
        if (i > 0) url += '-';
        url += palavras[i];
    }
    url += '/';

    base::PedidoHttp pedido;
    pedido.url = url;
    pedido.agente_usuario = std::string(kAgenteNavegador);
    pedido.tempo_total = busca_limite_em_vigor(kTempoTotalPagina);
    // Connecting may use up the whole time allowance; it has no smaller limit of its own.
    pedido.tempo_conexao = pedido.tempo_total;
    pedido.max_bytes_corpo = kMaxBytesPagina;
    pedido.corpo_em_erro = base::CorpoEmErro::descartar;
    const auto resposta = base::http_executar(pedido);
    if (!resposta || !resposta->sucesso()) return {};
    const auto significado = busca_significado_dicio(base::http_texto(*resposta, base::SemCharset::detectar));
    if (!significado || contar_caracteres(*significado) < kMinCaracteresSignificado) return {};
    ResultadoBusca resultado;
    resultado.url = std::move(url);
    resultado.titulo = "Significado de " + std::string(aparar(assunto)) + " - Dicio";
    resultado.resumo = busca_truncar(*significado, kMaxCaracteresResumo);
    // Read from the site address, since url has been moved into the result by now.
    resultado.dominio = resultado_dominio(site);
    return {std::move(resultado)};
}

}  // namespace qel::busca
