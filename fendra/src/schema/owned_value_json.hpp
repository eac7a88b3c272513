#pragma once
// Document values from JSON values.
#include "fendra-common/src/json_value.hpp"
#include "fendra/src/schema/value.hpp"

namespace fendra {

// null: Null; booleans: Bool; an integer that fits i64: I64, a larger one that fits u64: U64, any other number: F64;
// a string that is not empty, starts with an ASCII digit and is wholly an RFC 3339 date-time: Date (in UTC), any
// other string: Str; arrays and objects element by element (object keys in byte order, a repeated key keeping the
// later value).
[[nodiscard]] OwnedValue owned_value_from_json(const json::Value& value);

}  // namespace fendra
