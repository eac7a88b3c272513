// Reader and writer of "meta.json"; the layout is in index_meta.hpp.
#include "fendra/src/index/index_meta_json.hpp"

#include <array>

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/json_reader.hpp"
#include "fendra-common/src/json_writer.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/field_entry_json.hpp"
#include "fendra/src/schema/record_reader.hpp"
#include "fendra/src/schema/utf8.hpp"

namespace fendra {
namespace {

using json::JsonError;
using json::JsonResult;
using json::Value;
using record::FieldSpec;
using record::RecordShape;

// Bundles what the record readers below share, so they differ only in their two message texts: one
// names the expected type, the other also states its element count. That count has to be kept in
// step with the reader's field array.
constexpr RecordShape shape(std::string_view expecting, std::string_view length_text) {
    return {expecting, length_text, record::ExtraElements::TrailingCharacters, true};
}

// The variant result is cast straight to the enum, so the name list must stay in the enum's order:
// Asc is 0, Desc is 1.
JsonResult<Order> order_from_json(const Value& v) {
    return static_cast<Order>(TRY(record::read_unit_variant(v, {"Asc", "Desc"}, false)));
}

JsonResult<IndexSortByField> sort_by_field_from_json(const Value& v) {
    IndexSortByField out;
    // Neither entry supplies a default callback, so both field and order are required once a sort
    // record is present. The lambdas write into out by reference and must run while it is alive.
    std::array<FieldSpec, 2> fields = {
        FieldSpec{"field",
                  [&](const Value& x) -> JsonResult<void> {
                      out.field = TRY(record::read_string(x));
                      return {};
                  }},
        FieldSpec{"order",
                  [&](const Value& x) -> JsonResult<void> {
                      out.order = TRY(order_from_json(x));
                      return {};
                  }},
    };
    TRY(record::read_record(v, shape("struct IndexSortByField", "struct IndexSortByField with 2 elements"), fields));
    return out;
}

// Names are matched exactly and case-sensitively, so "LZ4" ends as an unknown variant. The zstd
// test is a prefix match, so a longer name that begins with zstd gets the same dedicated message
// instead of the generic one.
JsonResult<DocStoreCompressor> compressor_from_json(const Value& v) {
    const std::string name = TRY(record::read_string(v));
    if (name == "none") return DocStoreCompressor::None;
    if (name == "lz4") return DocStoreCompressor::Lz4;
    // This build has no zstd document-store compression; files written with it are refused by name.
    if (name.starts_with("zstd")) {
        return std::unexpected(
            record::custom(v, "unsupported variant `zstd`, please enable Fendra's `zstd-compression` feature"));
    }
    return std::unexpected(record::unknown_variant(v, name, {"none", "lz4"}));
}

// Here each field carries a default callback as its last member, so a settings object may omit any
// of them. An empty object therefore yields the lz4 compressor, the dedicated thread and
// 16384-byte blocks, with no sorting.
JsonResult<IndexSettings> settings_from_json(const Value& v) {
    IndexSettings out;
    // Defaults come from a default-constructed record, so changing an initializer in IndexSettings
    // also changes how files that omit the key are read.
    const IndexSettings defaults;
    std::array<FieldSpec, 4> fields = {
        FieldSpec{"sort_by_field",
                  [&](const Value& x) -> JsonResult<void> {
                      // Null and an absent key both leave the optional empty. The other settings
                      // have no such null branch.
                      if (!x.is_null()) out.sort_by_field = TRY(sort_by_field_from_json(x));
                      return {};
                  },
                  [] {}},
        FieldSpec{"docstore_compression",
                  [&](const Value& x) -> JsonResult<void> {
                      out.docstore_compression = TRY(compressor_from_json(x));
                      return {};
                  },
                  [&] { out.docstore_compression = defaults.docstore_compression; }},
        FieldSpec{"docstore_compress_dedicated_thread",
                  [&](const Value& x) -> JsonResult<void> {
                      out.docstore_compress_dedicated_thread = TRY(record::read_bool(x));
                      return {};
                  },
                  [&] { out.docstore_compress_dedicated_thread = defaults.docstore_compress_dedicated_thread; }},
        FieldSpec{"docstore_blocksize",
                  [&](const Value& x) -> JsonResult<void> {
                      out.docstore_blocksize = TRY(record::read_u64(x));
                      return {};
                  },
                  [&] { out.docstore_blocksize = defaults.docstore_blocksize; }},
    };
    TRY(record::read_record(v, shape("struct IndexSettings", "struct IndexSettings with 4 elements"), fields));
    return out;
}

// Both numbers are required: a deletes record must state how many documents are deleted and at
// which opstamp. Absence of deletes is expressed one level up, in segment_from_json.
JsonResult<segment::DeleteMeta> delete_meta_from_json(const Value& v) {
    segment::DeleteMeta out;
    std::array<FieldSpec, 2> fields = {
        FieldSpec{"num_deleted_docs",
                  [&](const Value& x) -> JsonResult<void> {
                      out.num_deleted_docs = TRY(record::read_u32(x));
                      return {};
                  }},
        FieldSpec{"opstamp",
                  [&](const Value& x) -> JsonResult<void> {
                      out.opstamp = TRY(record::read_u64(x));
                      return {};
                  }},
    };
    TRY(record::read_record(v, shape("struct DeleteMeta", "struct DeleteMeta with 2 elements"), fields));
    return out;
}

// 32 hex digits, the hyphenated form, the hyphenated form in braces or after "urn:uuid:".
JsonResult<segment::SegmentId> segment_id_from_json(const Value& v) {
    const std::string* text = v.as_string();
    if (!text) return std::unexpected(record::invalid_type(v, "a formatted UUID string"));
    std::string_view s = *text;
    // Two braces around 36 characters make 38, so the inner text starts at index 1.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') {
        s = s.substr(1, 36);
    } else if (s.size() == 45 && s.starts_with("urn:uuid:")) {
        // The prefix has 9 characters and the hyphenated form 36, hence the length of 45 above.
        s = s.substr(9);
    }
    // Hyphens at 8, 13, 18 and 23 split 36 characters into groups of 8, 4, 4, 4 and 12. The length
    // test comes first, so the indexing stays in range. Wrappers were removed only from the
    // hyphenated length, so 32 bare digits in braces (34 characters) are refused.
    const bool shaped = s.size() == 32 || (s.size() == 36 && s[8] == '-' && s[13] == '-' && s[18] == '-' && s[23] == '-');
    const auto id = shaped ? segment::SegmentId::from_uuid_string(s) : std::nullopt;
    if (!id) {
        std::string description = "UUID parsing failed: ";
        // A 35-character text fails the shape test and reports its length or layout; a well-shaped
        // text with a letter outside hex reports a character.
        description += shaped ? "invalid character in " : "invalid length or group layout in ";
        // Quotes the text as it stood in the file, including braces or prefix that s has lost.
        append_debug_quoted(description, *text);
        return std::unexpected(record::custom(v, std::move(description)));
    }
    return *id;
}

JsonResult<segment::InnerSegmentMeta> segment_from_json(const Value& v) {
    // Optional because the id has no value until its reader has run; max_doc is required too, so
    // its 0 is just a starting value.
    std::optional<segment::SegmentId> id;
    std::uint32_t max_doc = 0;
    std::optional<segment::DeleteMeta> deletes;
    std::array<FieldSpec, 3> fields = {
        FieldSpec{"segment_id",
                  [&](const Value& x) -> JsonResult<void> {
                      id = TRY(segment_id_from_json(x));
                      return {};
                  }},
        FieldSpec{"max_doc",
                  [&](const Value& x) -> JsonResult<void> {
                      max_doc = TRY(record::read_u32(x));
                      return {};
                  }},
        FieldSpec{"deletes",
                  [&](const Value& x) -> JsonResult<void> {
                      // Null, the form the writer uses for a segment without deletes, is handled
                      // here; the empty default below also accepts a missing key.
                      if (!x.is_null()) deletes = TRY(delete_meta_from_json(x));
                      return {};
                  },
                  [] {}},
    };
    // The return below dereferences id and relies on this call failing when segment_id is absent,
    // which is why that field has no default. Giving it one would break the dereference.
    TRY(record::read_record(v, shape("struct InnerSegmentMeta", "struct InnerSegmentMeta with 3 elements"), fields));
    // A loaded segment has no temporary store: a fresh flag set to false.
    return segment::InnerSegmentMeta{*id, max_doc, deletes, std::make_shared<std::atomic<bool>>(false)};
}

// File order is kept, and the first malformed segment ends the whole read with its error, so no
// partial list is returned.
JsonResult<std::vector<segment::InnerSegmentMeta>> segments_from_json(const Value& v) {
    const auto* elements = v.as_array();
    if (!elements) return std::unexpected(record::invalid_type(v, "a sequence"));
    std::vector<segment::InnerSegmentMeta> out;
    out.reserve(elements->size());
    for (const Value& e : *elements) out.push_back(TRY(segment_from_json(e)));
    return out;
}

// Reads the top-level record without touching an inventory. Segments, schema and opstamp are
// required; index_settings may be missing and then takes the struct's defaults. Whether payload
// may be missing depends on the form of the record.
JsonResult<UntrackedIndexMeta> untracked_from_json(const Value& v) {
    UntrackedIndexMeta out;
    const bool array_form = v.is_array();
    FieldSpec payload{"payload", [&](const Value& x) -> JsonResult<void> {
                          if (!x.is_null()) out.payload = TRY(record::read_string(x));
                          return {};
                      }};
    // In the array form the payload is a required element (null accepted).
    if (!array_form) payload.set_default = [] {};
    // The payload spec is copied into this array, so its default has to be decided before this
    // point.
    std::array<FieldSpec, 5> fields = {
        FieldSpec{"segments",
                  [&](const Value& x) -> JsonResult<void> {
                      out.segments = TRY(segments_from_json(x));
                      return {};
                  }},
        FieldSpec{"index_settings",
                  [&](const Value& x) -> JsonResult<void> {
                      out.index_settings = TRY(settings_from_json(x));
                      return {};
                  },
                  [&] { out.index_settings = IndexSettings{}; }},
        FieldSpec{"schema",
                  [&](const Value& x) -> JsonResult<void> {
                      out.schema = TRY(schema_from_json(x));
                      return {};
                  }},
        FieldSpec{"opstamp",
                  [&](const Value& x) -> JsonResult<void> {
                      out.opstamp = TRY(record::read_u64(x));
                      return {};
                  }},
        payload,
    };
    TRY(record::read_record(v, shape("struct UntrackedIndexMeta", "struct UntrackedIndexMeta with 5 elements"),
                            fields));
    return out;
}

// Inverse of segment_from_json. The deletes key is written in both cases, as an object or as null,
// although the reader would also accept its absence. The temporary-store flag is not written,
// since it describes only a segment held in memory.
Value segment_to_json(const segment::InnerSegmentMeta& s) {
    Value o = Value::object();
    o.insert("segment_id", Value(s.segment_id.hyphenated_string()));
    o.insert("max_doc", Value::from_u64(s.max_doc));
    if (s.deletes) {
        Value d = Value::object();
        d.insert("num_deleted_docs", Value::from_u64(s.deletes->num_deleted_docs));
        d.insert("opstamp", Value::from_u64(s.deletes->opstamp));
        o.insert("deletes", std::move(d));
    } else {
        o.insert("deletes", Value());
    }
    return o;
}

}  // namespace

