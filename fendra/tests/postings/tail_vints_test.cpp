// The tail's VInt check and decode against a byte-at-a-time reference (one branch per byte, as the format reads):
// the same verdict, the same end position and the same values, on hand-made edge cases and on random byte
// strings of well-formed, overlong, truncated and arbitrary values.
#include "fendra/src/postings/tail_vints.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace fendra {
namespace {

// Where n values end, or nothing when the bytes end first or a value has more than 5 bytes.
std::optional<std::size_t> reference_skip(const std::vector<std::uint8_t>& bytes, std::size_t from, std::uint32_t n) {
    std::size_t p = from;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::size_t len = 0;
        for (;;) {
            if (p >= bytes.size() || len == 5) return std::nullopt;
            ++len;
            if (bytes[p++] & 0x80) break;
        }
    }
    return p;
}

std::vector<std::uint32_t> reference_decode(const std::vector<std::uint8_t>& bytes, std::size_t from, std::uint32_t n,
                                            bool delta, std::uint32_t prev) {
    std::vector<std::uint32_t> out;
    std::size_t p = from;
    std::uint32_t sum = prev;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t value = 0;
        unsigned shift = 0;
        while (p < bytes.size()) {
            const std::uint8_t b = bytes[p++];
            if (shift < 32) value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            shift += 7;
            if (b & 0x80) break;
        }
        sum += value;
        out.push_back(delta ? sum : value);
    }
    return out;
}

void expect_like_reference(const std::vector<std::uint8_t>& bytes, std::size_t from, std::uint32_t n,
                           std::uint32_t prev) {
    const std::optional<std::size_t> expected = reference_skip(bytes, from, n);
    const std::uint8_t* p = bytes.data() + from;
    const bool ok = tail_vints::skip(p, bytes.data() + bytes.size(), n);
    ASSERT_EQ(ok, expected.has_value()) << "n " << n << " from " << from;
    if (!ok) return;
    ASSERT_EQ(static_cast<std::size_t>(p - bytes.data()), *expected) << "n " << n;
    for (const bool delta : {true, false}) {
        std::vector<std::uint32_t> got(n + 1, 0xDEADBEEFu);
        const std::uint8_t* after = delta ? tail_vints::decode<true>(bytes.data() + from, n, prev, got.data())
                                          : tail_vints::decode<false>(bytes.data() + from, n, prev, got.data());
        EXPECT_EQ(static_cast<std::size_t>(after - bytes.data()), *expected);
        EXPECT_EQ(got.back(), 0xDEADBEEFu) << "wrote past n";
        got.pop_back();
        ASSERT_EQ(got, reference_decode(bytes, from, n, delta, prev)) << "delta " << delta;
    }
}

// A value written in `len` bytes (len >= its minimal length; more than 5 makes an overlong one).
void put(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t len) {
    for (std::size_t i = 0; i + 1 < len; ++i) {
        out.push_back(static_cast<std::uint8_t>(value & 0x7F));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>((value & 0x7F) | 0x80));
}

TEST(TailVInts, EdgesAtWordBoundariesAndLengthLimits) {
    struct Case {
        const char* name;
        std::vector<std::size_t> lens;  // byte length of each value
        std::size_t extra;              // bytes of padding after them (0x80: one-byte values)
    };
    const std::vector<Case> cases = {
        {"nothing", {}, 0},
        {"one byte", {1}, 0},
        {"eight one-byte values", {1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {"five-byte value, the longest", {5}, 0},
        {"six-byte value", {6}, 0},
        {"five-byte value across a word boundary", {1, 1, 1, 1, 1, 5}, 8},
        {"six-byte value across a word boundary", {1, 1, 1, 1, 6}, 8},
        {"five bytes after four carried", {4, 5}, 8},
        {"run of four at a word end then a stop", {1, 1, 1, 5}, 8},
        {"a word without any stop", {1, 9}, 8},
        {"long list of two-byte values", std::vector<std::size_t>(100, 2), 3},
        {"mixed lengths", {2, 1, 3, 1, 5, 1, 1, 4, 2, 2, 5, 5, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < c.lens.size(); ++i) put(bytes, static_cast<std::uint32_t>(i * 37 + 1), c.lens[i]);
        bytes.insert(bytes.end(), c.extra, 0x80);
        const auto count = static_cast<std::uint32_t>(c.lens.size());
        for (std::uint32_t n = 0; n <= count + c.extra + 1; ++n) {
            expect_like_reference(bytes, 0, n, 1000);
            // Every truncation of the bytes.
            for (std::size_t cut = 0; cut < bytes.size(); cut += 3) {
                const std::vector<std::uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<long>(cut));
                expect_like_reference(shorter, 0, n, 0);
            }
        }
    }
}

TEST(TailVInts, RandomBytesAgreeWithTheReference) {
    std::mt19937 rng(20261216);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes;
        const std::uint32_t values = rng() % 140;
        const unsigned kind = rng() % 4;
        for (std::uint32_t i = 0; i < values; ++i) {
            if (kind == 3) {
                bytes.push_back(static_cast<std::uint8_t>(rng()));  // anything
                continue;
            }
            // Mostly minimal values of 1-5 bytes; kind 1 adds padded and, now and then, overlong ones.
            const std::uint32_t bits = rng() % 33;
            const std::uint32_t value = bits == 0 ? 0 : static_cast<std::uint32_t>(rng()) >> (32 - bits);
            std::size_t len = 1;
            while (len < 5 && (value >> (7 * len)) != 0) ++len;
            if (kind == 1 && rng() % 8 == 0) len += rng() % 3;
            put(bytes, value, len);
        }
        if (kind == 2 && !bytes.empty()) bytes.resize(rng() % bytes.size());  // truncated
        const std::size_t from = bytes.empty() ? 0 : rng() % (1 + bytes.size() / 8);
        const std::uint32_t n = rng() % (values + 3);
        SCOPED_TRACE("round " + std::to_string(round));
        expect_like_reference(bytes, from, n, static_cast<std::uint32_t>(rng()));
    }
}

}  // namespace
}  // namespace fendra
