// Which gaps the compact space cuts, and the two mappings between values and codes.
#include "fendra-columnar/src/column_values/u128_based/compact_space/build_compact_space.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "fendra-common/src/try.hpp"

namespace fendra::columnar {
namespace {

constexpr u128 kMax = ~u128{0};

CompactSpace build(std::vector<u128> values, std::uint32_t num_values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return MUST(build_compact_space(values, num_values));
}

CompactSpace space_of(std::vector<std::pair<u128, u128>> runs) { return compact_space_from_runs(runs); }

TEST(BuildCompactSpace, ChoosesTheGapsToCut) {
    // Four gaps of 1.5e9 integers between five values: the span needs 33 bits, one cut leaves 33, two leave 32.
    constexpr u128 kS = 1'500'000'000;
    std::vector<u128> four_gaps;
    for (u128 v = 100, i = 0; i < 5; ++i, v += kS + 1) four_gaps.push_back(v);
    const u128 g1 = four_gaps[1], g2 = four_gaps[2], g3 = four_gaps[3], g4 = four_gaps[4];
    struct Case {
        const char* name;
        std::vector<u128> values;
        std::uint32_t num_values;
        CompactSpace expected;
    };
    const Case cases[] = {
        {"no value", {}, 0, space_of({{0, 0}})},
        {"one value", {42}, 1, space_of({{42, 42}})},
        // Cutting 13..=999 would save 7 bits on 5 values: 35 does not exceed the gap's 36.
        {"gap that does not pay", {10, 11, 12, 1000, 1001}, 5, space_of({{10, 1001}})},
        // On 6 values it saves 42 bits.
        {"gap that pays", {10, 11, 12, 1000, 1001}, 6, space_of({{10, 12}, {1000, 1001}})},
        {"gaps of one and two integers are never cut", {5, 8, 10}, 1'000'000, space_of({{5, 10}})},
        {"whole line: the 128-bit span is cut whatever it costs", {0, kMax}, 2, space_of({{0, 0}, {kMax, kMax}})},
        {"edges only", {kMax - 3, kMax - 1}, 2, space_of({{kMax - 3, kMax - 1}})},
        // Above 32 bits every gap that lowers the width is cut; at 32 bits a single value cannot pay for any gap.
        // The two gaps cut are the first and third in value order: among equal sizes the heap pops them first.
        {"equal gaps: the heap's pop order picks the first and the third",
         four_gaps, 1, space_of({{100, 100}, {g1, g2}, {g3, g4}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build(c.values, c.num_values), c.expected);
    }
}

TEST(BuildCompactSpace, FirstCodesAndAmplitude) {
    const CompactSpace s = space_of({{10, 12}, {1000, 1001}, {5000, 5000}});
    ASSERT_EQ(s.ranges.size(), 3u);
    EXPECT_EQ(s.ranges[0].first_code, 1u);
    EXPECT_EQ(s.ranges[1].first_code, 4u);
    EXPECT_EQ(s.ranges[2].first_code, 6u);
    EXPECT_EQ(compact_space_amplitude(s), 6u);
    EXPECT_EQ(compact_space_amplitude(CompactSpace{}), 0u);
}

TEST(CompactSpaceMapping, ValuesToCodesOrGapPositions) {
    const CompactSpace s = space_of({{10, 12}, {1000, 1001}});
    using R = std::expected<std::uint32_t, GapPosition>;
    struct Case {
        u128 value;
        R expected;
    };
    const Case cases[] = {
        {0, std::unexpected(GapPosition{0})},    {9, std::unexpected(GapPosition{0})},
        {10, 1u},                                {12, 3u},
        {13, std::unexpected(GapPosition{1})},   {999, std::unexpected(GapPosition{1})},
        {1000, 4u},                              {1001, 5u},
        {1002, std::unexpected(GapPosition{2})}, {kMax, std::unexpected(GapPosition{2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<std::uint64_t>(c.value));
        EXPECT_EQ(compact_space_u128_to_compact(s, c.value), c.expected);
    }
    EXPECT_EQ(compact_space_u128_to_compact(CompactSpace{}, 5), R(std::unexpected(GapPosition{0})));

    for (std::uint32_t code = 1; code <= 5; ++code) {
        const auto v = compact_space_compact_to_u128(s, code);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(compact_space_u128_to_compact(s, *v), R(code));
    }
    EXPECT_FALSE(compact_space_compact_to_u128(s, 0).has_value());
    EXPECT_FALSE(compact_space_compact_to_u128(CompactSpace{}, 1).has_value());
    // The top range of the whole line: 2^128 - 1 is a value like any other.
    const CompactSpace whole = space_of({{0, 0}, {kMax, kMax}});
    EXPECT_EQ(compact_space_compact_to_u128(whole, 2), kMax);
    EXPECT_EQ(compact_space_u128_to_compact(whole, kMax), R(2u));
}

// On random clustered sets: every value is covered, the ranges stay within min..=max, and every cut between two
// ranges is a gap of at least 3 integers that lies strictly between two neighbouring values.
TEST(BuildCompactSpace, CoversEveryValueAndCutsOnlyRealGaps) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::set<u128> set;
        const int clusters = 1 + static_cast<int>(rng() % 6);
        const std::size_t per = 1 + rng() % 300;
        for (int c = 0; c < clusters; ++c) {
            const u128 base = (static_cast<u128>(rng()) << 64 | rng()) >> (rng() % 128);
            const std::uint64_t spread = 1 + (rng() >> (1 + rng() % 63));
            for (std::size_t i = 0; i < per; ++i) set.insert(base + rng() % spread);
        }
        const std::vector<u128> values(set.begin(), set.end());
        const auto num_values = static_cast<std::uint32_t>(values.size() * (1 + rng() % 4));
        const CompactSpace s = MUST(build_compact_space(values, num_values));
        ASSERT_FALSE(s.ranges.empty());
        EXPECT_EQ(s.ranges.front().start, values.front());
        EXPECT_EQ(s.ranges.back().end, values.back());
        for (u128 v : values) ASSERT_TRUE(compact_space_u128_to_compact(s, v).has_value());
        for (std::size_t i = 1; i < s.ranges.size(); ++i) {
            const u128 gap_start = s.ranges[i - 1].end + 1;
            const u128 gap_end = s.ranges[i].start - 1;
            ASSERT_LE(gap_start, gap_end);
            ASSERT_GE(gap_end - gap_start + 1, 3u);
            // The value below the gap ends the earlier range and the value above it starts the next.
            ASSERT_TRUE(set.contains(gap_start - 1));
            ASSERT_TRUE(set.contains(gap_end + 1));
        }
    }
}

}  // namespace
}  // namespace fendra::columnar
