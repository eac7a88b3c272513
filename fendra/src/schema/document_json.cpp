/*
 * Builds a Document from a JSON object under the control of a schema, and renders a Document as
 * JSON. On the way in, document_from_json resolves each member name to a field, and field_value
 * converts by the field's declared type, not by the look of the JSON; the first mismatch ends the
 * call with an error. On the way out, document_to_json checks the field ids, gathers the values by
 * field and renders them with value_to_json. The two directions are not inverses: a date is read
 * from a string but written as an integer.
 */
#include "fendra/src/schema/document_json.hpp"

#include <algorithm>
#include <limits>

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/owned_value_json.hpp"

namespace fendra {
namespace {

FendraError refused(const FieldEntry& entry, std::string_view expected, const json::Value& value) {
    return FendraError::invalid_argument("document: field " + debug_quoted(entry.name()) + " expects " +
                                         std::string(expected) + ", got " + value.unexpected_description());
}

// Converts one JSON value to the kind the field declares. Null and the spreading of arrays are
// handled by document_from_json, so an array that arrives here is refused like any other mismatch.
FendraResult<OwnedValue> field_value(const FieldEntry& entry, const json::Value& value) {
    const FieldType& type = entry.field_type();
    switch (type.kind()) {
    case FieldTypeKind::Text:
        if (const std::string* s = value.as_string()) return OwnedValue(*s);
        return std::unexpected(refused(entry, "a string", value));
    case FieldTypeKind::U64:
        if (const std::uint64_t* v = value.as_u64()) return OwnedValue(*v);
        return std::unexpected(refused(entry, "an unsigned integer", value));
    case FieldTypeKind::I64:
        if (const std::int64_t* v = value.as_i64()) return OwnedValue(*v);
        // A value held as unsigned is accepted while it fits: 9223372036854775807 is taken,
        // 9223372036854775808 is refused instead of turning negative.
        if (const std::uint64_t* v = value.as_u64(); v && *v <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
            return OwnedValue(static_cast<std::int64_t>(*v));
        }
        return std::unexpected(refused(entry, "a signed integer", value));
    case FieldTypeKind::F64:
        if (const double* v = value.as_f64()) return OwnedValue(*v);
        // Integers are accepted for a float field, but those beyond 2^53 may be rounded:
        // 9007199254740993 is stored as 9007199254740992.
        if (const std::uint64_t* v = value.as_u64()) return OwnedValue(static_cast<double>(*v));
        if (const std::int64_t* v = value.as_i64()) return OwnedValue(static_cast<double>(*v));
        return std::unexpected(refused(entry, "a number", value));
    case FieldTypeKind::Bool:
        if (const bool* v = value.as_bool()) return OwnedValue(*v);
        return std::unexpected(refused(entry, "a boolean", value));
    case FieldTypeKind::Date:
        // A string that does not parse as a date falls through to the same refusal as a value that
        // is not a string.
        if (const std::string* s = value.as_string()) {
            if (const std::optional<DateTime> date = parse_rfc3339(*s)) return OwnedValue(*date);
        }
        return std::unexpected(refused(entry, "an RFC 3339 date", value));
    case FieldTypeKind::JsonObject:
        if (value.is_object()) return owned_value_from_json(value);
        return std::unexpected(refused(entry, "an object", value));
    // These kinds leave the switch and get the error below whatever the value is.
    case FieldTypeKind::Facet:
    case FieldTypeKind::Bytes:
    case FieldTypeKind::IpAddr:
        break;
    }
    return std::unexpected(FendraError::invalid_argument("document: field " + debug_quoted(entry.name()) + " of type " +
                                                         std::string(field_type_tag(type.kind())) +
                                                         " is not read from JSON"));
}

// Picks the JSON form by the type held in the variant, calling itself for array elements and
// object members. The last branch takes whatever type is left, so a new alternative needs its own
// branch or it would be rendered as an IP address.
json::Value value_to_json(const OwnedValue& value) {
    return std::visit(
        [](const auto& v) -> json::Value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) return json::Value(v);
            else if constexpr (std::is_same_v<T, std::uint64_t>) return json::Value::from_u64(v);
            else if constexpr (std::is_same_v<T, std::int64_t>) return json::Value::from_i64(v);
            else if constexpr (std::is_same_v<T, double>) return json::Value::from_f64(v);
            else if constexpr (std::is_same_v<T, bool>) return json::Value(v);
            else if constexpr (std::is_same_v<T, NullValue>) return json::Value();
            else if constexpr (std::is_same_v<T, ArrayValue>) {
                json::Value array = json::Value::array();
                for (const OwnedValue& element : v) array.push(value_to_json(element));
                return array;
            } else if constexpr (std::is_same_v<T, ObjectValue>) {
                json::Value object = json::Value::object();
                for (const auto& [key, element] : v.entries()) object.insert(key, value_to_json(element));
                return object;
            } else if constexpr (std::is_same_v<T, DateTime>) {
                // Written as nanoseconds since the epoch: one second past it is 1000000000.
                return json::Value::from_i64(v.into_timestamp_nanos());
            } else if constexpr (std::is_same_v<T, FacetValue>) {
                // Zero bytes separate the path's segments in the encoded form, which has no
                // leading slash: a, zero byte, b becomes "/a/b", and an empty path becomes "/".
                std::string path;
                for (const char c : v.encoded) path.push_back(c == '\0' ? '/' : c);
                return json::Value("/" + path);
            } else if constexpr (std::is_same_v<T, BytesValue>) {
                // Only the length is shown; the content does not reach the JSON.
                return json::Value("<" + std::to_string(v.bytes.size()) + " bytes>");
            } else if constexpr (std::is_same_v<T, PreTokenizedString>) {
                // The tokens are dropped and the text alone is kept.
                return json::Value(v.text);
            } else {
                return json::Value("<ip address>");
            }
        },
        value.value);
}

}  // namespace

