#pragma once
// The quick answer: one result per site that a search term names (by name in the popular-domain list, else the
// site a word of the term leads to), from the sites' front pages fetched at once and waited for 2.95 s at most;
// a site not read in time gives a result made of its name. Every page read is offered to the local index.
#include "base/relogio.hpp"
#include "busca/resultado.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Runtime;
}

namespace qel::indexador {

struct Indexador;

inline constexpr std::size_t kMaxSitesResposta = 5;
inline constexpr std::chrono::milliseconds kTempoBaixarSite{2800};
inline constexpr std::chrono::milliseconds kEsperaResposta{2950};
inline constexpr std::string_view kAgenteDesktop =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/128.0.0.0 Safari/537.36";
inline constexpr std::string_view kIdiomasAceitos = "pt-BR,pt;q=0.9,en;q=0.8";

// A front page read: the address after redirects and the body as text.
struct PaginaBaixada {
    std::string url;
    std::string html;
};

struct AmbienteResposta {
    base::Runtime& runtime;  // the fetches run on its blocking pool
    base::Relogio& relogio;  // the 2.95 s wait
    std::function<std::vector<std::string>(std::string_view termo, std::size_t limite)> sites_por_nome;
    std::function<std::optional<std::string>(std::string_view termo)> site_oficial;
    // One fetch, blocking; gives up when `cancelado` turns true.
    std::function<std::optional<PaginaBaixada>(const std::string& url, std::shared_ptr<const std::atomic<bool>> cancelado)> baixar;
};

// GET with the desktop agent and Accept-Language, redirects followed, 2.8 s for the whole exchange, outside
// addresses only; a 2xx answer's body decoded by its declared charset (UTF-8 when none). Nothing otherwise.
[[nodiscard]] std::optional<PaginaBaixada> crawler_tarefa_baixar(const std::string& url, std::shared_ptr<const std::atomic<bool>> cancelado);

// One record per site, in the list's order: from the page (the index's result when the index took it), or from
// the site's name when its slot is empty.
[[nodiscard]] std::vector<busca::ResultadoBusca> crawler_extrair_pagina(const std::vector<std::string>& sites,
                                                                       const std::vector<std::optional<PaginaBaixada>>& slots,
                                                                       Indexador& indexador, const std::filesystem::path& pasta_dados);

// Repeated domains (leading "www." ignored) kept once: the first, unless it has no summary and a later one has.
[[nodiscard]] std::vector<busca::ResultadoBusca> indexador_sem_dominios_repetidos(std::vector<busca::ResultadoBusca> registros);

[[nodiscard]] std::vector<busca::ResultadoBusca> indexador_resposta_rapida(Indexador& indexador, const std::filesystem::path& pasta_dados,
                                                                          std::string_view termo, const AmbienteResposta& ambiente);

}  // namespace qel::indexador
