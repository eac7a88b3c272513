#pragma once
// The records of an index folder's "meta.json": what the index is at its last commit.
//
// File form: one JSON object pretty-printed with two-blank indentation, then a line feed. Keys in written order:
//   "index_settings"  {"sort_by_field" (only when set): {"field", "order": "Asc"|"Desc"},
//                      "docstore_compression": "none"|"lz4",
//                      "docstore_compress_dedicated_thread" (only when false),
//                      "docstore_blocksize"}
//   "segments"        [{"segment_id": hyphenated lower-case UUID, "max_doc", "deletes": null or
//                       {"num_deleted_docs", "opstamp"}}]
//   "schema"          the field entries (fendra/src/schema/field_entry_json.hpp)
//   "opstamp"
//   "payload"         only when there is one
// Every omission is exactly a default of the reader, so a saved file reads back to an equal record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendra/src/store/footer.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/segment/segment_meta.hpp"

namespace fendra {

enum class Order : std::uint8_t { Asc, Desc };

struct IndexSortByField {
    std::string field;
    Order order = Order::Asc;
    friend bool operator==(const IndexSortByField&, const IndexSortByField&) = default;
};

struct IndexSettings {
    std::optional<IndexSortByField> sort_by_field;
    DocStoreCompressor docstore_compression = DocStoreCompressor::Lz4;
    bool docstore_compress_dedicated_thread = true;
    std::uint64_t docstore_blocksize = 16384;  // 16 KiB
    friend bool operator==(const IndexSettings&, const IndexSettings&) = default;
};

// meta.json as parsed, before its segments are registered in an inventory.
struct UntrackedIndexMeta {
    std::vector<segment::InnerSegmentMeta> segments;
    IndexSettings index_settings;
    Schema schema;
    std::uint64_t opstamp = 0;
    std::optional<std::string> payload;
};

struct IndexMeta {
    IndexSettings index_settings;
    std::vector<segment::SegmentMeta> segments;
    Schema schema;
    std::uint64_t opstamp = 0;
    std::optional<std::string> payload;
};

// "DeleteMeta { num_deleted_docs: 3, opstamp: 17 }".
[[nodiscard]] std::string delete_meta_debug(const segment::DeleteMeta& deletes);
// "Tracked(InnerSegmentMeta { ... })".
[[nodiscard]] std::string segment_meta_debug(const segment::SegmentMeta& meta);

}  // namespace fendra
