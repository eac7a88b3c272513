#pragma once
// The older stored form of a JSON object (code 8): its JSON text with no length before it.
#include <expected>

#include "fendra-common/src/vint.hpp"
#include "fendra/src/error/deserialize_error.hpp"
#include "fendra/src/schema/value.hpp"

namespace fendra {

// Parses one JSON object from the cursor (whitespace before it skipped, nothing after its closing brace consumed,
// nesting limited to 128 levels), then converts it as a stored object would read back: dates keep whole
// microseconds. A JSON error is Custom holding the JSON reader's message.
[[nodiscard]] std::expected<ObjectValue, DeserializeError> legacy_json_object_read(ByteCursor& cursor);

}  // namespace fendra
