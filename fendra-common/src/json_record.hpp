#pragma once
// Reading engine records out of a parsed JSON value with the engine's common rules and exact error texts:
//
//   - a record is an object (keys compared exactly; undeclared keys are read over and ignored; a declared key seen
//     twice fails with "duplicate field `k`"; at the end the first required key missing, in declaration order,
//     fails with "missing field `k`"), or an array of its values in declaration order (a missing element without
//     a default fails with "invalid length i, expected struct X with n elements"; extra elements with
//     "invalid length n, expected fewer elements in array");
//   - any other kind fails with "invalid type: <what was found>, expected struct X".
//
//   constexpr FieldSpec kFields[] = {{"segments", Required::Always}, {"payload", Required::InArrayOnly}};
//   TRY(read_record(value, "UntrackedIndexMeta", kFields, [&](std::size_t field, const Value& v) -> JsonResult<void> {
//       ...  // called in document order, once per present field
//   }));
//
// Every error carries the position of the value (or key) it is about, as the reader reports positions.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "fendra-common/src/json_value.hpp"

namespace fendra::json {

enum class Required {
    Always,       // object form: missing field; array form: invalid length
    InArrayOnly,  // optional key in the object form, but a required element in the array form
    Never,        // has a default in both forms
};

struct FieldSpec {
    std::string_view name;
    Required required = Required::Always;
};

using FieldVisitor = std::function<JsonResult<void>(std::size_t field, const Value& value)>;

// `record_name` is the record's bare name ("IndexSettings"); texts say "struct IndexSettings".
[[nodiscard]] JsonResult<void> read_record(const Value& value, std::string_view record_name,
                                           std::span<const FieldSpec> fields, const FieldVisitor& visit);

// Error texts, for readers that check more than the common rules.
[[nodiscard]] JsonError invalid_type(const Value& found, std::string_view expected);
[[nodiscard]] JsonError invalid_value(const Value& found, std::string_view expected);
[[nodiscard]] JsonError invalid_length(std::size_t length, std::string_view expected, Position at);
[[nodiscard]] JsonError duplicate_field(std::string_view key, Position at);
[[nodiscard]] JsonError missing_field(std::string_view key, Position at);
// "unknown variant `x`, expected one of `a`, `b`" ("expected `a`" for one, "there are no variants" for none).
[[nodiscard]] JsonError unknown_variant(std::string_view variant, std::span<const std::string_view> expected,
                                        Position at);

// Scalar readers with the standard texts ("invalid type: string \"x\", expected a boolean",
// "invalid value: integer `-1`, expected u64", "invalid value: integer `5000000000`, expected u32").
[[nodiscard]] JsonResult<bool> read_bool(const Value& v);
[[nodiscard]] JsonResult<std::string> read_string(const Value& v);
[[nodiscard]] JsonResult<std::uint64_t> read_u64(const Value& v);
[[nodiscard]] JsonResult<std::uint32_t> read_u32(const Value& v);
[[nodiscard]] JsonResult<std::int64_t> read_i64(const Value& v);
[[nodiscard]] JsonResult<double> read_f64(const Value& v);

}  // namespace fendra::json
