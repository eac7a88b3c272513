/*
 * Pins the byte forms of two variable-length integer codings and how their readers treat damaged
 * input. Both store seven bits a byte, lowest group first; VInt sets the high bit on the last
 * byte, LEB128 on all bytes but the last. The tests write values to a byte vector, read them back
 * through a ByteCursor and look at what remains in it, which shows how many bytes a reader took.
 * The 64-bit and 128-bit writers are also compared with each other.
 */
#include "fendra-common/src/vint.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace fendra {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes vint_bytes(std::uint64_t v) {
    Bytes out;
    vint_serialize_into_vec(v, out);
    return out;
}

Bytes leb_bytes(std::uint64_t v) {
    Bytes out;
    leb128_serialize_into_vec(v, out);
    return out;
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(VInt, WorkedValuesHaveTheirByteForms) {
    struct Case {
        std::uint64_t value;
        Bytes bytes;
    };
    // 300 is 2 * 128 + 44: the low group 44 goes first as 0x2C, then 2 with the stop bit as 0x82.
    // Zero still takes one byte, the bare stop bit.
    const Case cases[] = {
        {0, {0x80}},
        {3, {0x83}},
        {127, {0xFF}},
        {128, {0x00, 0x81}},
        {300, {0x2C, 0x82}},
        {16383, {0x7F, 0xFF}},
        {16384, {0x00, 0x00, 0x81}},
        {1ULL << 63, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81}},
        {kMax, {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        EXPECT_EQ(vint_bytes(c.value), c.bytes);
        std::array<std::uint8_t, kVIntMaxLen> buffer{};
        const std::size_t n = vint_serialize(c.value, buffer);
        // Only the first n bytes belong to the value; the rest of the fixed buffer is padding.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), c.bytes);
        EXPECT_EQ(vint_len(c.value), c.bytes.size());
        ByteCursor cursor(c.bytes);
        EXPECT_EQ(vint_deserialize(cursor), c.value);
        EXPECT_TRUE(cursor.empty());
    }
}

// For 7 bits, 127 fits in one byte and 128 needs two. The last round has 63 bits, where the length
// goes from nine to ten.
TEST(VInt, LengthGrowsAtEachSevenBitThreshold) {
    for (unsigned bits = 7; bits < 64; bits += 7) {
        SCOPED_TRACE(bits);
        const std::uint64_t threshold = 1ULL << bits;
        EXPECT_EQ(vint_bytes(threshold - 1).size(), bits / 7);
        EXPECT_EQ(vint_bytes(threshold).size(), bits / 7 + 1);
    }
}

TEST(VInt, BackToBackValuesReadInOrderAndStopAtTheirTerminator) {
    Bytes bytes;
    const std::uint64_t values[] = {0, 1, 127, 128, 300, 1ULL << 35, kMax, 5};
    for (std::uint64_t v : values) vint_serialize_into_vec(v, bytes);
    ByteCursor cursor(bytes);
    for (std::uint64_t v : values) {
        const std::size_t before = cursor.size();
        ASSERT_EQ(vint_deserialize(cursor), v);
        // The cursor's size is what is left to read, so the difference is the number of bytes this
        // value took.
        EXPECT_EQ(before - cursor.size(), vint_len(v));
    }
    EXPECT_TRUE(cursor.empty());
}

TEST(VInt, CorruptInputsFailCleanly) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
        std::size_t left;  // bytes left in the cursor after the failure
    };
    // Nine bytes carry 63 bits, so a tenth has room for bit 63 alone, and a payload of 2 there is
    // refused. The reader gives up after ten bytes, which leaves one of the eleven. A failed read
    // does not rewind the cursor.
    const Case cases[] = {
        {"empty", {}, "Reach end of buffer while reading VInt", 0},
        {"no terminator", {0x01, 0x7F, 0x00}, "Reach end of buffer while reading VInt", 0},
        {"eleven bytes", Bytes(11, 0x00), "VInt does not fit in 64 bits", 1},
        {"tenth byte above bit 63", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x82}, "VInt does not fit in 64 bits", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteCursor cursor(c.bytes);
        const auto r = vint_deserialize(cursor);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidData);
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(cursor.size(), c.left);
    }
}

// Only the last byte carries the stop bit, so a shorter prefix runs out before it finds one; the
// loop includes the empty prefix.
TEST(VInt, EveryTruncatedPrefixFails) {
    const Bytes full = vint_bytes(kMax);
    for (std::size_t len = 0; len < full.size(); ++len) {
        SCOPED_TRACE(len);
        ByteCursor cursor(full.data(), len);
        EXPECT_FALSE(vint_deserialize(cursor).has_value());
    }
}

