// The crawler thread: one POSIX thread per crawl, with a stack of its own size and no name (the logical name
// "crawler" is the log's), running the crawl's single-threaded event loop.
#include <pthread.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "base/log.hpp"
#include "crawler/crawler.hpp"
#include "crawler/rodar.hpp"
#include "crawler/saida.hpp"

namespace qel::crawler {
namespace {

std::atomic<bool> g_saida{false};

struct Dados {
    std::function<ResultadoCrawl()> corpo;
    std::optional<ResultadoCrawl> resultado;  // empty when the body did not return
};

void* entrada(void* p) {
    auto* d = static_cast<Dados*>(p);
    // Nothing may leave a thread entry: whatever escapes the crawl ends it with the thread's failure.
    try {
        d->resultado = d->corpo();
    } catch (const std::exception& e) {
        base::log("crawler", "a thread do crawler morreu: {}", e.what());
        d->resultado.reset();
    } catch (...) {
        base::log("crawler", "a thread do crawler morreu");
        d->resultado.reset();
    }
    d->corpo = nullptr;  // the body's captures go with the thread that used them
    return nullptr;
}

}  // namespace

bool crawler_saida_sinalizada() noexcept { return g_saida.load(std::memory_order_relaxed); }

void crawler_sinalizar_saida() { g_saida.store(true, std::memory_order_relaxed); }

ResultadoCrawl crawler_thread_com(std::function<ResultadoCrawl()> corpo) {
    Dados dados{std::move(corpo), std::nullopt};
    pthread_attr_t attr;
    int r = pthread_attr_init(&attr);
    if (r != 0) return std::unexpected(std::string("não consegui criar a thread do crawler: ") + std::strerror(r));
    r = pthread_attr_setstacksize(&attr, kPilhaThread);
    pthread_t id{};
    if (r == 0) r = pthread_create(&id, &attr, entrada, &dados);
    pthread_attr_destroy(&attr);
    if (r != 0) return std::unexpected(std::string("não consegui criar a thread do crawler: ") + std::strerror(r));
    if (const int j = pthread_join(id, nullptr); j != 0) return std::unexpected(std::string("a thread do crawler morreu"));
    if (!dados.resultado) return std::unexpected(std::string("a thread do crawler morreu"));
    return std::move(*dados.resultado);
}

ResultadoCrawl crawler_thread_corpo(const std::string& url, std::uint64_t orcamento, const OpcoesCrawl& opcoes) {
    std::optional<asio::io_context> loop;
    try {
        loop.emplace(1);  // one thread: the crawl's tasks never need a lock among themselves
    } catch (const std::exception& e) {
        return std::unexpected(std::string("runtime do crawler: ") + e.what());
    }
    std::optional<ResultadoCrawl> resultado;
    std::exception_ptr falha;
    asio::co_spawn(*loop, crawler_rodar(url, orcamento, opcoes), [&](std::exception_ptr e, ResultadoCrawl r) {
        if (e)
            falha = e;
        else
            resultado = std::move(r);
    });
    loop->run();
    if (falha) std::rethrow_exception(falha);  // the thread entry turns it into the thread's failure
    if (!resultado) throw std::runtime_error("o laço do crawler parou sem resultado");
    return std::move(*resultado);
}

ResultadoCrawl crawler_thread_iniciar(std::string url, std::uint64_t orcamento) {
    return crawler_thread_iniciar(std::move(url), orcamento, OpcoesCrawl{});
}

ResultadoCrawl crawler_thread_iniciar(std::string url, std::uint64_t orcamento, OpcoesCrawl opcoes) {
    return crawler_thread_com([url = std::move(url), orcamento, opcoes] { return crawler_thread_corpo(url, orcamento, opcoes); });
}

}  // namespace qel::crawler
