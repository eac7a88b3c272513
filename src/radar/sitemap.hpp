#pragma once
// Reading news sitemaps with plain substring searches (no XML parser): the elements of a tag, the text of the
// first one, the W3C dates sitemaps write, and the headlines of the last three days. Pure functions: broken
// markup gives fewer items, never an error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "radar/noticia.hpp"

namespace qel::radar {

// Headlines older than this, counted back from now, are not kept.
inline constexpr std::int64_t kJanelaSegundos = 259'200;  // three days

// The contents of every "<tag>...</tag>" (the opening mark written exactly, without attributes), in order.
[[nodiscard]] std::vector<std::string_view> radar_blocos(std::string_view texto, std::string_view tag);

// The trimmed text of the first element "<tag ...>...</tag>" (attributes allowed), a CDATA section unwrapped and
// character references decoded; nothing when there is none or it is empty.
[[nodiscard]] std::optional<std::string> radar_texto_da_tag(std::string_view texto, std::string_view tag);

// A W3C date or date-time ("2026-12-15", "2026-12-15T10:00:00-03:00", "...Z") as Unix seconds; nothing when the
// fields cannot be read. Fields are not range-checked: an impossible month or day gives some number, safely.
[[nodiscard]] std::optional<std::int64_t> radar_ler_data(std::string_view texto);

// One <url> entry: its loc, its news or image title, its publication date or lastmod; nothing when one is missing,
// the date is before `corte`, the address is not http(s)-like or the title is adult.
[[nodiscard]] std::optional<Noticia> radar_noticia_do_bloco(std::string_view bloco, std::string_view dominio, std::int64_t corte);

// Every headline of a sitemap published within the three days before `agora` (Unix seconds), in document order.
[[nodiscard]] std::vector<Noticia> radar_sitemap_itens(std::string_view texto, std::string_view dominio, std::int64_t agora);

}  // namespace qel::radar
