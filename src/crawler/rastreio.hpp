#pragma once
// The crawl's own state, one page at a time: the breadth-first frontier, the addresses seen, the robots.txt of
// each origin, the pause between requests and the limits. The event loop of the crawler thread drives it
// (crawler_rodar); it is not shared with any other thread.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/relogio.hpp"
#include "base/url_curl.hpp"
#include "crawler/crawler.hpp"
#include "crawler/robots.hpp"

namespace qel::crawler {

class Rastreio {
public:
    Rastreio(std::string_view url, std::uint64_t orcamento, OpcoesCrawl opcoes);

    // Fetches the next page of the frontier (skipping what robots.txt forbids); false once the crawl is over
    // (frontier empty, budget spent, deadline passed or stop asked).
    [[nodiscard]] bool passo();
    [[nodiscard]] std::vector<PaginaRastreada> tomar_paginas() { return std::move(m_paginas); }

    // Whether an address belongs to the crawled site: the start host with or without "www.", http or https, on the
    // start's port or the scheme's default one.
    [[nodiscard]] bool mesmo_site(const base::UrlResolvida& u) const;

private:
    struct Item {
        base::UrlResolvida url;
        std::uint32_t profundidade = 0;
    };

    [[nodiscard]] bool acabou() const;
    [[nodiscard]] bool parado() const;  // stop asked or deadline passed
    const Robots& robots_de(const base::UrlResolvida& u);
    void esperar_vez();
    void buscar(const Item& item);
    void enfileirar(base::UrlResolvida url, std::uint32_t profundidade);

    OpcoesCrawl m_opcoes;
    std::unique_ptr<base::Relogio> m_relogio_proprio;
    base::Relogio* m_relogio = nullptr;
    std::optional<base::UrlResolvida> m_inicio;
    std::string m_host_site;  // the start host without a leading "www."
    std::uint32_t m_orcamento = 0;
    std::uint32_t m_buscadas = 0;
    base::Instante m_prazo{};
    std::optional<base::Instante> m_ultimo_pedido;
    std::deque<Item> m_fronteira;
    std::unordered_set<std::string> m_vistos;    // queued or fetched
    std::unordered_set<std::string> m_buscados;  // fetched (a redirect may land on an address seen before)
    std::map<std::string, Robots> m_robots;      // by origin "scheme://host:port"
    std::vector<PaginaRastreada> m_paginas;
};

}  // namespace qel::crawler
