/*
 * Converts a parsed JSON tree into document values by recursion, one call per nested element,
 * choosing the narrowest fitting number type and recognising dates inside strings.
 */
#include "fendra/src/schema/owned_value_json.hpp"

#include <limits>

namespace fendra {

OwnedValue owned_value_from_json(const json::Value& value) {
    switch (value.kind()) {
        case json::Value::Kind::Null: return OwnedValue(NullValue{});
        case json::Value::Kind::Bool: return OwnedValue(*value.as_bool());
        case json::Value::Kind::Number:
            if (const auto* u = value.as_u64()) {
                // I64 is preferred so that small positive and negative integers share a type:
                // 9223372036854775807 becomes I64, 9223372036854775808 becomes U64.
                if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    return OwnedValue(static_cast<std::int64_t>(*u));
                }
                return OwnedValue(*u);
            }
            if (const auto* i = value.as_i64()) return OwnedValue(*i);
            return OwnedValue(*value.as_f64());
        case json::Value::Kind::String: {
            const std::string& s = *value.as_string();
            // The cheap digit test avoids a date parse for ordinary words. A string such as "2024
            // report" passes it, fails the parse and stays Str.
            if (!s.empty() && s[0] >= '0' && s[0] <= '9') {
                if (const auto date = parse_rfc3339(s)) return OwnedValue(*date);
            }
            return OwnedValue(s);
        }
        case json::Value::Kind::Array: {
            ArrayValue elements;
            elements.reserve(value.as_array()->size());
            for (const json::Value& e : *value.as_array()) elements.push_back(owned_value_from_json(e));
            return OwnedValue(std::move(elements));
        }
        case json::Value::Kind::Object: {
            ObjectValue object;
            // Members are inserted in source order, which is what lets the later of two equal keys
            // win.
            for (const json::Member& m : *value.as_object()) object.insert(m.key, owned_value_from_json(m.value));
            return OwnedValue(std::move(object));
        }
    }
    return OwnedValue(NullValue{});
}

}  // namespace fendra
