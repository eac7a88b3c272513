#pragma once
// Reading and writing "meta.json" (the form is described in index_meta.hpp).
#include <span>
#include <string>
#include <string_view>

#include "fendra-common/src/json_value.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index_meta.hpp"

namespace fendra {

// The same name the directory layer watches and garbage collection always keeps.
inline constexpr std::string_view kMetaFilepath = segment::META_FILEPATH;

// Parses the text: one object (nesting limited to 128 levels), only JSON whitespace after it.
[[nodiscard]] json::JsonResult<UntrackedIndexMeta> parse_untracked_index_meta(std::string_view text);
// Parses, then registers every segment in file order; nothing is registered when parsing fails.
[[nodiscard]] json::JsonResult<IndexMeta> index_meta_load(std::string_view text,
                                                          segment::SegmentMetaInventory& inventory);
// The file's bytes to an IndexMeta: DataCorruption of "meta.json" with "Meta file does not contain valid utf8
// file." or "Meta file cannot be deserialized. <error debug>. Content: <text debug>".
[[nodiscard]] FendraResult<IndexMeta> index_meta_from_file_bytes(std::span<const std::uint8_t> bytes,
                                                                 segment::SegmentMetaInventory& inventory);

// The file's text: the pretty form and a final line feed.
[[nodiscard]] std::string index_meta_to_file_text(const IndexMeta& meta);
// The first meta of a new index: no segments, opstamp 0, no payload.
[[nodiscard]] IndexMeta new_index_meta(Schema schema, IndexSettings settings);

[[nodiscard]] json::Value index_settings_to_json(const IndexSettings& settings);

}  // namespace fendra
