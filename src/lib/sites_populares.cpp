/*
 * Joins the product's domain and the built-in ranking into one text, then parses it on demand into
 * a list and a map from domain to index. Stored lines and looked-up hosts pass through the same
 * normalisation, so a plain string comparison matches them. A position lookup builds the map,
 * which first needs the list, because the map's keys are views into the list's strings.
 */
#include "lib/sites_populares.hpp"

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "lib/guarda_endereco.hpp"

#include <algorithm>

namespace qel {

// Written by the build (scripts/gerar_sites_populares.cpp) from the npm package top-sites.
extern const char kRankingPopular[];
extern const std::size_t kRankingPopularBytes;

namespace {

bool ascii(std::string_view s) {
    // Where char is signed, a byte from 0x80 up is negative and would pass the test without the
    // cast.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// For ASCII text, Unicode's white space is TAB to CR and the blank, and its lower-casing is A–Z to a–z: the
// stored list is all ASCII, so parsing it needs no trip through ICU.
std::string minusculas_aparado(std::string_view s) {
    if (!ascii(s)) return base::texto::minusculas(base::texto::aparar(s));
    const auto branco = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && branco(s.front())) s.remove_prefix(1);
    while (!s.empty() && branco(s.back())) s.remove_suffix(1);
    return base::texto::minusculas_ascii(s);
}

}  // namespace

std::string dominio_normalizar(std::string_view texto) {
    // Lower-cased before the prefix goes, so "WWW.Example.com" and "www.example.com" meet at "example.com".
    std::string d = minusculas_aparado(texto);
    std::size_t inicio = 0;
    while (std::string_view(d).substr(inicio).starts_with("www.")) inicio += 4;
    d.erase(0, inicio);
    return d;
}

const std::vector<SitePopular>& ListaPopular::lista() const {
    std::call_once(m_lista_feita, [this] {
        std::string_view resto = m_texto;
        while (!resto.empty()) {
            const std::size_t fim = resto.find('\n');
            std::string_view linha = resto.substr(0, fim);
            resto = fim == std::string_view::npos ? std::string_view() : resto.substr(fim + 1);
            if (linha.ends_with('\r')) linha.remove_suffix(1);
            std::string dominio = dominio_normalizar(linha);
            if (dominio.empty()) continue;
            // Taken before `dominio` is moved away. "example.co.uk" gives "example"; without a
            // dot, find returns npos and substr copies it all.
            std::string nome = dominio.substr(0, dominio.find('.'));
            m_lista.push_back({std::move(dominio), std::move(nome)});
        }
    });
    return m_lista;
}

std::optional<std::size_t> ListaPopular::posicao(std::string_view host) const {
    // Needs a flag of its own: lista() goes through m_lista_feita, and entering one once_flag
    // again from inside its own call would deadlock. The vector is complete when lista() returns,
    // so no later growth invalidates the views used as keys.
    std::call_once(m_mapa_feito, [this] {
        const auto& l = lista();
        m_mapa.reserve(l.size());
        // A later repeat would replace the earlier position; the built-in text has none.
        for (std::size_t i = 0; i < l.size(); ++i) m_mapa.insert_or_assign(std::string_view(l[i].dominio), i);
    });
    const std::string chave = dominio_normalizar(host);
    if (chave.empty()) return std::nullopt;
    const auto it = m_mapa.find(std::string_view(chave));
    if (it == m_mapa.end()) return std::nullopt;
    return it->second;
}

std::string sites_populares_compor(std::string_view produto, std::string_view ranking) {
    std::string texto(produto);
    texto += "\r\n";
    const std::string chave_produto = dominio_normalizar(produto);
    while (!ranking.empty()) {
        const std::size_t fim = ranking.find('\n');
        const std::string_view linha = ranking.substr(0, fim == std::string_view::npos ? ranking.size() : fim + 1);
        ranking.remove_prefix(linha.size());
        // Drops the product's own line from the ranking: the map keeps the last index of a repeat,
        // so the product would otherwise lose position 0.
        if (dominio_normalizar(linha) == chave_produto) continue;
        texto += linha;
        if (!linha.ends_with('\n')) texto += "\r\n";
    }
    return texto;
}

std::string dominio_produto(const base::Enderecos& enderecos) {
    auto url = url_analisar(enderecos.endereco(base::Endereco::site_produto));
    if (!url || url->host.empty()) url = url_analisar(base::endereco_padrao(base::Endereco::site_produto));
    // Empty when the default gives no address either; the composed text then starts with a blank
    // line, which the parser skips.
    return url ? url->host : std::string();
}

const ListaPopular& lista_popular() {
    static const ListaPopular lista(
        sites_populares_compor(dominio_produto(base::Enderecos()), std::string_view(kRankingPopular, kRankingPopularBytes)));
    return lista;
}

std::string_view sites_populares_texto() { return lista_popular().texto(); }
const std::vector<SitePopular>& sites_populares_lista() { return lista_popular().lista(); }
std::optional<std::size_t> posicao_site_popular(std::string_view host) { return lista_popular().posicao(host); }

}  // namespace qel