FendraResult<Document> document_from_json(const Schema& schema, const json::Value& object) {
    const std::vector<json::Member>* members = object.as_object();
    if (!members) {
        return std::unexpected(
            FendraError::invalid_argument("document: expected an object, got " + object.unexpected_description()));
    }
    Document document;
    for (const json::Member& member : *members) {
        const std::optional<Field> field = schema.field_by_name(member.key);
        // This comes before the null test, so an unknown name is an error even when its value is
        // null.
        if (!field) return std::unexpected(FendraError::invalid_argument("document: unknown field " + debug_quoted(member.key)));
        const FieldEntry& entry = schema.entry(*field);
        if (member.value.is_null()) continue;
        // An array stands for several values of one field: ["a", null, "b"] adds two, and an empty
        // array adds none. A JSON object field is left out of this, so an array given to it
        // reaches field_value and is refused.
        if (const std::vector<json::Value>* values = member.value.as_array(); values && !member.value.is_object() &&
                                                                              entry.field_type().kind() != FieldTypeKind::JsonObject) {
            for (const json::Value& value : *values) {
                if (value.is_null()) continue;
                document.add(*field, TRY(field_value(entry, value)));
            }
        } else {
            document.add(*field, TRY(field_value(entry, member.value)));
        }
    }
    return document;
}

FendraResult<json::Value> document_to_json(const Schema& schema, const Document& document) {
    // Must come before the loop, which looks up each id in the schema and relies on its being
    // there.
    TRY(check_document_fields(schema, document));
    // A vector searched by name, not a map, keeps the fields in the order of their first value.
    // The pairs (tag, a), (n, 5), (tag, b) become tag with [a, b], then n with [5].
    std::vector<std::pair<std::string, std::vector<json::Value>>> fields;
    for (const auto& [field, value] : document.pairs()) {
        const std::string& name = schema.entry(field).name();
        auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
        // Inserting may move the vector's storage, so the iterator is taken anew from the
        // insertion.
        if (it == fields.end()) it = fields.insert(fields.end(), {name, {}});
        it->second.push_back(value_to_json(value));
    }
    json::Value object = json::Value::object();
    for (auto& [name, values] : fields) {
        // A lone value is written bare, so a document read from {"tag": ["a"]} comes back as
        // {"tag": "a"}; an array appears from two values on.
        if (values.size() == 1) {
            object.insert(name, std::move(values.front()));
            continue;
        }
        json::Value array = json::Value::array();
        for (json::Value& value : values) array.push(std::move(value));
        object.insert(name, std::move(array));
    }
    return object;
}

}  // namespace fendra
