#pragma once
// Documents to and from JSON objects, for tools that feed an index from JSON lines and print what it stores.
//
// Reading: every member names a field of the schema and holds one value, or an array of values, of the field's
// type: text fields take strings; u64, i64 and f64 fields numbers that fit; bool fields booleans; date fields RFC
// 3339 strings; JSON-object fields objects. null members are skipped. Anything else is refused with an
// InvalidArgument naming the field, so a bad line never reaches the writer.
#include "fendra-common/src/json_value.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/schema/value.hpp"

namespace fendra {

[[nodiscard]] FendraResult<Document> document_from_json(const Schema& schema, const json::Value& object);

// Members in the document's order; a field with several values becomes an array; facets, bytes and addresses as
// their debug text. A field the schema does not have (a damaged stored document) is DataCorruption
// (check_document_fields).
[[nodiscard]] FendraResult<json::Value> document_to_json(const Schema& schema, const Document& document);

}  // namespace fendra
