#pragma once
// How the segment writer turns the objects of a JSON field into terms: every leaf is indexed under its path of
// keys (joined by 0x01; with expand_dots a key "a.b" is the two keys a and b), text leaves through the field's
// analyzer with positions kept per path, other leaves as single terms at position 0.
//
// Term index key of a leaf: field id u32 BE, 'j', the path's unordered id u32 BE (ids in order of first sight in
// the segment, postings/postings_writer.hpp), the leaf's type byte, the value bytes (term_values.hpp; one term per
// token for text). Arrays index each element at the same path (nested arrays flatten into it); null leaves and
// empty objects give nothing. Within one document the positions of text values at one path continue across values
// with a gap of one; every path starts at 0. JSON fields record no field norm.
#include <cstdint>
#include <span>

#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/postings/postings_writer.hpp"
#include "fendra/src/schema/json_path.hpp"
#include "fendra/src/schema/value.hpp"
#include "fendra/src/tokenizer/analyzer.hpp"

namespace fendra::indexer {

// What one walk needs: reused from field to field, reset at the start of each JSON field of each document.
struct JsonIndexingState {
    Term term_buffer = Term::with_capacity(16);
    JsonPathWriter path{false};
    IndexingPositionsPerPath positions;  // by unordered path id; an entry starts at 0/0
};

// Indexes all values of one JSON field of document `doc` (the document passed check_document: each value is an
// object and holds no leaf without a JSON encoding; a value that is not an object is still refused here with
// SchemaError "Expected a Json for field ...", before anything of it is recorded).
[[nodiscard]] FendraResult<void> index_json_values(std::uint32_t doc, Field field, const FieldEntry& entry,
                                                   std::span<const OwnedValue* const> values, Analyzer& analyzer,
                                                   PostingsWriter& writer, IndexingContext& ctx,
                                                   JsonIndexingState& state);

}  // namespace fendra::indexer
