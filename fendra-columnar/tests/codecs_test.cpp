// Byte forms and codec choices of the u64 column values for small inputs, the line fitting, and the openers' errors.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "fendra-columnar/src/column_values/stats.hpp"
#include "fendra-columnar/src/column_values/typed_column.hpp"
#include "fendra-columnar/src/column_values/u64_based/line.hpp"
#include "fendra-columnar/src/column_values/u64_based/serialize.hpp"
#include "fendra-columnar/tests/test_util.hpp"

namespace fendra::columnar {
namespace {

using testing::hex;
using testing::unhex;
using testing::write_values;

// Sums wrap modulo 2^64, so callers pick starts and steps that fit. iota_values(600, 5, 3) runs
// from 5 to 5 + 3 * 599 = 1802.
std::vector<std::uint64_t> iota_values(std::size_t n, std::uint64_t start, std::uint64_t step) {
    std::vector<std::uint64_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = start + step * i;
    return v;
}

TEST(ColumnStats, CollectsGcdMinMax) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> values;
        ColumnStats expected;
    };
    // Expected stats are listed as gcd, min, max, rows. The gcd is taken over differences between
    // values, not the values themselves: 100, 112, 106 differ by 12 and 6, which gives 6. Where no
    // difference exists (no values, or equal ones) it is 1, so dividing by it stays valid.
    // "falling" pins that 3 after 5 counts as a distance of 2 and not as a wrapped 2^64 - 2.
    const Case cases[] = {
        {"empty", {}, {1, 0, 0, 0}},
        {"10 20 30", {10, 20, 30}, {10, 10, 30, 3}},
        {"all equal", {7, 7, 7}, {1, 7, 7, 3}},
        {"falling", {5, 3}, {2, 3, 5, 2}},
        {"gcd shrinks", {100, 112, 106}, {6, 100, 112, 3}},
        {"gcd one", {1, 2, 4}, {1, 1, 4, 3}},
        {"full range", {0, ~0ull}, {~0ull, 0, ~0ull, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnStatsCollector col;
        for (auto v : c.values) col.collect(v);
        EXPECT_EQ(col.stats(), c.expected);
    }
}

// Despite the name, the dividend need not be a multiple of the divisor: the quotient must equal
// the truncating n / d for arbitrary n. The fixed seed makes a failure repeatable.
TEST(ExactDivider, MatchesPlainDivision) {
    std::mt19937_64 rng(7);
    std::vector<std::uint64_t> divisors = {1, 2, 3, 5, 7, 10, 641, 1ull << 32, (1ull << 32) + 1, ~0ull, ~0ull - 1,
                                           (1ull << 63) + 1};
    // The shift binds tighter than the |, so this is (random >> k) | 1 with k from 0 to 63. The
    // shift spreads the divisors over all magnitudes, and the low bit keeps them from being 0,
    // which would make n / d undefined.
    for (int i = 0; i < 200; ++i) divisors.push_back(rng() >> (rng() % 64) | 1);
    for (auto d : divisors) {
        const ExactDivider div(d);
        for (int i = 0; i < 200; ++i) {
            // The first three dividends are the edges 0, 2^64 - 1 and d itself (quotient 1); the
            // rest are random with varying bit lengths.
            const std::uint64_t n = i < 3 ? std::vector<std::uint64_t>{0, ~0ull, d}[i] : rng() >> (rng() % 64);
            ASSERT_EQ(div.divide(n), n / d) << n << " / " << d;
        }
    }
}

TEST(ColumnStats, OpenErrors) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // The stats are VInts in the order min, gcd, packed amplitude, row count. A VInt holds 7 bits
    // per byte, low group first, and its last byte has the high bit set. So 8A is a complete 10,
    // while the 0A in the first case announces another byte that is not there.
    const Case cases[] = {
        {"cut inside a VInt", "8A 0A", "Reach end of buffer while reading VInt"},
        {"zero gcd", "8A 80 82 83", "GCD of 0 is forbidden"},
        {"missing row count", "8A 8A 82", "Reach end of buffer while reading VInt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = unhex(c.bytes);
        ByteCursor cur(bytes);
        const auto r = ColumnStats::deserialize(cur);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidData);
        EXPECT_EQ(r.error().message(), c.text);
    }
    const auto big = unhex("80 81 80 80 80 80 80 10");  // row count 2^32 keeps its low 32 bits
    ByteCursor cur(big);
    const auto s = ColumnStats::deserialize(cur);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->num_rows, 0u);
}

