/*
 * Checks the 128-value block codec, its choice of decoder and the 32-value codec. Fixed byte
 * patterns and a bit-by-bit encoder pin down the layout, so that each instruction-set form is held
 * to the same bytes and not merely to its own round trip. The public functions are then run on
 * sorted, unsorted and damaged input. The 32-value codec is compared with BitPacker output, and
 * the decoder chosen at run time with the scalar one.
 */
#include "fendra-bitpacker/src/block_codec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "fendra-bitpacker/src/block32.hpp"
#include "fendra-bitpacker/src/bitpacker.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::bitpacker {
namespace {

using Block = std::array<std::uint32_t, kBlockLen>;
using Bytes = std::vector<std::uint8_t>;

// Tests that loop over this list must ask isa_supported() first, since the AVX2 form cannot run on
// every processor.
constexpr Isa kIsas[] = {Isa::Scalar, Isa::Sse2, Isa::Avx2};
constexpr Delta kDeltas[] = {Delta::None, Delta::Sorted, Delta::StrictlySorted};

// Spells out the bytes low end first, so the expected data does not depend on the byte order of
// the machine.
Bytes le_words(std::initializer_list<std::uint32_t> words) {
    Bytes out;
    for (std::uint32_t w : words) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
    return out;
}

Block generate(auto f) {
    Block b;
    for (std::uint32_t j = 0; j < kBlockLen; ++j) b[j] = f(j);
    return b;
}

// Bit-by-bit reference encoder of the lane layout (independent of the kernels).
Bytes reference_pack(const Block& stored, unsigned w) {
    // Value j belongs to lane j % 4, and the lanes' 32-bit words alternate. At width 5, value 25
    // is lane 1, row 6: its bit 0 is lane bit 30, in byte 0 + 4 + 3 = 7, and its bit 2 is lane bit
    // 32, in byte 16 + 4 = 20.
    Bytes out(16 * w, 0);
    for (unsigned j = 0; j < kBlockLen; ++j) {
        const unsigned lane = j % 4, row = j / 4;
        for (unsigned b = 0; b < w; ++b) {
            if (((stored[j] >> b) & 1) == 0) continue;
            const unsigned lane_bit = row * w + b;
            const unsigned byte = 16 * (lane_bit / 32) + 4 * lane + (lane_bit % 32) / 8;
            out[byte] |= static_cast<std::uint8_t>(1u << (lane_bit % 8));
        }
    }
    return out;
}

TEST(BlockCodec, GoldenBytes) {
    struct Case {
        const char* name;
        Delta delta;
        std::optional<std::uint32_t> initial;
        Block values;
        std::uint8_t num_bits;
        Bytes bytes;
    };
    // With j % 4 each lane holds one constant, so a lane's word is a repeated pattern such as
    // 0x55555555. In the delta cases only value 0 stores 0, which clears the lowest bits of lane
    // 0. Strictly sorted gaps are stored less one: the evens store 1 per step, and 0 to 127 stores
    // nothing.
    const Case cases[] = {
        {"plain width 1", Delta::None, {}, generate([](std::uint32_t j) { return j % 2; }), 1,
         le_words({0, 0xFFFFFFFF, 0, 0xFFFFFFFF})},
        {"plain width 2", Delta::None, {}, generate([](std::uint32_t j) { return j % 4; }), 2,
         le_words({0, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF, 0, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF})},
        // The first delta is from the initial value 10 itself: 0.
        {"sorted from 10 by 3", Delta::Sorted, 10, generate([](std::uint32_t j) { return 10 + 3 * j; }), 2,
         le_words({0xFFFFFFFC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})},
        {"strictly sorted evens, no initial", Delta::StrictlySorted, {},
         generate([](std::uint32_t j) { return 2 * j; }), 1, le_words({0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})},
        {"strictly sorted 0..127 is width 0", Delta::StrictlySorted, {}, generate([](std::uint32_t j) { return j; }),
         0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t width = 0;
        std::array<std::uint8_t, kMaxBlockBytes> out{};
        std::size_t n = 0;
        switch (c.delta) {
            case Delta::None:
                width = block_num_bits(c.values);
                n = block_compress(c.values, width, out);
                break;
            case Delta::Sorted:
                // Sorted mode needs a real starting value, so each Sorted case must set initial.
                // The strict mode takes the optional as it is.
                width = block_num_bits_sorted(c.values, *c.initial);
                n = block_compress_sorted(c.values, *c.initial, width, out);
                break;
            case Delta::StrictlySorted:
                width = block_num_bits_strictly_sorted(c.values, c.initial);
                n = block_compress_strictly_sorted(c.values, c.initial, width, out);
                break;
        }
        EXPECT_EQ(width, c.num_bits);
        // Only the n bytes reported as written are compared; the rest of the buffer is spare.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(n)), c.bytes);
    }
}

TEST(BlockCodec, EveryWidthEveryModeEveryFormRoundTripsWithIdenticalBytes) {
    std::mt19937 rng(29);
    for (unsigned w = 0; w <= 32; ++w) {
        const std::uint32_t mask = w == 32 ? 0xFFFFFFFFu : (1u << w) - 1;
        for (Delta delta : kDeltas) {
            SCOPED_TRACE(testing::Message() << "width " << w << " delta " << static_cast<int>(delta));
            const std::uint32_t step = delta == Delta::StrictlySorted ? 1 : 0;
            const std::uint32_t base = delta == Delta::None ? 0 : rng();
            // Stored values of exactly width w (the largest present), turned into the values of the mode.
            Block stored;
            for (auto& s : stored) s = rng() & mask;
            // Forces one value to use all w bits, so the block really needs width w even if the
            // random values happen to be small.
            stored[rng() % kBlockLen] = mask;
            Block values = stored;
            if (delta != Delta::None) {
                std::uint32_t prev = base;
                // Running sum that the decoder must reproduce. It may wrap past 2^32 because base
                // is random, which also tests the wrapping.
                for (std::size_t j = 0; j < kBlockLen; ++j) values[j] = prev = prev + stored[j] + step;
            }
            const Bytes expected = reference_pack(stored, w);
            for (Isa isa : kIsas) {
                if (!isa_supported(isa)) continue;
                SCOPED_TRACE(static_cast<int>(isa));
                std::array<std::uint8_t, kMaxBlockBytes> out{};
                detail::block_encode(isa, delta, values.data(), base, w, out.data());
                ASSERT_EQ(Bytes(out.begin(), out.begin() + 16 * w), expected);
                Block back{};
                // Decodes the reference bytes instead of the encoder's output, so the two
                // directions are checked separately. The input holds exactly 16 * w bytes with
                // nothing after them.
                detail::block_decode(isa, delta, expected.data(), base, w, back.data());
                ASSERT_EQ(back, values);
            }
        }
    }
}

TEST(BlockCodec, PublicFunctionsRoundTripRandomSortedBlocks) {
    std::mt19937 rng(31);
    for (int round = 0; round < 200; ++round) {
        Block values;
        std::uint32_t v = rng() % 1000;
        const std::uint32_t initial = v;
        // Each step is between 1 and 2^19, so 128 of them add at most 2^26 and the values rise
        // strictly without wrapping. The random shift mixes small and large gaps.
        for (auto& x : values) x = v += 1 + rng() % (1u << (rng() % 20));
        const std::uint8_t w = block_num_bits_strictly_sorted(values, initial);
        std::array<std::uint8_t, kMaxBlockBytes> out{};
        const std::size_t n = block_compress_strictly_sorted(values, initial, w, out);
        EXPECT_EQ(n, block_bytes(w));
        Block back{};
        // The input is cut to the n bytes written, so the decoder has to manage without the rest
        // of the buffer and report the same count.
        ASSERT_EQ(MUST(block_decompress_strictly_sorted(std::span(out).first(n), initial, w, back)), n);
        ASSERT_EQ(back, values);
        const std::uint8_t ws = block_num_bits_sorted(values, initial);
        // Sorted mode stores the whole gap and strict mode the gap less one, so it can need one
        // bit more: a largest gap of 8 takes 4 bits against 3.
        EXPECT_GE(ws, w);
        block_compress_sorted(values, initial, ws, out);
        ASSERT_TRUE(block_decompress_sorted(out, initial, ws, back).has_value());
        ASSERT_EQ(back, values);
    }
}

TEST(BlockCodec, UnsortedInputStillRoundTripsInSortedModes) {
    // Multiplying by a large odd number scatters the values, so many steps go down. Such a delta
    // wraps: from 7 to 5 it is 0xFFFFFFFE, and adding that to 7 wraps back to 5. Only the width
    // suffers.
    const Block values = generate([](std::uint32_t j) { return (j * 2654435761u) ^ 0x5A5A; });
    std::array<std::uint8_t, kMaxBlockBytes> out{};
    Block back{};
    const std::uint8_t w = block_num_bits_sorted(values, 7);
    block_compress_sorted(values, 7, w, out);
    ASSERT_TRUE(block_decompress_sorted(out, 7, w, back).has_value());
    EXPECT_EQ(back, values);
}

TEST(BlockCodec, CorruptInputsAreErrors) {
    Block out{};
    // Width 5 needs 16 * 5 = 80 bytes, so this is one byte short.
    const Bytes short_block(16 * 5 - 1, 0xAB);
    const auto truncated = block_decompress(short_block, 5, out);
    ASSERT_FALSE(truncated.has_value());
    EXPECT_EQ(truncated.error().kind(), IoErrorKind::UnexpectedEof);
    // Width 33 would take 528 bytes, so 1024 leave the width as the only reason to refuse.
    const Bytes big(1024, 0);
    const auto too_wide = block_decompress_strictly_sorted(big, std::nullopt, 33, out);
    ASSERT_FALSE(too_wide.has_value());
    EXPECT_EQ(too_wide.error().message(), "packed block: bit width 33 above 32");
    // Width 0 needs no input at all, so an empty span is valid.
    EXPECT_TRUE(block_decompress(std::span<const std::uint8_t>(), 0, out).has_value());
}

TEST(Block32, MatchesTheBitPackerLayoutAtEveryWidth) {
    std::mt19937_64 rng(37);
    for (unsigned w = 0; w <= 32; ++w) {
        SCOPED_TRACE(w);
        std::array<std::uint32_t, kBlock32Len> values;
        for (auto& v : values) v = static_cast<std::uint32_t>(rng()) & (w == 32 ? 0xFFFFFFFFu : (1u << w) - 1);
        Bytes packed;
        BitPacker packer;
        for (std::uint32_t v : values) packer.write(v, static_cast<std::uint8_t>(w), packed);
        packer.flush(packed);
        // 32 values of w bits fill exactly 4 * w bytes, so flush() adds no padding bits and the
        // two layouts can be compared whole.
        ASSERT_EQ(packed.size(), block32_bytes(static_cast<std::uint8_t>(w)));
        Bytes compressed(block32_bytes(static_cast<std::uint8_t>(w)));
        block32_compress(values, static_cast<std::uint8_t>(w), compressed);
        EXPECT_EQ(compressed, packed);
        std::array<std::uint32_t, kBlock32Len> back{};
        ASSERT_EQ(MUST(block32_decompress(packed, static_cast<std::uint8_t>(w), back)), packed.size());
        EXPECT_EQ(back, values);
    }
    std::array<std::uint32_t, kBlock32Len> out{};
    EXPECT_FALSE(block32_decompress(Bytes(7), 2, out).has_value());
    EXPECT_FALSE(block32_decompress(Bytes(200), 40, out).has_value());
}

}  // namespace
}  // namespace fendra::bitpacker

