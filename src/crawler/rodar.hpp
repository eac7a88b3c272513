#pragma once
// The crawl as a task of the crawler thread's own event loop (only the thread body and tests include this: it
// brings in asio).
#include <asio/awaitable.hpp>

#include <string>

#include "crawler/crawler.hpp"

namespace qel::crawler {

// Crawls the site of `url` within the budget's low 32 bits of pages. Never fails with a text: an unreachable site
// or a refused start address gives pages with empty HTML, or none.
[[nodiscard]] asio::awaitable<ResultadoCrawl> crawler_rodar(std::string url, std::uint64_t orcamento, OpcoesCrawl opcoes);

}  // namespace qel::crawler
