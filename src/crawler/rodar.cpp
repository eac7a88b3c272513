#include "crawler/rodar.hpp"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "crawler/rastreio.hpp"

namespace qel::crawler {

asio::awaitable<ResultadoCrawl> crawler_rodar(std::string url, std::uint64_t orcamento, OpcoesCrawl opcoes) {
    Rastreio rastreio(url, orcamento, opcoes);
    const auto executor = co_await asio::this_coro::executor;
    // One page per turn of the loop: the crawl's own timers and tasks, if any, run between two pages.
    while (rastreio.passo()) co_await asio::post(executor, asio::use_awaitable);
    co_return rastreio.tomar_paginas();
}

}  // namespace qel::crawler
