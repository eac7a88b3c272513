#pragma once
// The visible text of a page's HTML, by one plain scan (no HTML parser): markup dropped with nothing in its place,
// the content of svg, style, script, noscript and template elements skipped, white space collapsed to single
// blanks, then character references decoded. Pure; never fails.
#include <string>
#include <string_view>

namespace qel::crawler {

// The scan alone: the characters outside tags and outside skipped elements, as they stand.
[[nodiscard]] std::string crawler_texto_cru(std::string_view html);

// The page text: the scan, white space collapsed (split at Unicode white space, joined with single blanks), then
// references decoded once, so a reference that decodes to a blank can leave blanks side by side.
[[nodiscard]] std::string crawler_texto_visivel(std::string_view html);

}  // namespace qel::crawler
