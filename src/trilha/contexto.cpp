/*
 * Fetches one rendered section of a Wikipedia article through the parse API and turns its HTML
 * into short plain text. The doubt note and the image are read from the raw HTML, because cleaning
 * removes the tags they depend on. Cleaning cuts whole elements first, then splits the rest at
 * blank lines and passes each piece through the sentence cleaner, which may drop it. No state is
 * kept between calls, and a failed fetch or an unexpected reply shape gives nothing.
 */
#include "trilha/contexto.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "trilha/obter_json.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

namespace tx = base::texto;

constexpr std::string_view kHatnote = "class=\"hatnote";
// The opening texts leave out the ">" so that tags carrying attributes match too.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kBlocos = {{
    {"<style", "</style>"},
    {"<table", "</table>"},
    {"<sup", "</sup>"},
    {"<figure", "</figure>"},
    {"<h2", "</h2>"},
    {"<h3", "</h3>"},
    {"<h4", "</h4>"},
}};
constexpr std::string_view kMarcaSemFonte = "[carece de fontes?]";
// A paragraph this short is a caption, a stray reference or an empty list item.
constexpr std::size_t kMaxCaracteresDescartados = 30;

// Replaces [inicio, fim) by one blank.
void trocar_por_branco(std::string& s, std::size_t inicio, std::size_t fim) { s.replace(inicio, fim - inicio, " "); }

// Cuts from the last "<div" before the marker to the first "</div>" after it. Each cut removes the
// marker it found, so the loop ends; a marker without both ends stops the search.
void tirar_hatnotes(std::string& s) {
    while (true) {
        const std::size_t marca = s.find(kHatnote);
        if (marca == std::string::npos) return;
        const std::size_t abre = s.rfind("<div", marca);
        const std::size_t fecha = s.find("</div>", marca);
        if (abre == std::string::npos || fecha == std::string::npos) return;
        trocar_por_branco(s, abre, fecha + std::string_view("</div>").size());
    }
}

// An opening tag with no closing one ends the work on that kind only, leaving its text in place;
// the next kinds are still handled.
void tirar_blocos(std::string& s) {
    for (const auto& [abre_texto, fecha_texto] : kBlocos) {
        while (true) {
            const std::size_t abre = s.find(abre_texto);
            if (abre == std::string::npos) break;
            const std::size_t fecha = s.find(fecha_texto, abre);
            if (fecha == std::string::npos) break;
            trocar_por_branco(s, abre, fecha + fecha_texto.size());
        }
    }
}

std::string host_de(std::string_view endereco) {
    if (const std::size_t p = endereco.find("://"); p != std::string_view::npos) endereco.remove_prefix(p + 3);
    return std::string(endereco.substr(0, endereco.find('/')));
}

}  // namespace

// The tidying before punctuation matters because a removed reference mark leaves a blank:
// "1952<sup>1</sup>." becomes "1952 ." and then "1952.". Length is measured last, in characters
// rather than bytes, so 30 is dropped and 31 is kept.
std::optional<std::string> trilha_limpar_frase(std::string_view paragrafo_html) {
    std::string texto = tx::busca_html_para_texto(paragrafo_html);
    tx::trocar_todos(texto, kMarcaSemFonte, "");
    texto = trilha_decodificar_entidades(texto);
    tx::trocar_todos(texto, " ,", ",");
    tx::trocar_todos(texto, " .", ".");
    tx::trocar_todos(texto, " ;", ";");
    if (tx::contar_caracteres(texto) <= kMaxCaracteresDescartados) return std::nullopt;
    return texto;
}

