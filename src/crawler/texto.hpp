#pragma once
// The visible text of a page's HTML, by one plain scan (no HTML parser): markup dropped, with a blank in place of
// the tags of block elements, line breaks, table cells and list items, and nothing in place of the others;
// comments dropped up to their "-->"; the content of svg, style, script, noscript and template elements skipped;
// white space collapsed to single blanks, then character references decoded. Pure; never fails.
#include <string>
#include <string_view>

namespace qel::crawler {

// The scan alone: the characters outside tags, comments and skipped elements, as they stand, and a blank for
// each tag that separates words.
[[nodiscard]] std::string crawler_texto_cru(std::string_view html);

// The page text: the scan, white space collapsed (split at Unicode white space, joined with single blanks), then
// references decoded once, so a reference that decodes to a blank can leave blanks side by side.
[[nodiscard]] std::string crawler_texto_visivel(std::string_view html);

}  // namespace qel::crawler
