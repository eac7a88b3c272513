#pragma once
// A crawled page (address and HTML) turned into what the local index keeps, handed to the index, and, when the
// index took it, the search result that the crawl commands count and push to the pages.
#include "busca/resultado.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qel::indexador {

struct Indexador;

// The index text: the description, a blank and the body text when there is a description, else the body text;
// the body text is the page text with the title taken off its front (byte for byte) and leading white space
// removed. None when the page text is empty or blank.
[[nodiscard]] std::optional<std::string> crawler_texto_indice(std::string_view html, std::string_view titulo);

// Said of a page the index could not write, before what went wrong (indexador_texto_do_erro).
inline constexpr std::string_view kErroGravacao = "não consegui gravar no índice local: ";

// Nothing for an empty HTML, a page without visible text or a page the index refused (adult, or the size cap);
// an index error (the page could not be written: a full disk, a refused write) is this error, kErroGravacao and
// what went wrong in Portuguese, kept in the state until a later page is written; the log has the address and the
// engine's own text. Blocks on the
// index's writer lock and commit.
[[nodiscard]] std::expected<std::optional<busca::ResultadoBusca>, std::string> crawler_pagina_texto(
    Indexador& indexador, const std::filesystem::path& pasta_dados, std::string_view url, std::string_view html);

// The failure the last crawl's write met, or nothing (see Indexador::falha_gravacao).
[[nodiscard]] std::optional<std::string> indexador_falha_gravacao(Indexador& indexador);

}  // namespace qel::indexador
