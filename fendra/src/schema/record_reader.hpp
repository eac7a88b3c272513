#pragma once
// The reading rules shared by every engine record kept in JSON (meta.json, its schema and the field options):
// a record is an object (keys exact; undeclared keys read over; a declared key twice: "duplicate field `k`";
// required keys missing at the end: "missing field `k`", in declaration order; absent optional keys take their
// defaults) or an array of its values in declaration order. Values are read in the order they appear, so the first
// fault in the text is the one reported. Every error carries the position of the value it is about.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fendra-common/src/json_record.hpp"
#include "fendra-common/src/json_value.hpp"

namespace fendra::record {

using json::JsonError;
using json::JsonResult;
using json::Value;

// One declared member of a record.
struct FieldSpec {
    std::string_view name;
    // Reads the member's value into the record.
    std::function<JsonResult<void>(const Value&)> read;
    // Called when the member is absent; a member without one is required.
    std::function<void()> set_default = {};
};

// What an over-long array form reports: meta.json's records say "trailing characters", the field options
// "invalid length N, expected K elements in sequence".
enum class ExtraElements { TrailingCharacters, InvalidLength };

struct RecordShape {
    std::string_view expecting;        // "struct DateOptions"
    std::string_view length_text;      // "struct DateOptions with 5 elements"
    ExtraElements extra = ExtraElements::InvalidLength;
    bool accept_array = true;
};

[[nodiscard]] JsonResult<void> read_record(const Value& value, const RecordShape& shape, std::span<FieldSpec> fields);

// The engine's common texts and scalar readers ("invalid type: ..., expected a boolean", "expected u32", ...).
using json::duplicate_field;
using json::invalid_type;
using json::missing_field;
using json::invalid_value;
using json::read_bool;
using json::read_string;
using json::read_u32;
using json::read_u64;

[[nodiscard]] JsonError custom(const Value& at, std::string description);
// "unknown variant `x`, expected `a`" / "expected `a` or `b`" / "expected one of `a`, `b`, `c`": two accepted
// names read "or", as the meta.json texts quote them.
[[nodiscard]] JsonError unknown_variant(const Value& at, std::string_view name,
                                        std::initializer_list<std::string_view> variants);

// A unit variant: a string naming it, or an object whose single key names it and whose value is null (or an empty
// object when `allow_empty_object`). Returns the index of the name in `variants`.
[[nodiscard]] JsonResult<std::size_t> read_unit_variant(const Value& v, std::initializer_list<std::string_view> variants,
                                                        bool allow_empty_object);

}  // namespace fendra::record
