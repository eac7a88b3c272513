#pragma once
// The value bytes a document value gets in a term, appended to a term buffer that already holds its header (and,
// for a JSON leaf, its path id and type byte). The encodings of schema/term.hpp, so that terms of one field sort
// like their values:
//   u64    the value, 8 bytes big-endian
//   i64    value xor 2^63, 8 bytes big-endian
//   f64    the bits xor 2^63 when the sign is clear, every bit flipped when it is set, 8 bytes big-endian
//   bool   0 or 1 as a u64, 8 bytes big-endian
//   date   nanoseconds truncated toward zero to whole seconds, then as an i64
//   bytes  unchanged                       ip  the 16 octets of the IPv6 form, network order
#include <optional>

#include "fendra/src/schema/field_type.hpp"
#include "fendra/src/schema/term.hpp"
#include "fendra/src/schema/value.hpp"

namespace fendra::indexer {

// The term type of a single-term value (numbers, booleans, dates, bytes, IP addresses), or nothing for text, facets,
// arrays, objects and null.
[[nodiscard]] std::optional<TermType> single_term_type(const OwnedValue& value) noexcept;

// Appends the value bytes of a single-term value (single_term_type must have given a type).
void append_term_value(Term& term, const OwnedValue& value);

}  // namespace fendra::indexer
