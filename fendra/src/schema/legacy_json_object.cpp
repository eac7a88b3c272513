#include "fendra/src/schema/legacy_json_object.hpp"

#include "fendra-common/src/json_reader.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/binary_document.hpp"
#include "fendra/src/schema/owned_value_json.hpp"
#include "fendra/src/schema/record_reader.hpp"

namespace fendra {
namespace {

bool is_json_whitespace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The length of the JSON text from `start` to just past the bracket that closes the one at `start`, or none when
// the bytes end first. Brackets inside strings (escapes included) do not count; the reader checks the rest.
std::optional<std::size_t> bracketed_length(ByteCursor bytes, std::size_t start) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const std::uint8_t c = bytes[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<ObjectValue, DeserializeError> legacy_json_object_read(ByteCursor& cursor) {
    std::size_t start = 0;
    while (start < cursor.size() && is_json_whitespace(cursor[start])) ++start;
    // Only the object is parsed; what follows it belongs to the next value.
    std::size_t end = cursor.size();
    if (start < cursor.size() && cursor[start] == '{') {
        if (const auto len = bracketed_length(cursor, start)) end = *len;
    }
    const std::string_view text(reinterpret_cast<const char*>(cursor.data()), end);
    const auto parsed = json::parse(text, json::ParseOptions{.max_depth = 128});
    if (!parsed) return std::unexpected(DeserializeError::custom(parsed.error().display()));
    if (!parsed->is_object()) {
        return std::unexpected(DeserializeError::custom(record::invalid_type(*parsed, "a map").display()));
    }
    cursor = cursor.subspan(end);

    // Written in the stored object form and read back, as a stored object would be: dates keep whole
    // microseconds, and a repeated key keeps its later value.
    const OwnedValue converted = owned_value_from_json(*parsed);
    std::vector<std::uint8_t> scratch;
    if (auto written = binary_value_serialize(scratch, converted); !written) {
        return std::unexpected(DeserializeError(written.error()));
    }
    ByteCursor reread(scratch);
    reread = reread.subspan(1);  // the object's code byte
    OwnedValue value = TRY(binary_value_deserialize(reread, ValueType::Object));
    return std::move(std::get<ObjectValue>(value.value));
}

}  // namespace fendra
