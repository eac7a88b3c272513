#pragma once
// The JSON form of schema field entries and their options, as meta.json keeps them:
//   {"name": "title", "type": "text", "options": {...}}
// Options keys are written in declaration order, with the omissions that the reader's defaults restore exactly:
//   text       indexing (only when indexed), stored, fast, coerce (only when true)
//   numeric    indexed, fieldnorms, fast, stored, coerce (only when true)
//   date       indexed, fieldnorms, fast, stored, precision
//   facet      stored
//   bytes      indexed, fieldnorms, fast, stored
//   json       stored, indexing (null when not indexed), fast, expand_dots_enabled
//   ip_addr    fast, stored, indexed, fieldnorms
// "fast" of text and JSON fields is a flag or {"with_tokenizer": name}.
#include "fendra-common/src/json_value.hpp"
#include "fendra/src/schema/schema.hpp"

namespace fendra {

[[nodiscard]] json::Value field_type_options_to_json(const FieldType& type);
// {"name", "type", "options"}.
[[nodiscard]] json::Value field_entry_to_json(const FieldEntry& entry);
// The schema array, in field-id order.
[[nodiscard]] json::Value schema_to_json(const Schema& schema);

[[nodiscard]] json::JsonResult<TextOptions> text_options_from_json(const json::Value& v);
[[nodiscard]] json::JsonResult<NumericOptions> numeric_options_from_json(const json::Value& v);
[[nodiscard]] json::JsonResult<DateOptions> date_options_from_json(const json::Value& v);
[[nodiscard]] json::JsonResult<FacetOptions> facet_options_from_json(const json::Value& v);
[[nodiscard]] json::JsonResult<BytesOptions> bytes_options_from_json(const json::Value& v);
[[nodiscard]] json::JsonResult<JsonObjectOptions> json_object_options_from_json(const json::Value& v);
[[nodiscard]] json::JsonResult<IpAddrOptions> ip_addr_options_from_json(const json::Value& v);

// One field entry object; the name is not validated (stored names are kept as written).
[[nodiscard]] json::JsonResult<FieldEntry> field_entry_from_json(const json::Value& v);
// The schema array: entries in array order become fields 0, 1, ...; a repeated name fails with
// "duplicate field name `x` in schema".
[[nodiscard]] json::JsonResult<Schema> schema_from_json(const json::Value& v);

}  // namespace fendra
