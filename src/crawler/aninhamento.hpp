#pragma once
// Bounds the work an HTML parser does on a hostile page before the links are read. A tree builder's cost grows
// with the depth of open elements for every tag, so a page of a million nested <div> (or misnested <a><div></a>)
// would hold the crawl for hours. This pass keeps what links need and bounds the rest:
//   - formatting elements (b, i, font...) are dropped: they mean nothing for links and are what misnesting feeds on;
//   - an element opened past kMaxAninhamento open ones is dropped (<a>, <area>, <base> and <meta> are always kept);
//   - after kMaxEtiquetas tags the page is cut.
// The depth is counted by a stack of names that an end tag pops only when it closes the top (after elements whose
// end is implied), so no sequence of tags keeps the real tree deep while the count stays low.
#include <cstddef>
#include <string>
#include <string_view>

namespace qel::crawler {

inline constexpr std::size_t kMaxAninhamento = 256;
inline constexpr std::size_t kMaxEtiquetas = 100'000;

[[nodiscard]] std::string crawler_limitar_aninhamento(std::string_view html);

}  // namespace qel::crawler
