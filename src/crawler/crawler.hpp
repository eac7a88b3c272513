#pragma once
// The crawl of one site: each crawl runs on a thread of its own with an event loop of its own, fetches the start
// page and follows the site's links breadth first, within a depth limit and a page budget, obeying robots.txt,
// and hands back every page it gathered, {address, HTML}, once the whole crawl has ended.
//
// The crawl is polite and bounded: one request in flight, a pause between requests, the internal-address guard on
// every request and redirect hop, bodies capped, a time limit per request and for the whole crawl, and a stop at
// the application's exit.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace base {
class Relogio;
}

namespace qel::crawler {

struct PaginaRastreada {
    std::string url;                 // the address answered (after the crawl's own redirect hops within the site)
    std::string html;                // the body as UTF-8 text; empty for an answer that was not a 2xx HTML page
    std::uint32_t profundidade = 0;  // 0 for the start page
};

// The pages in the order fetched, or the thread's error text.
using ResultadoCrawl = std::expected<std::vector<PaginaRastreada>, std::string>;

inline constexpr std::size_t kPilhaThread = 33'554'432;  // 32 MiB
inline constexpr std::uint32_t kProfundidadeMaxima = 2;
inline constexpr long kMaxRedirecionamentos = 5;
inline constexpr std::size_t kMaxBytesPagina = 5u << 20;  // kept in memory, never spilled to a file
// A crawl remembers this many addresses and queues this many pages at most, whatever a link farm offers.
inline constexpr std::size_t kMaxEnderecosVistos = 100'000;
inline constexpr std::size_t kMaxFronteira = 10'000;
inline constexpr std::size_t kMaxBytesUrl = 2048;

struct OpcoesCrawl {
    base::Relogio* relogio = nullptr;                   // null: the real clock
    std::chrono::milliseconds atraso{250};              // pause between two requests (benchmarks set 0)
    std::chrono::milliseconds max_atraso_robots{5000};  // a robots.txt Crawl-delay is honoured up to this
    std::chrono::milliseconds tempo_por_pedido{15000};
    std::chrono::milliseconds prazo{120000};   // the whole crawl
    const std::atomic<bool>* parar = nullptr;  // besides the application's exit (crawler_sinalizar_saida)
    // Every request's user agent: the site one of the caller's address table (base::agente_usuario_site); empty,
    // the one of the built-in addresses.
    std::string agente_usuario;
};

// Runs the crawl on a new thread (32 MiB of stack, no name) and waits for it: the pages, or "não consegui criar a
// thread do crawler: ...", "runtime do crawler: ..." or "a thread do crawler morreu". Blocking: call it from the
// blocking pool. The budget's low 32 bits count the pages fetched.
[[nodiscard]] ResultadoCrawl crawler_thread_iniciar(std::string url, std::uint64_t orcamento);
[[nodiscard]] ResultadoCrawl crawler_thread_iniciar(std::string url, std::uint64_t orcamento, OpcoesCrawl opcoes);

// The thread's body: builds the crawl's single-threaded event loop and runs the crawl on it to completion.
[[nodiscard]] ResultadoCrawl crawler_thread_corpo(const std::string& url, std::uint64_t orcamento, const OpcoesCrawl& opcoes);

// The crawler thread itself around any body: created with the crawl's stack, joined, and anything that escapes
// the body turned into "a thread do crawler morreu".
[[nodiscard]] ResultadoCrawl crawler_thread_com(std::function<ResultadoCrawl()> corpo);

// The application is ending: every crawl stops before its next request (and sleeps no further).
void crawler_sinalizar_saida();

}  // namespace qel::crawler
