#pragma once
// Every outside service address the application talks to, with its production default, in one table. Code asks
// its table for an address by name and builds its request from it; nothing else in the code base spells a
// service host.
//
// A table is a plain value: the application owns one as a managed state (qel::enderecos(app)) and hands it, or
// the one address they need, to the code below it; a test builds its own. Tests point entries at fakes on
// 127.0.0.1, either with Enderecos::definir or with a JSON file named by the variable QEL_TESTE_ENDERECOS (like
// QEL_TESTE_LOG and QEL_TESTE_URL, a test switch, read by Enderecos::do_ambiente when a host sets up): an object
// whose keys are the names below and whose values are http or https addresses. A file that does not read, an
// unknown key or a value that is not an http(s) address is ignored as a whole with one log line, so a typo never
// sends a test to a real service half-configured. The key "*" gives every service the file does not name that
// address (a closed local port, typically), so a test cannot reach a service it forgot.

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace base {

enum class Endereco {
    site_produto,      // the product's own site (user agent, sign-in page)
    servidor_produto,  // the product's server (REST interface, updates)
    servidor_chat,     // the chat service; the page opens its socket at the same host (https → wss) under /ws
    cambio,            // exchange rates (ECB reference rates)
    geocodificacao,    // place names to coordinates
    previsao,          // forecast and UTC offset of a place
    wikipedia_pt,
    wiktionary_pt,
    wikimedia_commons,
    wikidata,
    wikidata_sparql,
    openalex,
    musicbrainz,
    camara_deputados,
    photon,
    openverse,
    favicons,
    lista_bloqueio,
    hub_modelos,
    gemini,
    groq,
    youtube,
    openstreetmap,
    dicio,
    indice_web,            // the downloaded web index, up to and including the release prefix "indice-"
    registro_dominios_br,  // a bare domain name, not an address
    upload_wikimedia,      // the media upload host of Wikipedia's images
    // The pages the home search box opens (origins; the page adds each one's question path).
    busca_web,
    ia_perplexity,
    ia_chatgpt,
    ia_claude,
    ia_grok,
    icones_sites,       // the favicon service the pages ask first (the `favicons` one is their fallback)
    modelos_traducao,   // the file host of the translation models (its origin; model addresses must start with it)
    registro_traducao,  // the registry of translation models (records with each file's address, size and digest)
    // Public pages cited as sources by the knowledge trails (their data interfaces are the entries above).
    wikiquote_pt,
    camara_deputados_site,
    openalex_site,
};

inline constexpr std::size_t kTotalEnderecos = static_cast<std::size_t>(Endereco::openalex_site) + 1;

[[nodiscard]] std::string_view endereco_nome(Endereco e);
[[nodiscard]] std::string_view endereco_padrao(Endereco e);

// Copied freely; like any value, not changed while another thread reads it (a host sets its table up before
// anything runs, a test before it hands the table on).
class Enderecos {
public:
    // Every entry at its default.
    Enderecos() = default;
    // The defaults with the file named by QEL_TESTE_ENDERECOS applied, when it is set; a file with any fault is
    // ignored as a whole, with one log line. What the executable and qel-comando start from.
    [[nodiscard]] static Enderecos do_ambiente();

    // The current address (no trailing "/").
    [[nodiscard]] std::string endereco(Endereco e) const;
    void definir(Endereco e, std::string valor);
    // Reads a file of the form described above; on any fault nothing changes and the error says what was wrong.
    [[nodiscard]] std::expected<void, std::string> carregar_arquivo(const std::string& caminho);

private:
    std::map<Endereco, std::string> m_trocados;
};

// The user agent of requests to outside services and sites: "QelBrowser/1.0 (+<product site>)".
[[nodiscard]] std::string agente_usuario_site(const Enderecos& enderecos);

}  // namespace base
