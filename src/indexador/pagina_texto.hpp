#pragma once
// A crawled page (address and HTML) turned into what the local index keeps, handed to the index, and, when the
// index took it, the search result that the crawl commands count and push to the pages.
#include "busca/resultado.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace qel::indexador {

struct Indexador;

// The index text: the description, a blank and the body text when there is a description, else the body text;
// the body text is the page text with the title taken off its front (byte for byte) and leading white space
// removed. None when the page text is empty or blank.
[[nodiscard]] std::optional<std::string> crawler_texto_indice(std::string_view html, std::string_view titulo);

// Nothing for an empty HTML, a page without visible text, a page the index refused, or an index error (logged
// with the address). Blocks on the index's writer lock and commit.
[[nodiscard]] std::optional<busca::ResultadoBusca> crawler_pagina_texto(Indexador& indexador, const std::filesystem::path& pasta_dados,
                                                                         std::string_view url, std::string_view html);

}  // namespace qel::indexador
