#pragma once
// The crawl commands' work: the seed list from the popular-domain list, the start-up crawl that walks it a few
// sites per run from where the previous run stopped, and the crawl for a search term (the site a word of the term
// names, plus six sites spread over the list) whose every added page goes out as a live result at once.
//
// What they need of the application is one value, AmbienteCrawl, so tests run them against fake sites with their
// own seeds and probe. The crawls of one call run one after another; pages go to the index on the caller's thread.
#include "busca/resultado.hpp"
#include "crawler/crawler.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::indexador {

struct Indexador;

inline constexpr std::size_t kSementesPorRodada = 8;
inline constexpr std::uint64_t kOrcamentoRodada = 60;
inline constexpr std::uint64_t kOrcamentoTermo = 15;
inline constexpr std::size_t kSitesEspalhados = 6;
inline constexpr std::string_view kEventoAoVivo = "indexador-resultado-ao-vivo";

struct AmbienteCrawl {
    // One bounded crawl of one site, blocking: its pages or its error text.
    std::function<crawler::ResultadoCrawl(const std::string& site, std::uint64_t orcamento)> crawlear;
    // The official-site probe of a term (crawler_site_oficial), blocking.
    std::function<std::optional<std::string>(std::string_view termo)> site_oficial;
    // Read before each seed of the start-up crawl.
    std::function<bool()> escondida;
    // A live result's JSON, {"termo", "resultado"}.
    std::function<void(const std::string& payload)> emitir;
};

// Every line of the list text trimmed of white space, empty lines skipped, "https://" put in front; in order.
[[nodiscard]] std::vector<std::string> crawler_sementes(std::string_view texto_lista);

// The crawl of one site awaited: the crawl's own pages or error text, or "crawler não terminou: ..." when the
// crawl ended by an exception.
[[nodiscard]] crawler::ResultadoCrawl crawler_iniciar(const AmbienteCrawl& ambiente, const std::string& site, std::uint64_t orcamento);

// Up to 8 seeds from the saved position (mod the list's length), stopping before a seed while the application
// is hidden; then the position of the first seed not crawled is saved. The pages added.
//
// Both crawls stop at the first page the index cannot write (a full disk, a refused write; see
// crawler_pagina_texto) and answer that failure instead of a count: the pages after it could not be written
// either, and a count would tell the user nothing went wrong. The seed being crawled then counts as not crawled.
[[nodiscard]] std::expected<std::uint64_t, std::string> indexador_crawlear_agora(Indexador& indexador,
                                                                                 const std::filesystem::path& pasta_dados,
                                                                                 const std::vector<std::string>& sementes,
                                                                                 const AmbienteCrawl& ambiente);

// The official site (every page offered to the index) and the spread seeds (only pages whose lower-cased HTML
// holds a word of the term); each page added is emitted with the term as received. The pages added; a blank
// term does nothing.
[[nodiscard]] std::expected<std::uint64_t, std::string> indexador_crawlear_por_termo(
    Indexador& indexador, const std::filesystem::path& pasta_dados, const std::string& termo,
    const std::vector<std::string>& sementes, const AmbienteCrawl& ambiente);

// The payload of one live result: {"termo": the term as received, "resultado": the result}.
[[nodiscard]] std::string indexador_ao_vivo_json(const std::string& termo, const busca::ResultadoBusca& resultado);

}  // namespace qel::indexador
