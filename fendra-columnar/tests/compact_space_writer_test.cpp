// Byte forms of compact-space column values, and the write errors.
#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space_writer.hpp"

#include <gtest/gtest.h>

#include "fendra-columnar/tests/test_util.hpp"

namespace fendra::columnar {
namespace {

using testing::hex;

// 2^128 - 1, the largest value a column can hold.
constexpr u128 kMaxValue = ~u128{0};

std::vector<Ipv6Addr> ips(const std::vector<u128>& values) {
    std::vector<Ipv6Addr> out;
    for (u128 v : values) out.push_back(ip_from_u128(v));
    return out;
}

std::vector<std::uint8_t> serialize(const std::vector<u128>& values) {
    const auto addresses = ips(values);
    std::vector<std::uint8_t> out;
    const auto r = serialize_u128_column_values(pass_over_ips(addresses), out);
    // The exception ends the running test with the writer's own message, which a plain return
    // value could not do.
    if (!r) throw std::runtime_error(r.error().display());
    return out;
}

TEST(CompactSpaceWriter, GoldenBytes) {
    struct Case {
        const char* name;
        std::vector<u128> values;
        std::string bytes;
    };
    // Cutting the gap between 12 and 1000 takes the width from 10 bits to 3. That saves 35 bits
    // over five rows, where the gap stays, and 42 over six, where it goes. The cut footer lists
    // start 10, length 2, then 988 on from 12 to 1000, and length 1. For 5 and 8 the codes are 1
    // and 4: 1 + 4 * 8 = 0x21.
    const Case cases[] = {
        {"no value", {},
         "80 01 "
         "00 00 00 00 00 00 00 00 80 80 80 01 81 80 80 "  // flags, min 0, max 0, 0 values, 1 bit, range 0..=0
         "0F 00 00 00"},
        {"gap kept", {10, 11, 12, 1000, 1001},
         "85 01 "
         "01 08 30 C0 F7 E0 03 "  // codes 1 2 3 991 992 in 10 bits
         "00 00 00 00 00 00 00 00 8A 69 87 85 0A 81 8A 5F 87 "
         "11 00 00 00"},
        {"gap cut", {10, 11, 12, 1000, 1001, 10},
         "86 01 "
         "D1 D8 00 "  // codes 1 2 3 4 5 1 in 3 bits
         "00 00 00 00 00 00 00 00 8A 69 87 86 03 82 8A 82 5C 87 81 "
         "13 00 00 00"},
        {"gaps of one and two integers stay", {5, 8}, "82 01 21 00 00 00 00 00 00 00 00 85 88 82 03 81 85 83 0F 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(serialize(c.values)), c.bytes);
    }
}

TEST(CompactSpaceWriter, WholeNumberLine) {
    // max 2^128 - 1 takes the longest 128-bit VInt: eighteen 7F and a closing 83; so does the second range's start.
    std::string max_vint;
    for (int i = 0; i < 18; ++i) max_vint += "7F ";
    max_vint += "83";
    // The second start is stored as its distance from the first range's end, 0, so it equals the
    // maximum. Footer length: 8 flag bytes, two long VInts of 19 and seven single bytes make 53,
    // 0x35.
    const std::string expected = "82 01 09 "  // codes 1 and 2 in 2 bits
                                 "00 00 00 00 00 00 00 00 80 " + max_vint + " 82 02 82 80 80 " + max_vint + " 80 "
                                 "35 00 00 00";
    EXPECT_EQ(hex(serialize({0, kMaxValue})), expected);
}

// Training reads the values once to fix ranges, count and width; writing reads them again to emit
// codes. The value 500 lies in the cut gap, has no code and stops the write.
TEST(CompactSpaceWriter, SecondPassMustRepeatTheFirst) {
    struct Case {
        const char* name;
        std::vector<u128> second;
        bool ok;
    };
    const Case cases[] = {
        {"same values", {10, 11, 12, 1000, 1001, 10}, true},
        {"an uncovered value", {10, 11, 500}, false},
        // Covered but fewer: written, with a footer count that disagrees with the codes (the source must not change).
        {"fewer covered values", {10, 11}, true},
    };
    const auto first = ips({10, 11, 12, 1000, 1001, 10});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Trained anew for each case, because the write takes the compressor by move.
        auto compressor = compact_space_compressor_train(pass_over_ips(first));
        ASSERT_TRUE(compressor.has_value());
        const auto second = ips(c.second);
        std::vector<std::uint8_t> out;
        const auto r = compact_space_compressor_write(std::move(*compressor), pass_over_ips(second), out);
        ASSERT_EQ(r.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidData);
            EXPECT_EQ(r.error().message(), "Could not convert value to compact_space. This is a bug.");
        }
    }
}

// The count includes the repeated 10, so it is 6 for five distinct values. Codes 1 to 5 need 3
// bits.
TEST(CompactSpaceWriter, TrainingParameters) {
    const auto values = ips({10, 11, 12, 1000, 1001, 10});
    const auto c = compact_space_compressor_train(pass_over_ips(values));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->params.min_value, 10u);
    EXPECT_EQ(c->params.max_value, 1001u);
    EXPECT_EQ(c->params.num_values, 6u);
    EXPECT_EQ(c->params.num_bits, 3);
    EXPECT_EQ(c->params.compact_space.ranges.size(), 2u);
}

}  // namespace
}  // namespace fendra::columnar
