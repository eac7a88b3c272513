// Stored block forms: LZ4 with its length prefix, none as the block itself, and decoding of damaged LZ4 blocks.
#include "fendra/src/store/compressors.hpp"

#include <gtest/gtest.h>

#include <lz4.h>

#include <random>

#include "fendra-common/src/try.hpp"

namespace fendra::store {
namespace {

// Puts random bytes at about one position in three and the repeating pattern i % 11 elsewhere, so
// LZ4 finds both matches and literals. The same size and seed give the same block.
std::vector<std::uint8_t> sample_block(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> block(n);
    for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() : i % 11);
    return block;
}

TEST(StoredBlock, Lz4KeepsTheUncompressedLengthFirst) {
    const auto block = sample_block(1000, 1);
    std::vector<std::uint8_t> stored;
    ASSERT_TRUE(compress_block(DocStoreCompressor::Lz4, block, stored));
    ASSERT_GT(stored.size(), 4u);
    // 1000 is 0x3E8, kept as four little-endian bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.begin() + 4), (std::vector<std::uint8_t>{0xE8, 0x03, 0, 0}));
    // The rest is a plain LZ4 block any conforming decoder reads.
    std::vector<char> plain(1000);
    // The decoder gets the payload behind the four length bytes and returns the number of bytes it
    // wrote, so 1000 proves a complete block and not just the absence of an error.
    ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(stored.data() + 4), plain.data(),
                                  static_cast<int>(stored.size() - 4), 1000),
              1000);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), reinterpret_cast<const std::uint8_t*>(plain.data())));
    const SharedBytes back = MUST(decompress_block(DocStoreCompressor::Lz4, SharedBytes::copy_of(stored)));
    EXPECT_EQ(back.to_vector(), block);
}

TEST(StoredBlock, NoneIsTheBlockItself) {
    const auto block = sample_block(300, 2);
    std::vector<std::uint8_t> stored = {9, 9, 9};  // replaced, not appended to
    ASSERT_TRUE(compress_block(DocStoreCompressor::None, block, stored));
    EXPECT_EQ(stored, block);
    EXPECT_EQ(MUST(decompress_block(DocStoreCompressor::None, SharedBytes::copy_of(stored))).to_vector(), block);
}

TEST(StoredBlock, RoundTripsAcrossSizes) {
    // Takes in the empty block, the sizes around 16, and 70000 bytes, which is longer than the
    // 65535 bytes an LZ4 match can reach back.
    for (const std::size_t n : {0u, 1u, 4u, 15u, 16u, 17u, 4096u, 16384u, 70000u}) {
        SCOPED_TRACE(n);
        const auto block = sample_block(n, n);
        std::vector<std::uint8_t> stored;
        ASSERT_TRUE(compress_block(DocStoreCompressor::Lz4, block, stored));
        EXPECT_EQ(MUST(decompress_block(DocStoreCompressor::Lz4, SharedBytes::copy_of(stored))).to_vector(), block);
    }
}

TEST(StoredBlock, DamagedLz4BlocksAreErrors) {
    const auto block = sample_block(2000, 3);
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(compress_block(DocStoreCompressor::Lz4, block, good));
    // Rewrites only the little-endian length in a copy; the payload still decodes to 2000 bytes.
    auto with_length = [&](std::uint32_t len) {
        auto b = good;
        for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(len >> (8 * i));
        return b;
    };
    auto cut = good;
    cut.resize(good.size() / 2);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stored;
        const char* text;  // nullptr: any message
    };
    // A length wrong by a single byte is refused both ways: 2001 leaves the output one byte short,
    // and 1999 has no room for the last byte. The garbage announces 16 bytes, then its FF bytes
    // ask for a run of literals longer than the input.
    const Case cases[] = {
        {"no length", {1, 2, 3}, ""},
        {"announces more than it decodes to", with_length(2001),
         "doc store block not completely decompressed, data corruption"},
        {"announces less than it decodes to", with_length(1999), nullptr},
        {"announces what no block of this size can hold", with_length(0xFFFFFFFFu), nullptr},
        {"cut in half", cut, nullptr},
        {"garbage", {0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = decompress_block(DocStoreCompressor::Lz4, SharedBytes::copy_of(c.stored));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidData);
        // A null text skips the comparison, for cases where the message is not pinned; the error
        // kind is checked for all of them.
        if (c.text) {
            EXPECT_EQ(r.error().message(), c.text);
        }
    }
}

TEST(StoredBlock, AnnouncedLengthIsBoundedByTheCompressedSize) {
    // The most compressible block there is: LZ4's best ratio stays inside the bound the reader allows.
    const std::vector<std::uint8_t> zeros(1 << 20, 0);
    std::vector<std::uint8_t> stored;
    ASSERT_TRUE(compress_block(DocStoreCompressor::Lz4, zeros, stored));
    // The four length bytes are not compressed data and are taken off first. Were the bound lower
    // than LZ4's real ratio, about 255 to 1, the reader would refuse valid blocks like this one.
    EXPECT_LE(zeros.size(), lz4_max_decoded_len(stored.size() - 4));
    EXPECT_EQ(MUST(decompress_block(DocStoreCompressor::Lz4, SharedBytes::copy_of(stored))).len(), zeros.size());
}

}  // namespace
}  // namespace fendra::store
