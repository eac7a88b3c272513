/*
 * Pins down the rules for column types and for the mappings that turn typed values into unsigned
 * integers. The first tests cover the stored type codes, then how a column settles on one
 * numerical type and how values are converted to it. The rest check that the signed,
 * floating-point, boolean and address mappings hit exact values; the signed, floating-point and
 * address ones must also invert without loss.
 */
#include "fendra-columnar/src/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace fendra::columnar {
namespace {

TEST(ColumnType, CodesNamesAndCategories) {
    struct Case {
        std::uint8_t code;
        std::string_view name;
        ColumnTypeCategory category;
        std::optional<NumericalType> numerical;
    };
    // The codes are written out as literals so that renumbering a type fails here.
    const Case cases[] = {
        {0, "I64", ColumnTypeCategory::Numerical, NumericalType::I64},
        {1, "U64", ColumnTypeCategory::Numerical, NumericalType::U64},
        {2, "F64", ColumnTypeCategory::Numerical, NumericalType::F64},
        {3, "Bytes", ColumnTypeCategory::Bytes, std::nullopt},
        {4, "Str", ColumnTypeCategory::Str, std::nullopt},
        {5, "Bool", ColumnTypeCategory::Bool, std::nullopt},
        {6, "IpAddr", ColumnTypeCategory::IpAddr, std::nullopt},
        {7, "DateTime", ColumnTypeCategory::DateTime, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = column_type_from_code(c.code);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(column_type_code(*t), c.code);
        EXPECT_EQ(column_type_name(*t), c.name);
        EXPECT_EQ(column_type_category(*t), c.category);
        EXPECT_EQ(numerical_type_of(*t), c.numerical);
    }
    // 8 is the first code past the table and 255 the largest a byte can hold; both must be
    // refused.
    EXPECT_FALSE(column_type_from_code(8).has_value());
    EXPECT_FALSE(column_type_from_code(255).has_value());
}

TEST(CompatibleNumericalTypes, ResolvesTheNarrowestTypeThatHoldsEveryValue) {
    struct Case {
        const char* name;
        std::vector<NumericalValue> values;
        NumericalType expected;
    };
    // The signed type is kept only while unsigned values stay strictly below this limit: 2^63 - 2
    // resolves to I64 and 2^63 - 1 to U64. Once a negative value is present as well, a huge one
    // leaves only F64.
    const std::uint64_t kI64Max = static_cast<std::uint64_t>(INT64_MAX);
    const Case cases[] = {
        {"no value", {}, NumericalType::I64},
        {"u64 below 2^63-1 stays signed", {NumericalValue::from_u64(5), NumericalValue::from_u64(kI64Max - 1)}, NumericalType::I64},
        {"2^63-1 itself makes it unsigned",
         {NumericalValue::from_u64(5), NumericalValue::from_u64(kI64Max - 1), NumericalValue::from_u64(kI64Max)},
         NumericalType::U64},
        {"negative and huge give f64", {NumericalValue::from_i64(-1), NumericalValue::from_u64(kI64Max + 1)}, NumericalType::F64},
        {"any f64 gives f64", {NumericalValue::from_i64(3), NumericalValue::from_f64(0.5)}, NumericalType::F64},
        {"negative only stays signed", {NumericalValue::from_i64(-7)}, NumericalType::I64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // accept gathers what it has seen, so each case needs a fresh object.
        CompatibleNumericalTypes t;
        for (const auto& v : c.values) ASSERT_TRUE(t.accept(v).has_value());
        EXPECT_EQ(t.resolve(), c.expected);
    }
}

TEST(CompatibleNumericalTypes, ForcedColumnRefusesOtherTypesEvenWhenTheyFit) {
    auto t = CompatibleNumericalTypes::forced(NumericalType::I64);
    // The value 1 would fit in an I64, but a forced column compares the type of the input, not its
    // size. The refusal leaves the column usable, as the accept of -3 below shows.
    const auto r = t.accept(NumericalValue::from_u64(1));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Input type forbidden. This column has been forced to type I64, received U64");
    EXPECT_TRUE(t.accept(NumericalValue::from_i64(-3)).has_value());
    EXPECT_EQ(t.resolve(), NumericalType::I64);
}

TEST(CoerceNumericalValue, ConvertsToTheResolvedType) {
    EXPECT_EQ(coerce_numerical_value(NumericalValue::from_u64(9), NumericalType::I64), NumericalValue::from_i64(9));
    EXPECT_EQ(coerce_numerical_value(NumericalValue::from_i64(9), NumericalType::U64), NumericalValue::from_u64(9));
    EXPECT_EQ(coerce_numerical_value(NumericalValue::from_i64(-1), NumericalType::F64), NumericalValue::from_f64(-1.0));
    // 2^63 is a power of two, so a double holds it exactly and the comparison needs no tolerance.
    EXPECT_EQ(coerce_numerical_value(NumericalValue::from_u64(1ull << 63), NumericalType::F64),
              NumericalValue::from_f64(9223372036854775808.0));
    // No conversion from F64 to I64 exists, so asking for one ends the process; the death test
    // runs the call in a child process and matches its error output.
    EXPECT_DEATH((void)coerce_numerical_value(NumericalValue::from_f64(1.5), NumericalType::I64),
                 "internal error: entered unreachable code");
}

TEST(ValueMaps, I64MapPinsTheEnds) {
    // The four values show a shift by 2^63: the smallest i64 lands on 0, and -1 and 0 stay
    // neighbours across the middle, so unsigned order matches signed order.
    EXPECT_EQ(i64_to_u64(INT64_MIN), 0u);
    EXPECT_EQ(i64_to_u64(-1), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_EQ(i64_to_u64(0), 0x8000000000000000u);
    EXPECT_EQ(i64_to_u64(INT64_MAX), 0xFFFFFFFFFFFFFFFFu);
    for (std::int64_t v : {INT64_MIN, std::int64_t{-1}, std::int64_t{0}, INT64_MAX}) EXPECT_EQ(u64_to_i64(i64_to_u64(v)), v);
}

TEST(ValueMaps, F64MapIsStrictlyIncreasingAndExactlyInvertible) {
    const double inf = std::numeric_limits<double>::infinity();
    // The list must stay in ascending order, with -0.0 before 0.0, since each entry is compared
    // with the one before it.
    const std::vector<double> ordered = {-inf, -1e300, -1.0, -std::numeric_limits<double>::denorm_min(), -0.0, 0.0,
                                         std::numeric_limits<double>::denorm_min(), 1.0, 1e300, inf};
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        SCOPED_TRACE(i);
        const auto m = f64_to_u64(ordered[i]);
        // Bits are compared rather than doubles because -0.0 == 0.0 is true and would hide a lost
        // sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(u64_to_f64(m)), std::bit_cast<std::uint64_t>(ordered[i]));
        if (i > 0) {
            EXPECT_LT(f64_to_u64(ordered[i - 1]), m);
        }
    }
    EXPECT_EQ(f64_to_u64(-0.0), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_EQ(f64_to_u64(0.0), 0x8000000000000000u);
    // NaNs have a place too: by sign, they fall beyond the infinity at either end.
    EXPECT_GT(f64_to_u64(std::numeric_limits<double>::quiet_NaN()), f64_to_u64(inf));
    EXPECT_LT(f64_to_u64(-std::numeric_limits<double>::quiet_NaN()), f64_to_u64(-inf));
}

TEST(ValueMaps, BoolAndIp) {
    EXPECT_FALSE(ValueMapping<bool>::from_u64(0));
    // Any nonzero number reads as true, not just 1.
    EXPECT_TRUE(ValueMapping<bool>::from_u64(7));
    Ipv6Addr one;
    one.octets[15] = 1;
    EXPECT_TRUE(ip_to_u128(one) == 1);
    Ipv6Addr high;
    high.octets[1] = 1;  // 1::
    // Octet 0 is the most significant, so octet 1 has 14 octets below it, and 14 * 8 = 112 bits.
    EXPECT_TRUE(ip_to_u128(high) == (static_cast<u128>(1) << 112));
    EXPECT_EQ(ip_from_u128(ip_to_u128(one)), one);
    EXPECT_EQ(ip_from_u128(ip_to_u128(high)), high);
    // Address order agrees with the order of the mapped integers, 1 and 2^112.
    EXPECT_LT(one, high);
}

}  // namespace
}  // namespace fendra::columnar
