/*
 * Drives the reading of parsed JSON from tables that the caller supplies. read_record walks the
 * members or elements of a value and hands each to the callback of the matching FieldSpec, then
 * settles the fields that got no value. read_unit_variant maps a name to its index in a list. The
 * first error ends the call, and whatever earlier callbacks have written stays written, so a
 * record is complete only after success.
 */
#include "fendra/src/schema/record_reader.hpp"

#include <vector>

#include "fendra-common/src/try.hpp"

namespace fendra::record {

JsonError custom(const Value& at, std::string description) {
    return JsonError(std::move(description), at.position());
}

JsonError unknown_variant(const Value& at, std::string_view name, std::initializer_list<std::string_view> variants) {
    std::string text = "unknown variant `" + std::string(name) + "`, expected ";
    if (variants.size() == 1) {
        text += "`" + std::string(*variants.begin()) + "`";
    } else if (variants.size() == 2) {
        text += "`" + std::string(*variants.begin()) + "` or `" + std::string(*(variants.begin() + 1)) + "`";
    } else {
        text += "one of ";
        bool first = true;
        for (const auto v : variants) {
            if (!first) text += ", ";
            first = false;
            text += "`" + std::string(v) + "`";
        }
    }
    return JsonError(std::move(text), at.position());
}

JsonResult<void> read_record(const Value& value, const RecordShape& shape, std::span<FieldSpec> fields) {
    if (const auto* members = value.as_object()) {
        // One flag per declared field, by index: it catches a second use of a key and later tells
        // which fields still need a default.
        std::vector<bool> seen(fields.size(), false);
        for (const json::Member& m : *members) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].name != m.key) continue;
                // Checked before the read, so the second value never reaches the callback.
                if (seen[i]) return std::unexpected(json::duplicate_field(m.key, m.value.position()));
                seen[i] = true;
                TRY(fields[i].read(m.value));
                break;
            }
        }
        // Runs only after all members were read, so a bad value is reported ahead of a missing
        // key.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (seen[i]) continue;
            if (!fields[i].set_default) {
                return std::unexpected(json::missing_field(fields[i].name, value.position()));
            }
            fields[i].set_default();
        }
        return {};
    }
    if (const auto* elements = value.as_array(); elements && shape.accept_array) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i < elements->size()) {
                TRY(fields[i].read((*elements)[i]));
            } else if (fields[i].set_default) {
                fields[i].set_default();
            } else {
                // i is the index of the first required field without an element: with three
                // required fields and one element the text says "invalid length 1".
                return std::unexpected(JsonError("invalid length " + std::to_string(i) + ", expected " +
                                                     std::string(shape.length_text),
                                                 value.position()));
            }
        }
        // Surplus is checked last, so a bad element in a declared place is reported first. Five
        // elements for three fields give "invalid length 5, expected 3 elements in sequence"
        // unless the shape asks for the other text.
        if (elements->size() > fields.size()) {
            if (shape.extra == ExtraElements::TrailingCharacters) {
                return std::unexpected(JsonError("trailing characters", value.position()));
            }
            const std::size_t n = fields.size();
            return std::unexpected(JsonError("invalid length " + std::to_string(elements->size()) + ", expected " +
                                                 std::to_string(n) + (n == 1 ? " element" : " elements") +
                                                 " in sequence",
                                             value.position()));
        }
        return {};
    }
    return std::unexpected(invalid_type(value, shape.expecting));
}

JsonResult<std::size_t> read_unit_variant(const Value& v, std::initializer_list<std::string_view> variants,
                                          bool allow_empty_object) {
    const auto index_of = [&](const std::string& name) -> JsonResult<std::size_t> {
        std::size_t i = 0;
        for (const auto candidate : variants) {
            if (candidate == name) return i;
            ++i;
        }
        return std::unexpected(unknown_variant(v, name, variants));
    };
    if (const std::string* s = v.as_string()) return index_of(*s);
    if (const auto* members = v.as_object()) {
        if (members->size() != 1) {
            return std::unexpected(JsonError("invalid value: map, expected map with a single key", v.position()));
        }
        const json::Member& only = members->front();
        // The key is resolved before its value is looked at, so an unknown name is reported ahead
        // of a value of the wrong kind.
        const std::size_t index = TRY(index_of(only.key));
        const auto* inner = only.value.as_object();
        if (!only.value.is_null() && !(allow_empty_object && inner && inner->empty())) {
            return std::unexpected(invalid_type(only.value, "unit"));
        }
        return index;
    }
    return std::unexpected(invalid_type(v, "string or map"));
}

}  // namespace fendra::record