// Default settings produce just docstore_compression "lz4" and docstore_blocksize 16384. The sort
// and thread keys appear only when they differ from the default, so changing either default would
// change the meaning of files already saved.
Value index_settings_to_json(const IndexSettings& settings) {
    Value o = Value::object();
    if (settings.sort_by_field) {
        Value sort = Value::object();
        sort.insert("field", Value(settings.sort_by_field->field));
        sort.insert("order", Value(settings.sort_by_field->order == Order::Asc ? "Asc" : "Desc"));
        o.insert("sort_by_field", std::move(sort));
    }
    // Two-way choice: an added compressor would be written as "none" until it gets its own name
    // here and in compressor_from_json.
    o.insert("docstore_compression", Value(settings.docstore_compression == DocStoreCompressor::Lz4 ? "lz4" : "none"));
    if (!settings.docstore_compress_dedicated_thread) o.insert("docstore_compress_dedicated_thread", Value(false));
    o.insert("docstore_blocksize", Value::from_u64(settings.docstore_blocksize));
    return o;
}

JsonResult<UntrackedIndexMeta> parse_untracked_index_meta(std::string_view text) {
    // The depth limit bounds how deeply the parsed values can nest.
    const Value root = TRY(json::parse(text, json::ParseOptions{.max_depth = 128}));
    return untracked_from_json(root);
}