TEST(VInt, ReadU32) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::uint32_t> value;
        std::size_t consumed;
    };
    // The fifth byte supplies bits 28 to 34, of which four fit; the others are dropped without an
    // error, so 0x8F and 0xFF give the same maximum. The stop bit must come within five bytes.
    // Unlike the 64-bit reader, a failure here leaves the cursor where it was, hence 0 consumed.
    const Case cases[] = {
        {"zero", {0x80, 0x99}, 0, 1},
        {"two bytes", {0x2C, 0x82}, 300, 2},
        {"max", {0x7F, 0x7F, 0x7F, 0x7F, 0x8F}, 4294967295u, 5},
        {"fifth group bits above 31 fall off", {0x7F, 0x7F, 0x7F, 0x7F, 0xFF}, 4294967295u, 5},
        {"terminator in sixth byte", {0, 0, 0, 0, 0, 0x80}, std::nullopt, 0},
        {"ends before terminator", {0x01, 0x02}, std::nullopt, 0},
        {"empty", {}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteCursor cursor(c.bytes);
        const auto r = vint_read_u32(cursor);
        if (c.value) {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(*r, *c.value);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), "Corrupted data. Invalid VInt 32");
        }
        EXPECT_EQ(c.bytes.size() - cursor.size(), c.consumed);
    }
}

TEST(VInt, U128RoundTripsAboveSixtyFourBits) {
    const u128 values[] = {0, 1, u128(1) << 64, (u128(1) << 64) + 12345, ~u128(0), u128(kMax) * 3};
    for (u128 v : values) {
        Bytes bytes;
        vint_serialize_u128(v, bytes);
        EXPECT_LE(bytes.size(), kVIntU128MaxLen);
        EXPECT_NE(bytes.back() & 0x80, 0);
        ByteCursor cursor(bytes);
        const auto r = vint_deserialize_u128(cursor);
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(*r == v);
        EXPECT_TRUE(cursor.empty());
    }
    Bytes max;
    vint_serialize_u128(~u128(0), max);
    EXPECT_EQ(max.size(), 19u);
    EXPECT_EQ(max.back(), 0x83);  // the 19th group carries the top two bits
    // Eighteen groups hold 126 bits, so the nineteenth may be at most 3. The 4 in 0x84 would be
    // bit 128, and the read must fail.
    Bytes too_big(18, 0x7F);
    too_big.push_back(0x84);
    ByteCursor cursor(too_big);
    EXPECT_FALSE(vint_deserialize_u128(cursor).has_value());
}

TEST(VInt, U64AgreesWithU128Encoding) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
        // The random shift spreads the values over all byte lengths instead of leaving nearly all
        // at nine or ten.
        const std::uint64_t v = rng() >> (rng() % 64);
        Bytes narrow = vint_bytes(v);
        Bytes wide;
        vint_serialize_u128(v, wide);
        // Equal bytes mean that a number written by one width can be read by the other while it
        // fits.
        ASSERT_EQ(narrow, wide);
    }
}

TEST(Leb128, ByteFormsAreTheReverseStopBit) {
    struct Case {
        std::uint64_t value;
        Bytes bytes;
    };
    // 300 becomes 0xAC, 0x02: the same groups as in VInt, 44 and 2, with the high bit now meaning
    // that more follows.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {20, {0x14}},
        {kMax, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        EXPECT_EQ(leb_bytes(c.value), c.bytes);
        ByteCursor cursor(c.bytes);
        EXPECT_EQ(leb128_deserialize_u64(cursor), c.value);
        EXPECT_TRUE(cursor.empty());
    }
}

TEST(Leb128, CorruptInputsFail) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"continuation then end", {0x80}},
        {"eleven bytes", Bytes(11, 0x80)},
        {"tenth byte above bit 63", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteCursor cursor(c.bytes);
        const auto r = leb128_deserialize_u64(cursor);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidData);
    }
    // 2^32 is a well-formed 64-bit value and fails only for its width. This reader refuses the
    // excess bit, where vint_read_u32 lets it fall off.
    Bytes over32 = leb_bytes(1ULL << 32);
    ByteCursor cursor(over32);
    EXPECT_FALSE(leb128_deserialize_u32(cursor).has_value());
    Bytes max32 = leb_bytes(0xFFFFFFFFu);
    ByteCursor cursor32(max32);
    EXPECT_EQ(leb128_deserialize_u32(cursor32), 0xFFFFFFFFu);
}

TEST(Leb128, RandomRoundTripsIncludingU128) {
    std::mt19937_64 rng(11);
    Bytes bytes;
    std::vector<std::uint64_t> values;
    for (int i = 0; i < 1000; ++i) {
        values.push_back(rng() >> (rng() % 64));
        // All values go into one buffer without separators, so a reader that took a byte too many
        // or too few would spoil the values after it.
        leb128_serialize_into_vec(values.back(), bytes);
    }
    ByteCursor cursor(bytes);
    for (std::uint64_t v : values) ASSERT_EQ(leb128_deserialize_u64(cursor), v);
    EXPECT_TRUE(cursor.empty());

    const u128 big = (u128(rng()) << 64) | rng();
    Bytes wide;
    leb128_serialize_u128(big, wide);
    ByteCursor wide_cursor(wide);
    const auto r = leb128_deserialize_u128(wide_cursor);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(*r == big);
}

}  // namespace
}  // namespace fendra
