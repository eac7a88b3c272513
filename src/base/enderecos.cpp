/*
 * Resolves each outside service to its current address: a compile-time table supplies the name and
 * default, and a map in each Enderecos value holds only the entries that were replaced. Lookups
 * try the map first and fall back to the table, which is indexed directly by the enum value. A
 * JSON file is checked completely into a temporary map before it touches the object, so
 * do_ambiente can log a failure and still return plain defaults.
 */
#include "base/enderecos.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "base/json.hpp"
#include "base/log.hpp"

namespace base {
namespace {

// The enum value is stored beside its row only so that the order of the table can be checked and a
// name can be turned back into its value.
struct EntradaEndereco {
    Endereco e;
    std::string_view nome;
    std::string_view padrao;
};

// Rows must stand in enum order, because lookups use the enum value as the index. A new service
// needs its enumerator and its row at the same position.
constexpr std::array<EntradaEndereco, kTotalEnderecos> kTabelaEnderecos = {{
    {Endereco::site_produto, "site_produto", "https://qel.com.br"},
    {Endereco::servidor_produto, "servidor_produto", "https://api.qel.com.br"},
    {Endereco::servidor_chat, "servidor_chat", "https://chat.qel.com.br"},
    {Endereco::cambio, "cambio", "https://api.frankfurter.app"},
    {Endereco::geocodificacao, "geocodificacao", "https://geocoding-api.open-meteo.com"},
    {Endereco::previsao, "previsao", "https://api.open-meteo.com"},
    {Endereco::wikipedia_pt, "wikipedia_pt", "https://pt.wikipedia.org"},
    {Endereco::wiktionary_pt, "wiktionary_pt", "https://pt.wiktionary.org"},
    {Endereco::wikimedia_commons, "wikimedia_commons", "https://commons.wikimedia.org"},
    {Endereco::wikidata, "wikidata", "https://www.wikidata.org"},
    {Endereco::wikidata_sparql, "wikidata_sparql", "https://query.wikidata.org"},
    {Endereco::openalex, "openalex", "https://api.openalex.org"},
    {Endereco::musicbrainz, "musicbrainz", "https://musicbrainz.org"},
    {Endereco::camara_deputados, "camara_deputados", "https://dadosabertos.camara.leg.br"},
    {Endereco::photon, "photon", "https://photon.komoot.io"},
    {Endereco::openverse, "openverse", "https://api.openverse.org"},
    {Endereco::favicons, "favicons", "https://www.google.com"},
    {Endereco::lista_bloqueio, "lista_bloqueio", "https://raw.githubusercontent.com/StevenBlack/hosts/master/hosts"},
    {Endereco::hub_modelos, "hub_modelos", "https://huggingface.co"},
    {Endereco::gemini, "gemini", "https://generativelanguage.googleapis.com"},
    {Endereco::groq, "groq", "https://api.groq.com"},
    {Endereco::youtube, "youtube", "https://www.youtube.com"},
    {Endereco::openstreetmap, "openstreetmap", "https://www.openstreetmap.org"},
    {Endereco::dicio, "dicio", "https://www.dicio.com.br"},
    {Endereco::indice_web, "indice_web", "https://github.com/qel-com-br/qel-indice/releases/download/indice-"},
    {Endereco::registro_dominios_br, "registro_dominios_br", "registro.br"},
    {Endereco::upload_wikimedia, "upload_wikimedia", "https://upload.wikimedia.org"},
    {Endereco::busca_web, "busca_web", "https://www.google.com"},
    {Endereco::ia_perplexity, "ia_perplexity", "https://www.perplexity.ai"},
    {Endereco::ia_chatgpt, "ia_chatgpt", "https://chatgpt.com"},
    {Endereco::ia_claude, "ia_claude", "https://claude.ai"},
    {Endereco::ia_grok, "ia_grok", "https://grok.com"},
    {Endereco::icones_sites, "icones_sites", "https://icons.duckduckgo.com"},
    {Endereco::modelos_traducao, "modelos_traducao", "https://firefox-settings-attachments.cdn.mozilla.net"},
    {Endereco::registro_traducao, "registro_traducao",
     "https://firefox.settings.services.mozilla.com/v1/buckets/main/collections/translations-models/records"},
    {Endereco::wikiquote_pt, "wikiquote_pt", "https://pt.wikiquote.org"},
    {Endereco::camara_deputados_site, "camara_deputados_site", "https://www.camara.leg.br"},
    {Endereco::openalex_site, "openalex_site", "https://openalex.org"},
}};

// This also catches a forgotten row: the array would be filled up with a zeroed last element,
// whose enum value 0 differs from its index.
static_assert(
    [] {
        for (std::size_t i = 0; i < kTabelaEnderecos.size(); ++i) {
            if (static_cast<std::size_t>(kTabelaEnderecos[i].e) != i) return false;
        }
        return true;
    }(),
    "the table follows the order of the enum");

std::string sem_barra_final(std::string v) {
    while (v.size() > 1 && v.back() == '/') v.pop_back();
    return v;
}

// The match is exact, case included; an unknown name gives nullopt, which carregar_arquivo turns
// into an error.
std::optional<Endereco> endereco_por_nome(std::string_view nome) {
    for (const EntradaEndereco& e : kTabelaEnderecos) {
        if (e.nome == nome) return e.e;
    }
    return std::nullopt;
}

// Looks only at the lower-case scheme prefix; what follows it is not examined.
bool e_http(std::string_view v) { return v.starts_with("http://") || v.starts_with("https://"); }

}  // namespace

// An unset variable and an empty one both mean defaults.
Enderecos Enderecos::do_ambiente() {
    Enderecos t;
    const char* caminho = std::getenv("QEL_TESTE_ENDERECOS");
    if (caminho == nullptr || *caminho == '\0') return t;
    if (auto r = t.carregar_arquivo(caminho); !r) log_linha("enderecos", "QEL_TESTE_ENDERECOS ignorado: " + r.error());
    return t;
}

std::string Enderecos::endereco(Endereco e) const {
    if (auto it = m_trocados.find(e); it != m_trocados.end()) return it->second;
    return std::string(endereco_padrao(e));
}

// No bounds check: e must be a declared enumerator. The views returned here and by endereco_padrao
// point at literals, so they stay valid for the whole run.
std::string_view endereco_nome(Endereco e) { return kTabelaEnderecos[static_cast<std::size_t>(e)].nome; }
std::string_view endereco_padrao(Endereco e) { return kTabelaEnderecos[static_cast<std::size_t>(e)].padrao; }

// Replaces any earlier value for the same service. The http(s) check belongs to carregar_arquivo;
// here only the final slashes are removed.
void Enderecos::definir(Endereco e, std::string valor) { m_trocados[e] = sem_barra_final(std::move(valor)); }

std::expected<void, std::string> Enderecos::carregar_arquivo(const std::string& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo) return std::unexpected("não consegui abrir " + caminho);
    std::ostringstream conteudo;
    conteudo << arquivo.rdbuf();
    auto json = json_ler(conteudo.str());
    if (!json) return std::unexpected(caminho + ": " + json.error());
    if (!json->is_object()) return std::unexpected(caminho + ": esperava um objeto");
    // Replacements are collected here and applied after the loop, so a fault in the last key
    // leaves m_trocados untouched even when earlier keys were good.
    std::map<Endereco, std::string> novos;
    std::optional<std::string> todos;
    for (const auto& [chave, valor] : json->items()) {
        if (chave == "*") {
            if (!valor.is_string() || !e_http(valor.get<std::string>()))
                return std::unexpected(caminho + ": o valor de * não é um endereço http(s)");
            // Held back until every key has been read, so the position of "*" in the file does not
            // matter.
            todos = sem_barra_final(valor.get<std::string>());
            continue;
        }
        const auto e = endereco_por_nome(chave);
        if (!e) return std::unexpected(caminho + ": chave desconhecida " + chave);
        if (!valor.is_string()) return std::unexpected(caminho + ": o valor de " + chave + " não é texto");
        const std::string v = valor.get<std::string>();
        // The domain registry entry is a bare name, so it alone is exempt from the scheme check.
        if (*e != Endereco::registro_dominios_br && !e_http(v)) {
            return std::unexpected(caminho + ": o valor de " + chave + " não é um endereço http(s)");
        }
        novos[*e] = sem_barra_final(v);
    }
    // "*" covers every service the file does not name (the registry's domain name is not an address).
    if (todos) {
        for (const EntradaEndereco& t : kTabelaEnderecos) {
            // try_emplace leaves an existing key alone. With "*" set to A and "groq" set to B,
            // groq keeps B, the registry entry stays out, and every other service gets A.
            if (t.e != Endereco::registro_dominios_br) novos.try_emplace(t.e, *todos);
        }
    }
    // Merges over what was there: services missing from novos keep an earlier definir, but a file
    // with "*" replaces those too, except the registry entry.
    for (auto& [e, v] : novos) m_trocados[e] = std::move(v);
    return {};
}

// Follows a replaced site_produto, so the text changes with the table it is given.
std::string agente_usuario_site(const Enderecos& enderecos) {
    return "QelBrowser/1.0 (+" + enderecos.endereco(Endereco::site_produto) + ")";
}

}  // namespace base