// Parsing finishes completely before the first segment is tracked, so a text with a bad last
// segment leaves the inventory as it was.
JsonResult<IndexMeta> index_meta_load(std::string_view text, segment::SegmentMetaInventory& inventory) {
    UntrackedIndexMeta parsed = TRY(parse_untracked_index_meta(text));
    IndexMeta meta{parsed.index_settings, {}, std::move(parsed.schema), parsed.opstamp, std::move(parsed.payload)};
    meta.segments.reserve(parsed.segments.size());
    // Each record is moved into the inventory, and the tracked handles are kept in file order.
    // parsed.segments holds only moved-from entries afterwards.
    for (auto& s : parsed.segments) meta.segments.push_back(inventory.track(std::move(s)));
    return meta;
}

FendraResult<IndexMeta> index_meta_from_file_bytes(std::span<const std::uint8_t> bytes,
                                                   segment::SegmentMetaInventory& inventory) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Checked before parsing, so both the JSON reader and the quoting in the error message below
    // work on valid UTF-8.
    if (!utf8_is_valid(text)) {
        return std::unexpected(
            FendraError::data_corruption_in_file(std::string(kMetaFilepath), "Meta file does not contain valid utf8 file."));
    }
    // The result is inspected by hand instead of through TRY because a JSON error must first
    // become a corruption error that names the file. Its message carries the entire file text, so
    // it can grow as large as the file.
    auto meta = index_meta_load(text, inventory);
    if (!meta) {
        return std::unexpected(FendraError::data_corruption_in_file(
            std::string(kMetaFilepath),
            "Meta file cannot be deserialized. " + meta.error().debug() + ". Content: " + debug_quoted(text)));
    }
    return std::move(*meta);
}

