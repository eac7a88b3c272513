/*
 * Converts between column type codes, names and categories, and settles which numerical type a
 * column ends up with. A column's values pass through accept one by one, resolve then picks the
 * type, and coerce_numerical_value brings each value to it. The coercion relies on the flags
 * gathered by accept, so a target they rule out would give wrong numbers.
 */
#include "fendra-columnar/src/value.hpp"

#include <cstdio>
#include <string>

#include "fendra-common/src/fatal.hpp"

namespace fendra::columnar {

std::optional<ColumnType> column_type_from_code(std::uint8_t code) noexcept {
    // The codes 0 to 7 are contiguous, so one bound check covers them all; a new type needs this
    // limit raised.
    if (code > 7) return std::nullopt;
    return static_cast<ColumnType>(code);
}

std::string_view column_type_name(ColumnType t) noexcept {
    switch (t) {
        case ColumnType::I64: return "I64";
        case ColumnType::U64: return "U64";
        case ColumnType::F64: return "F64";
        case ColumnType::Bytes: return "Bytes";
        case ColumnType::Str: return "Str";
        case ColumnType::Bool: return "Bool";
        case ColumnType::IpAddr: return "IpAddr";
        case ColumnType::DateTime: return "DateTime";
    }
    return "?";
}

ColumnTypeCategory column_type_category(ColumnType t) noexcept {
    switch (t) {
        case ColumnType::I64:
        case ColumnType::U64:
        case ColumnType::F64: return ColumnTypeCategory::Numerical;
        case ColumnType::Bytes: return ColumnTypeCategory::Bytes;
        case ColumnType::Str: return ColumnTypeCategory::Str;
        case ColumnType::Bool: return ColumnTypeCategory::Bool;
        case ColumnType::IpAddr: return ColumnTypeCategory::IpAddr;
        case ColumnType::DateTime: return ColumnTypeCategory::DateTime;
    }
    return ColumnTypeCategory::Numerical;
}

std::optional<NumericalType> numerical_type_of(ColumnType t) noexcept {
    const auto code = column_type_code(t);
    if (code > 2) return std::nullopt;
    // The cast works because I64, U64 and F64 have the codes 0, 1 and 2 in both enums, which have
    // to stay in step.
    return static_cast<NumericalType>(code);
}

std::string_view numerical_type_name(NumericalType t) noexcept { return column_type_name(column_type_of(t)); }

CompatibleNumericalTypes CompatibleNumericalTypes::forced(NumericalType t) noexcept {
    CompatibleNumericalTypes c;
    c.m_forced = t;
    return c;
}

// Without a forced type the flags are only ever cleared, so the outcome does not depend on the
// order of values. Recording -1 and then the unsigned 2^63 clears both, and the column resolves to
// F64.
IoResult<void> CompatibleNumericalTypes::accept(const NumericalValue& v) {
    if (m_forced) {
        if (v.type != *m_forced) {
            return std::unexpected(IoError::invalid_input(
                "Input type forbidden. This column has been forced to type " +
                std::string(numerical_type_name(*m_forced)) + ", received " + std::string(numerical_type_name(v.type))));
        }
        return {};
    }
    switch (v.type) {
        case NumericalType::I64:
            if (v.as_i64() < 0) m_fits_u64 = false;
            break;
        case NumericalType::U64:
            // 2^63 - 1 itself already counts as out of the signed range.
            if (v.as_u64() >= static_cast<std::uint64_t>(INT64_MAX)) m_fits_i64 = false;
            break;
        case NumericalType::F64:
            // Any double rules out both integer types, even a whole number such as 2.0.
            m_fits_i64 = false;
            m_fits_u64 = false;
            break;
    }
    return {};
}

NumericalType CompatibleNumericalTypes::resolve() const noexcept {
    if (m_forced) return *m_forced;
    if (m_fits_i64) return NumericalType::I64;
    if (m_fits_u64) return NumericalType::U64;
    return NumericalType::F64;
}

NumericalValue coerce_numerical_value(const NumericalValue& v, NumericalType target) noexcept {
    if (v.type == target) return v;
    switch (target) {
        case NumericalType::I64:
        case NumericalType::U64:
            if (v.type == NumericalType::F64) fatal("internal error: entered unreachable code");
            // Only the tag changes, which keeps the number intact because the flags exclude
            // negatives from U64 and values from 2^63 up from I64.
            return {target, v.bits};
        case NumericalType::F64:
            // Integers beyond 2^53 in magnitude may round here: 9007199254740993 becomes
            // 9007199254740992.0.
            if (v.type == NumericalType::I64) return NumericalValue::from_f64(static_cast<double>(v.as_i64()));
            return NumericalValue::from_f64(static_cast<double>(v.as_u64()));
    }
    return v;
}

}  // namespace fendra::columnar