namespace fendra::bitpacker {
namespace {

// Holds for whichever form the timing picks, because it compares results and not speed. Scalar is
// not a candidate in that choice, so seeing it here would be an error.
TEST(BlockCodecFormChoice, EveryChosenFormIsSupportedAndDecodesLikeScalar) {
    std::array<std::uint32_t, kBlockLen> values;
    for (std::size_t i = 0; i < kBlockLen; ++i) values[i] = static_cast<std::uint32_t>(i * 2654435761u);
    for (Delta delta : {Delta::None, Delta::Sorted, Delta::StrictlySorted}) {
        for (unsigned width = 0; width <= 32; ++width) {
            SCOPED_TRACE(width);
            const Isa isa = detail::fastest_isa(delta, width);
            EXPECT_TRUE(isa_supported(isa));
            EXPECT_NE(isa, Isa::Scalar);
            std::array<std::uint8_t, kMaxBlockBytes> packed{};
            // Packs without deltas and keeps only the low width bits of each value. Both decoders
            // then read the same stored bits as gaps from base 9, so no sorted input is needed.
            detail::block_encode(Isa::Scalar, Delta::None, values.data(), 0, width, packed.data());
            std::array<std::uint32_t, kBlockLen> fast{}, scalar{};
            detail::block_decode_fastest(delta, packed.data(), 9, width, fast.data());
            detail::block_decode(Isa::Scalar, delta, packed.data(), 9, width, scalar.data());
            EXPECT_EQ(fast, scalar);
        }
    }
}

}  // namespace
}  // namespace fendra::bitpacker
