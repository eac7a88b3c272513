#pragma once
// The check a document passes before the segment writer records anything of it, so that a document that does not
// fit the schema is refused whole and never leaves half of itself in the segment (postings of its first fields, a
// fast value, a field norm) under an id that is then given to the next document.
//
// Refused, with the error naming the field:
//   a field id outside the schema                    InvalidArgument "Document field #7 is not in the schema"
//   in a field that is indexed or fast: in a typed field (number, boolean, date, bytes, IP address) a value of
//   another type, in a facet field a value that is not a facet, in a JSON field a value that is not an object
//                                                    SchemaError "Expected a U64 for field \"count\""
//   inside a JSON object, a facet, bytes, IP address or pre-tokenized leaf (JSON has no encoding for them)
//                                                    SchemaError "Facet support in dynamic fields is not yet
//                                                    implemented (field \"attrs\")" and the like
//   in a fast JSON field, a non-text leaf under a key holding a 0 byte (its column name cannot hold one)
// Text fields take text and pre-tokenized values; other values there are skipped when indexing, as before. Fields
// that are only stored take any value.
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/schema/value.hpp"

namespace fendra::indexer {

[[nodiscard]] FendraResult<void> check_document(const Schema& schema, const Document& document);

// "Expected a U64 for field \"count\"".
[[nodiscard]] FendraError expected_type_error(TermType expected, const std::string& field_name);

}  // namespace fendra::indexer