std::string trilha_limpar_secao_html(std::string_view html) {
    std::string s(html);
    tirar_hatnotes(s);
    tirar_blocos(s);
    tx::trocar_todos(s, "</p>", "\n\n");
    // One newline does not split by itself, but a "</li>" already followed by a newline yields an
    // empty line, so that item is then judged alone.
    tx::trocar_todos(s, "</li>", "\n");
    std::vector<std::string> mantidos;
    std::size_t inicio = 0;
    // The last piece runs to the end of the text. Text ending in a separator gives one more empty
    // piece, which the length limit drops.
    while (inicio <= s.size()) {
        std::size_t fim = s.find("\n\n", inicio);
        if (fim == std::string::npos) fim = s.size();
        if (auto p = trilha_limpar_frase(std::string_view(s).substr(inicio, fim - inicio))) mantidos.push_back(std::move(*p));
        if (fim == s.size()) break;
        inicio = fim + 2;
    }
    return tx::juntar(mantidos, "\n\n");
}

std::optional<std::string> trilha_imagem_da_secao(const base::Enderecos& enderecos, std::string_view html) {
    const std::string host = host_de(enderecos.endereco(base::Endereco::upload_wikimedia));
    if (host.empty()) return std::nullopt;
    const std::size_t pos = html.find(host);
    if (pos == std::string_view::npos) return std::nullopt;
    // At position 0 no quote can come before, and pos - 1 would wrap around.
    const std::size_t antes = pos == 0 ? std::string_view::npos : html.rfind('"', pos - 1);
    if (antes == std::string_view::npos) return std::nullopt;
    const std::size_t depois = html.find('"', pos + host.size());
    if (depois == std::string_view::npos) return std::nullopt;
    std::string endereco(html.substr(antes + 1, depois - antes - 1));
    if (endereco.starts_with("//")) endereco.insert(0, "https:");
    return endereco;
}

std::string trilha_url_do_artigo(const base::Enderecos& enderecos, std::string_view artigo) {
    std::string titulo(artigo);
    std::replace(titulo.begin(), titulo.end(), ' ', '_');
    return enderecos.endereco(base::Endereco::wikipedia_pt) + "/wiki/" + tx::busca_codificar_titulo(titulo);
}

std::optional<Contexto> trilha_contexto(const base::Enderecos& enderecos, std::string_view artigo, std::uint32_t secao) {
    // Format version 2 makes "text" a plain string, which the check below requires; the older
    // format wraps it in an object. Section edit links are disabled so that they don't end up in
    // the text.
    const std::string url = trilha_endereco_com_consulta(enderecos.endereco(base::Endereco::wikipedia_pt) + "/w/api.php",
                                                         {{"action", "parse"},
                                                          {"page", std::string(artigo)},
                                                          {"section", std::to_string(secao)},
                                                          {"prop", "text"},
                                                          {"redirects", "1"},
                                                          {"disableeditsection", "1"},
                                                          {"format", "json"},
                                                          {"formatversion", "2"}});
    const std::optional<nlohmann::ordered_json> resposta = trilha_obter_json(enderecos, url, kTempoContextoMs);
    if (!resposta || !resposta->is_object()) return std::nullopt;
    const auto parse = resposta->find("parse");
    if (parse == resposta->end() || !parse->is_object()) return std::nullopt;
    const auto texto = parse->find("text");
    if (texto == parse->end() || !texto->is_string()) return std::nullopt;
    // A reference into the reply, valid only while `resposta` lives.
    const std::string& h = texto->get_ref<const std::string&>();

    Contexto c;
    // The search is case-sensitive, hence both spellings.
    if (h.find("carece de fontes") != std::string::npos || h.find("Carece de fontes") != std::string::npos) {
        c.duvida = std::string(kDuvidaSemFonte);
    }
    c.imagem = trilha_imagem_da_secao(enderecos, h);
    // Cut after cleaning, so markup does not use up the limit. The text may be empty when no
    // paragraph is long enough, and a context is still returned.
    c.texto = tx::busca_truncar(trilha_limpar_secao_html(h), kMaxCaracteresContexto);
    c.url = trilha_url_do_artigo(enderecos, artigo);
    return c;
}

}  // namespace qel::trilha
