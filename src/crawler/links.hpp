#pragma once
// The links a crawl may follow from one page, read with a real HTML parser: <a href> and <area href>, resolved
// against the page's address or its first <base href>; links marked rel="nofollow" are left out, and a page whose
// <meta name="robots"> says "nofollow" (or "none") gives none. Pure; broken markup gives fewer links, never an error.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/url_curl.hpp"

namespace qel::crawler {

// A page's links are read up to this many: a link farm cannot make one page cost more than that.
inline constexpr std::size_t kMaxLinksPorPagina = 2000;

// `html` is the page as UTF-8 text; `url_pagina` its (normalised) address. The links come normalised
// (base::url_resolver), http and https only, in document order, without repeats.
[[nodiscard]] std::vector<base::UrlResolvida> crawler_extrair_links(std::string_view html, std::string_view url_pagina);

}  // namespace qel::crawler
