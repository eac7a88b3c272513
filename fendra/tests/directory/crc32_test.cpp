/*
 * Checks the table of known CRC-32 values, then compares the one-shot function and the incremental
 * Crc32 with a slow bit-by-bit reference on pseudo-random data.
 */
#include "fendra/src/directory/crc32.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

namespace fendra::directory {
namespace {

// Works on the reflected form, lowest bit first: starts from all ones, folds in each byte, and
// inverts at the end. With no input the two inversions cancel and the result is 0.
std::uint32_t bitwise_crc(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        c ^= b;
        for (int i = 0; i < 8; ++i) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

TEST(Crc32, KnownValues) {
    struct Case {
        const char* name;
        std::string_view input;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"standard check value", "123456789", 0xCBF43926u},
        {"one byte", "a", 0xE8B7BE43u},
        {"pangram", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crc32({reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size()}), c.crc);
    }
}

TEST(Crc32, PiecewiseEqualsWholeAndBitwiseReference) {
    std::mt19937 rng(7);
    // Size 0 never enters the loop below, so it checks finish() without a single update.
    for (std::size_t size : {0u, 1u, 7u, 8u, 9u, 63u, 1000u, 4099u}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> data(size);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        Crc32 pieces;
        std::size_t at = 0;
        while (at < size) {
            // Pieces are 1 to 13 bytes, cut to what is left, so the loop always moves forward and
            // ends exactly at size.
            const std::size_t n = std::min<std::size_t>(size - at, 1 + rng() % 13);
            pieces.update(std::span(data).subspan(at, n));
            at += n;
        }
        EXPECT_EQ(pieces.finish(), bitwise_crc(data));
        EXPECT_EQ(crc32(data), bitwise_crc(data));
        EXPECT_EQ(pieces.amount(), size);
    }
}

}  // namespace
}  // namespace fendra::directory
