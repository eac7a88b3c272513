/*
 * Turns a fetched page into index text, offers it to the index and reports one of three outcomes:
 * a search result when the page was written, nothing when there was no text or the index refused
 * it, an error when the write failed. The same text serves the index and, cut short, the result's
 * summary. A failed write sets the kept failure and a successful one clears it, while a refusal
 * leaves it as it was.
 */
#include "indexador/pagina_texto.hpp"

#include "base/log.hpp"
#include "base/texto.hpp"
#include "crawler/pagina.hpp"
#include "crawler/texto.hpp"
#include "indexador/estado.hpp"
#include "indexador/paginas.hpp"
#include "indexador/texto_do_erro.hpp"

#include <fmt/core.h>

namespace qel::indexador {

namespace {

// Relies on the trimmed view pointing into texto: the pointer difference is the number of leading
// bytes to skip, so "  ab " gives "ab " with its trailing blank kept. All-blank input is answered
// first, without that subtraction.
std::string_view sem_espacos_no_inicio(std::string_view texto) {
    const std::string_view aparado = base::texto::aparar(texto);
    return aparado.empty() ? std::string_view() : texto.substr(static_cast<std::size_t>(aparado.data() - texto.data()));
}

}  // namespace

std::optional<std::string> crawler_texto_indice(std::string_view html, std::string_view titulo) {
    const std::string texto = crawler::crawler_texto_visivel(html);
    if (base::texto::aparar(texto).empty()) return std::nullopt;
    std::string_view corpo = texto;
    if (corpo.starts_with(titulo)) corpo.remove_prefix(titulo.size());
    corpo = sem_espacos_no_inicio(corpo);
    const std::string descricao = crawler::crawler_descricao(html);
    // When the page text was only the title, corpo is empty here and the result is still a string,
    // not nullopt, so such a page goes on to the index.
    if (descricao.empty()) return std::string(corpo);
    return descricao + " " + std::string(corpo);
}

std::expected<std::optional<busca::ResultadoBusca>, std::string> crawler_pagina_texto(Indexador& indexador,
                                                                                       const std::filesystem::path& pasta_dados,
                                                                                       std::string_view url, std::string_view html) {
    if (html.empty()) return std::nullopt;
    const std::string titulo = crawler::crawler_titulo(html);
    const auto texto = crawler_texto_indice(html, titulo);
    if (!texto) return std::nullopt;
    const std::string host = crawler::crawler_formas_url(url);
    auto adicionada = indexador_adicionar_pagina(indexador, pasta_dados, url, titulo, *texto, host);
    if (!adicionada) {
        // The person reads what went wrong in Portuguese; the engine's own text, with the system's code, goes to the log.
        std::string erro = std::string(kErroGravacao) + std::string(indexador_texto_do_erro(adicionada.error()));
        indexador_falha_definir(indexador, pasta_dados, erro);
        // On stderr as well: a write that fails is the user's disk, not a detail of the crawl.
        base::log_linha("indexador", fmt::format("falha ao indexar {}: {}", url, adicionada.error().display()));
        return std::unexpected(std::move(erro));
    }
    if (!*adicionada) return std::nullopt;
    indexador_falha_definir(indexador, pasta_dados, std::nullopt);
    return busca::ResultadoBusca{std::string(url), titulo, std::string(base::texto::primeiros_caracteres(*texto, kCaracteresResumo)), host};
}

std::optional<std::string> indexador_falha_gravacao(Indexador& indexador) {
    std::lock_guard t(indexador.trava_falha);
    return indexador.falha_gravacao;
}

}  // namespace qel::indexador
