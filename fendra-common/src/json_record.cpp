/*
 * Reads parsed JSON values into typed results and builds the errors for values that do not fit.
 * read_record walks an object by key or an array by index and hands each declared field to the
 * caller's visitor, which can use the read_* functions to convert it. A wrong type and a right
 * type out of range give different errors, both placed at the value's own position. The first
 * error stops the reading.
 */
#include "fendra-common/src/json_record.hpp"

#include <limits>
#include <vector>

namespace fendra::json {

JsonError invalid_type(const Value& found, std::string_view expected) {
    return JsonError("invalid type: " + found.unexpected_description() + ", expected " + std::string(expected),
                     found.position());
}

JsonError invalid_value(const Value& found, std::string_view expected) {
    return JsonError("invalid value: " + found.unexpected_description() + ", expected " + std::string(expected),
                     found.position());
}

// The position is passed in because a length, unlike a Value, carries none.
JsonError invalid_length(std::size_t length, std::string_view expected, Position at) {
    return JsonError("invalid length " + std::to_string(length) + ", expected " + std::string(expected), at);
}

JsonError duplicate_field(std::string_view key, Position at) {
    return JsonError("duplicate field `" + std::string(key) + "`", at);
}

JsonError missing_field(std::string_view key, Position at) {
    return JsonError("missing field `" + std::string(key) + "`", at);
}

JsonError unknown_variant(std::string_view variant, std::span<const std::string_view> expected, Position at) {
    std::string text = "unknown variant `" + std::string(variant) + "`, ";
    if (expected.empty()) {
        text += "there are no variants";
    } else if (expected.size() == 1) {
        text += "expected `" + std::string(expected[0]) + "`";
    } else {
        // For the variants `a` and `b` the text ends in "expected one of `a`, `b`".
        text += "expected one of ";
        for (std::size_t k = 0; k < expected.size(); ++k) {
            if (k > 0) text += ", ";
            text += "`" + std::string(expected[k]) + "`";
        }
    }
    return JsonError(std::move(text), at);
}

JsonResult<void> read_record(const Value& value, std::string_view record_name, std::span<const FieldSpec> fields,
                             const FieldVisitor& visit) {
    const std::string struct_text = "struct " + std::string(record_name);
    if (const auto* members = value.as_object()) {
        // One flag per declared field, serving both the duplicate check and the search for missing
        // fields afterwards.
        std::vector<bool> seen(fields.size(), false);
        for (const Member& m : *members) {
            std::size_t field = fields.size();
            for (std::size_t k = 0; k < fields.size(); ++k) {
                if (fields[k].name == m.key) {
                    field = k;
                    break;
                }
            }
            if (field == fields.size()) continue;  // undeclared: read over
            // Checked before the visit, so a field is visited at most once. Repeated undeclared
            // keys never get this far.
            if (seen[field]) return std::unexpected(duplicate_field(m.key, m.key_position));
            seen[field] = true;
            // Visits run in document order and before missing fields are looked for, so the
            // visitor may have stored some fields by the time an error is returned.
            if (auto r = visit(field, m.value); !r) return r;
        }
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (!seen[k] && fields[k].required == Required::Always) {
                return std::unexpected(missing_field(fields[k].name, value.position()));
            }
        }
        return {};
    }
    if (const auto* items = value.as_array()) {
        // In an array the field order is the layout: element k belongs to fields[k]. With three
        // fields that are all required, a two-element array fails with "invalid length 2".
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k >= items->size()) {
                if (fields[k].required == Required::Never) continue;
                return std::unexpected(invalid_length(k, struct_text + " with " + std::to_string(fields.size()) +
                                                             " elements",
                                                      value.position()));
            }
            if (auto r = visit(k, (*items)[k]); !r) return r;
        }
        // Surplus elements are refused, whereas surplus object keys are ignored; five elements for
        // three fields give "invalid length 5".
        if (items->size() > fields.size()) {
            return std::unexpected(invalid_length(items->size(), "fewer elements in array", value.position()));
        }
        return {};
    }
    return std::unexpected(invalid_type(value, struct_text));
}

JsonResult<bool> read_bool(const Value& v) {
    if (const bool* b = v.as_bool()) return *b;
    return std::unexpected(invalid_type(v, "a boolean"));
}

JsonResult<std::string> read_string(const Value& v) {
    if (const auto* s = v.as_string()) return *s;
    return std::unexpected(invalid_type(v, "a string"));
}

JsonResult<std::uint64_t> read_u64(const Value& v) {
    if (const auto* u = v.as_u64()) return *u;
    // A negative integer is an invalid value, while 1.0 or a string is an invalid type. An integer
    // too large for u64 was parsed as a double, so it is an invalid type too.
    if (v.as_i64()) return std::unexpected(invalid_value(v, "u64"));
    return std::unexpected(invalid_type(v, "u64"));
}

JsonResult<std::uint32_t> read_u32(const Value& v) {
    if (const auto* u = v.as_u64()) {
        // Tested before the cast, which would otherwise wrap 4294967296 to 0.
        if (*u <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(*u);
        return std::unexpected(invalid_value(v, "u32"));
    }
    if (v.as_i64()) return std::unexpected(invalid_value(v, "u32"));
    return std::unexpected(invalid_type(v, "u32"));
}

JsonResult<std::int64_t> read_i64(const Value& v) {
    if (const auto* i = v.as_i64()) return *i;
    // The parser stores integers without a minus sign as u64, so ordinary positive numbers arrive
    // by this branch; 9223372036854775808 is the first one refused.
    if (const auto* u = v.as_u64()) {
        if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(*u);
        }
        return std::unexpected(invalid_value(v, "i64"));
    }
    return std::unexpected(invalid_type(v, "i64"));
}

JsonResult<double> read_f64(const Value& v) {
    if (const auto* d = v.as_f64()) return *d;
    // Integers are accepted as well, but above 2^53 they may round: 9007199254740993 becomes
    // 9007199254740992.
    if (const auto* u = v.as_u64()) return static_cast<double>(*u);
    if (const auto* i = v.as_i64()) return static_cast<double>(*i);
    return std::unexpected(invalid_type(v, "f64"));
}

}  // namespace fendra::json