// The inserts follow the key order documented for the file, so moving one changes the layout.
// Segments are written in the order of meta.segments, which is the order a later load returns.
std::string index_meta_to_file_text(const IndexMeta& meta) {
    Value o = Value::object();
    o.insert("index_settings", index_settings_to_json(meta.index_settings));
    Value segments = Value::array();
    for (const auto& s : meta.segments) segments.push(segment_to_json(s.inner()));
    o.insert("segments", std::move(segments));
    o.insert("schema", schema_to_json(meta.schema));
    o.insert("opstamp", Value::from_u64(meta.opstamp));
    // An empty payload string is still written and reads back as present; only a missing optional
    // drops the key.
    if (meta.payload) o.insert("payload", Value(*meta.payload));
    std::string out;
    out.reserve(128);
    json::write_to(out, o, json::Style::Pretty);
    out += '\n';
    return out;
}

// Initialization is positional: settings, no segments, schema, opstamp 0, no payload. Reordering
// the members of IndexMeta requires the same change here and in index_meta_load.
IndexMeta new_index_meta(Schema schema, IndexSettings settings) {
    return IndexMeta{std::move(settings), {}, std::move(schema), 0, std::nullopt};
}

std::string delete_meta_debug(const segment::DeleteMeta& d) {
    return "DeleteMeta { num_deleted_docs: " + std::to_string(d.num_deleted_docs) +
           ", opstamp: " + std::to_string(d.opstamp) + " }";
}

// Adds only the wrapper text; the details come from the inner record's own debug output.
std::string segment_meta_debug(const segment::SegmentMeta& meta) {
    return "Tracked(" + meta.inner().debug() + ")";
}

}  // namespace fendra