TEST(LineTrain, FitsRuns) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> run;
        Line expected;
    };
    // 1000 - i stays at 489 or above over 512 rows, so the run falls without wrapping below 0.
    std::vector<std::uint64_t> falling(512);
    for (std::size_t i = 0; i < 512; ++i) falling[i] = 1000 - i;
    // A Line is {slope, intercept}, with the slope in units of 2^-32 per row: 10 20 30 gives 10 <<
    // 32 and intercept 10. A falling slope is stored as a wrapped negative, and ~(1 << 32) is
    // -(2^32) - 1, a hair steeper than one down per row, which keeps the line at or below the
    // values. The last run climbs 511 * 10^9, beyond 2^32, and gets a flat line through its first
    // value.
    const Case cases[] = {
        {"0..511", iota_values(512, 0, 1), {1ull << 32, 0}},
        {"10 20 30", {10, 20, 30}, {10ull << 32, 10}},
        {"one value", {42}, {0, 0}},
        {"falling 1000..489", falling, {~(1ull << 32), 1000}},
        {"rise reaches 2^32", iota_values(512, 5, 1'000'000'000), {0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_train(c.run), c.expected);
        const Line l = line_train(c.run);
        // The subtraction is unsigned, so a line one above a value gives a residual near 2^64 and
        // fails the bound of 1024; one comparison covers both sides. The bound is picked by the
        // first letter of the case name: 'r' marks the steep run, whose flat line leaves huge
        // residuals. Renaming a case can therefore change what is checked.
        for (std::size_t i = 0; i < c.run.size(); ++i) {
            // Residuals are non-negative and small for these runs.
            EXPECT_LT(c.run[i] - l.eval(static_cast<std::uint32_t>(i)), c.name[0] == 'r' ? ~0ull : 1024u);
        }
    }
}

TEST(U64Codecs, GoldenBytesAndChoice) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> values;
        std::span<const CodecType> candidates;
        std::string bytes;  // empty: only the estimates are checked
        // One entry per candidate, in candidate order; nullopt means the codec does not apply. An
        // empty list skips the check.
        std::vector<std::optional<std::uint64_t>> estimates;
    };
    std::vector<std::uint64_t> down(1000);
    for (std::size_t i = 0; i < 1000; ++i) down[i] = 1000 - i;
    // Byte 0 is the codec code, then come the stats, then the codec's own data. For 10 20 30 the
    // stats are min 10, gcd 10, amplitude 20 / 10 = 2, rows 3; the packed values 0, 1, 2 in 2 bits
    // each give 4 + 32 = 0x24. Estimates leave out the codec byte: the timestamps need 18 bytes of
    // stats plus 1000 * 10 / 8 = 1250, so 1268. An estimate is not a size promise: the blockwise
    // one for 5+3i is 0, yet 25 bytes follow its code.
    const Case cases[] = {
        {"empty, value codecs", {}, kValueCodecs, "00 80 81 80 80", {4, 8}},
        {"empty, row id codecs", {}, kRowIdCodecs, "00 80 81 80 80", {4, std::nullopt}},
        {"10 20 30", {10, 20, 30}, kValueCodecs, "00 8A 8A 82 83 24", {}},
        {"7 7 7 width 0", {7, 7, 7}, kValueCodecs, "00 87 81 80 83", {}},
        {"5 3", {5, 3}, kValueCodecs, "00 83 82 81 82 01", {}},
        {"0..511 linear", iota_values(512, 0, 1), kRowIdCodecs, "01 80 81 7F 83 00 84 00 00 00 00 90 80 00", {}},
        {"511 values: linear answers none", iota_values(511, 0, 1), kRowIdCodecs, "", {}},
        {"600 values 5+3i blockwise",
         iota_values(600, 5, 3),
         kValueCodecs,
         "02 85 83 57 84 58 84 00 00 00 00 90 80 00 00 00 00 00 90 00 84 00 0F 00 00 00",
         {756, 0}},
        {"timestamps one second apart", iota_values(1000, 1'700'000'000'000'000'000ull, 1'000'000'000), kValueCodecs, "",
         {1268, 1294}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = write_values(c.values, c.candidates);
        if (!c.bytes.empty()) {
            EXPECT_EQ(hex(bytes), c.bytes);
        }
        if (!c.estimates.empty()) {
            EXPECT_EQ(estimate_codecs(pass_over(c.values), c.candidates), c.estimates);
        }
    }
    // A run of 511 values gets no linear estimate although a line fits it exactly, so Bitpacked
    // wins; the 512-value case above does get the linear codec.
    EXPECT_EQ(write_values(iota_values(511, 0, 1), kRowIdCodecs)[0], 0);
    const auto est = estimate_codecs(pass_over(iota_values(511, 0, 1)), kRowIdCodecs);
    EXPECT_FALSE(est[1].has_value());
}

TEST(U64Codecs, LinearFallingColumn) {
    std::vector<std::uint64_t> down(1000);
    for (std::size_t i = 0; i < 1000; ++i) down[i] = 1000 - i;
    const CodecType linear_only[] = {CodecType::Linear};
    const auto bytes = write_values(down, linear_only);
    ASSERT_EQ(bytes[0], 1);
    // The 144 bytes are 6 of stats, 10 for the slope (a wrapped negative fills all 64 bits, the
    // longest VInt), 2 for the intercept, 1 for the width and 1000 residuals of one bit in 125
    // bytes.
    EXPECT_EQ(bytes.size() - 1, 144u);
    auto col = MUST(open_column_values<std::uint64_t>(SharedBytes::from_vector(bytes)));
    for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(col->get_val(i), 1000 - i);
    // get_val alone would not show which codec serves the column. The cast to the concrete reader
    // proves it is the linear one and gives access to the slope as read back from the bytes.
    const auto* typed = dynamic_cast<const CodecColumn<LinearReader, std::uint64_t>*>(col.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->reader().line().slope, ~(1ull << 32));
}

TEST(U64Codecs, BlockwiseDirectForms) {
    const CodecType blockwise_only[] = {CodecType::BlockwiseLinear};
    struct Case {
        const char* name;
        std::vector<std::uint64_t> values;
        std::string bytes;
    };
    const Case cases[] = {
        {"single 77", {77}, "02 CD 81 80 81 80 80 00 03 00 00 00"},
        {"empty", {}, "02 80 81 80 80 00 00 00 00"},
        {"0..512", iota_values(513, 0, 1), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = write_values(c.values, blockwise_only);
        if (!c.bytes.empty()) {
            EXPECT_EQ(hex(bytes), c.bytes);
        }
        auto col = MUST(open_column_values<std::uint64_t>(SharedBytes::from_vector(bytes)));
        ASSERT_EQ(col->val_count(), c.values.size());
        for (std::uint32_t i = 0; i < c.values.size(); ++i) ASSERT_EQ(col->get_val(i), c.values[i]);
    }
    // 513 values: block 0 width 0, block 1 one residual 512 in width 10 (2 bytes 00 02), table length 10.
    const auto bytes = write_values(iota_values(513, 0, 1), blockwise_only);
    const std::string h = hex(bytes);
    // Four bytes print as 11 characters with their spaces. The table is 7 bytes for block 0 (slope
    // 2^32 takes 5, intercept 1, width 1) and 3 for block 1.
    EXPECT_EQ(h.substr(h.size() - 11), "0A 00 00 00");
    const std::size_t stats_len = 1 + 4 + 2;  // code, min 80, gcd 81, amplitude 512 (2 bytes), rows 513 (2 bytes)
    // Block 0 stores no residual bits, so block 1's data begins straight after the stats.
    EXPECT_EQ(hex({bytes.begin() + stats_len, bytes.begin() + stats_len + 2}), "00 02");
}

TEST(U64Codecs, WidthBoundary) {
    // Largest packed value 2^56 - 1 takes width 56; 2^56 takes 64.
    EXPECT_EQ(bitpacker::compute_num_bits((1ull << 56) - 1), 56);
    EXPECT_EQ(bitpacker::compute_num_bits(1ull << 56), 64);
    for (std::uint64_t top : {(1ull << 56) - 1, 1ull << 56, ~0ull}) {
        SCOPED_TRACE(top);
        // With 0 and 1 both present the minimum is 0 and the gcd is 1. Nothing is subtracted or
        // divided away, and top itself is the packed value that decides the width.
        const std::vector<std::uint64_t> values = {0, top, 3, top - 1, 1};
        auto col = MUST(open_column_values<std::uint64_t>(SharedBytes::from_vector(write_values(values, kValueCodecs))));
        for (std::uint32_t i = 0; i < values.size(); ++i) EXPECT_EQ(col->get_val(i), values[i]);
    }
}

TEST(U64Codecs, OpenRejectsMalformedBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        IoErrorKind kind;
        std::string text;  // empty: only the kind is checked
    };
    // Each input is valid up to the one point it tests. In "linear residuals short" the stats
    // announce 10 rows (8A) and the width is 8, so 10 bytes are due and one is there. In
    // "blockwise table too short" one row needs one block, but the table length is 0. Widths 57
    // (39) and 60 (3C) lie between the accepted 56 and 64. A missing width byte is reported as
    // UnexpectedEof, unlike a cut VInt, which is InvalidData.
    const Case cases[] = {
        {"empty", "", IoErrorKind::InvalidData, "Failed to read codec type"},
        {"code 3", "03 80 81 80 80", IoErrorKind::InvalidData, "Failed to read codec type"},
        {"zero gcd", "00 80 80 80 80", IoErrorKind::InvalidData, "GCD of 0 is forbidden"},
        {"cut stats", "00 8A 8A", IoErrorKind::InvalidData, "Reach end of buffer while reading VInt"},
        {"bitpacked data too short", "00 8A 8A 82 83", IoErrorKind::InvalidData, ""},
        {"linear no width", "01 80 81 80 80 80 80", IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {"linear width 57", "01 80 81 80 80 80 80 39", IoErrorKind::InvalidData, ""},
        {"linear residuals short", "01 80 81 80 8A 80 80 08 00", IoErrorKind::InvalidData, ""},
        {"blockwise no table length", "02 80 81 80 81 00", IoErrorKind::InvalidData, ""},
        {"blockwise table past bytes", "02 80 81 80 81 09 00 00 00", IoErrorKind::InvalidData, ""},
        {"blockwise table too short", "02 80 81 80 81 00 00 00 00", IoErrorKind::InvalidData,
         "Reach end of buffer while reading VInt"},
        {"blockwise residuals short", "02 80 81 80 81 80 80 08 03 00 00 00", IoErrorKind::InvalidData, ""},
        {"blockwise width 60", "02 80 81 80 81 80 80 3C 03 00 00 00", IoErrorKind::InvalidData, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = open_column_values<std::uint64_t>(SharedBytes::from_vector(unhex(c.bytes)));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), c.kind);
        if (!c.text.empty()) {
            EXPECT_EQ(r.error().message(), c.text);
        }
    }
}

TEST(U64Codecs, TieGoesToTheFirstCandidate) {
    // One value: Bitpacked 4 + 0 = 4 bytes of stats; Blockwise 4 + 3 + 0 + 4. Two Bitpacked entries tie.
    const CodecType twice[] = {CodecType::Bitpacked, CodecType::Bitpacked};
    const auto bytes = write_values({9}, twice);
    EXPECT_EQ(bytes[0], 0);
    // Two values are too few for a linear estimate, so no candidate is left. The call must fail
    // before it appends anything, the codec byte included, so that the caller's buffer stays as it
    // was.
    const CodecType only_linear[] = {CodecType::Linear};
    std::vector<std::uint8_t> out;
    const std::vector<std::uint64_t> few = {1, 2};
    const auto r = serialize_u64_column_values(pass_over(few), only_linear, out);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "No available applicable codec.");
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace fendra::columnar
