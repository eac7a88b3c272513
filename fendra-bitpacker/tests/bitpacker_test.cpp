/*
 * Checks the bit packer and unpacker against slow reference code that shares nothing with them.
 * Values go through BitPacker into a byte buffer, and the bytes are read back both bit by bit and
 * through BitUnpacker or extract_bits, so a mistake made alike in packing and unpacking still
 * shows. Range filters are compared with a plain loop over the unpacked values, and the AVX2
 * filter with the scalar one. Random inputs come from fixed seeds, so a failure repeats on the
 * next run.
 */
#include "fendra-bitpacker/src/bitpacker.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <random>
#include <string>

#include "fendra-bitpacker/src/cpu_features.hpp"

namespace fendra::bitpacker {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bit-by-bit reference reader of the layout, independent of the code under test.
std::uint64_t reference_bits(const Bytes& data, std::uint64_t first_bit, unsigned width) {
    // Bits are numbered from the low end of each byte, and the first bit read becomes bit 0 of the
    // result. The at() call throws if a width or index leads past the data, so a buffer that is
    // too short fails the test.
    std::uint64_t v = 0;
    for (unsigned b = 0; b < width; ++b) {
        const std::uint64_t bit = first_bit + b;
        if ((data.at(bit / 8) >> (bit % 8)) & 1) v |= std::uint64_t{1} << b;
    }
    return v;
}

std::uint64_t reference_get(const Bytes& data, std::uint64_t idx, unsigned width) {
    return reference_bits(data, idx * width, width);
}

// Width 64 is split off because shifting a 64-bit 1 by 64 is undefined. Width 0 gives 0, the one
// value it can hold.
std::uint64_t max_of(unsigned width) { return width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1; }

// The flush is needed for the last bits: write() hands over whole 64-bit words, so a remainder
// would otherwise stay in the packer.
Bytes pack(const std::vector<std::uint64_t>& values, unsigned width) {
    Bytes out;
    BitPacker packer;
    for (std::uint64_t v : values) packer.write(v, static_cast<std::uint8_t>(width), out);
    packer.flush(out);
    return out;
}

TEST(ComputeNumBits, Thresholds) {
    struct Case {
        std::uint64_t n;
        std::uint8_t bits;
    };
    // The result jumps from 56 to 64: 2^56 - 1 still needs 56 bits, but 2^56 would need 57, and
    // the unpacker takes no width from 57 to 63.
    const Case cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {(1ULL << 32) - 1, 32}, {(1ULL << 56) - 1, 56},
        {1ULL << 56, 64}, {~0ULL, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n));
        EXPECT_EQ(compute_num_bits(c.n), c.bits);
    }
}

TEST(BitPacker, GoldenBytes) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, unsigned>> writes;
        Bytes bytes;
    };
    // The first case works out as 1 | 2 << 3 | 7 << 6 = 465 = 0x1D1, stored low byte first as D1
    // 01. In the last one the ten set bits cover bits 60 to 69 and the final 1 lands on bit 70,
    // giving F0 and then 7F.
    const Case cases[] = {
        {"three values of width 3", {{1, 3}, {2, 3}, {7, 3}}, {0xD1, 0x01}},
        {"width 0 stores nothing", {{0, 0}, {0, 0}}, {}},
        {"one whole word", {{0x0102030405060708ULL, 64}}, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"straddling bytes", {{0x1FF, 9}, {0, 9}}, {0xFF, 0x01, 0x00}},
        {"60 + 10 + 1", {{0, 60}, {0x3FF, 10}, {1, 1}}, {0, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        BitPacker packer;
        for (auto [v, w] : c.writes) packer.write(v, static_cast<std::uint8_t>(w), out);
        packer.flush(out);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(BitPacker, EmitsAWordWhenTheSecondValueCrossesBit64) {
    Bytes out;
    BitPacker packer;
    packer.write(0, 60, out);
    EXPECT_TRUE(out.empty());
    // 60 + 10 = 70 bits, so one full word leaves and 6 bits wait. One more bit makes 7, which
    // flush() rounds up to a ninth byte.
    packer.write(0x3FF, 10, out);
    EXPECT_EQ(out.size(), 8u);
    EXPECT_EQ(packer.pending_bits(), 6u);
    packer.write(1, 1, out);
    packer.flush(out);
    EXPECT_EQ(out.size(), 9u);
    EXPECT_EQ(packer.pending_bits(), 0u);
}

TEST(BitPacker, EveryWidthRoundTrips) {
    std::mt19937_64 rng(3);
    for (unsigned width = 0; width <= 64; ++width) {
        SCOPED_TRACE(width);
        // Zero, all bits set and all but the top bit set come first, so every width meets its
        // extremes whatever the random values are.
        std::vector<std::uint64_t> values = {0, max_of(width), max_of(width) / 2};
        for (int i = 0; i < 200; ++i) values.push_back(rng() & max_of(width));
        const Bytes data = pack(values, width);
        ASSERT_EQ(data.size(), packed_len(values.size(), static_cast<std::uint8_t>(width)));
        for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(reference_get(data, i, width), values[i]) << i;
        if (const auto unpacker = BitUnpacker::try_new(static_cast<std::uint8_t>(width))) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                ASSERT_EQ(unpacker->get(static_cast<std::uint32_t>(i), data), values[i]) << i;
            }
        } else {
            // Packing works at every width, but no unpacker exists for 57 to 63; a refusal at
            // another width is a failure.
            EXPECT_TRUE(width > 56 && width < 64);
        }
    }
}

TEST(BitPacker, MixedWidthsRoundTrip) {
    std::mt19937_64 rng(5);
    std::vector<std::pair<std::uint64_t, unsigned>> writes;
    Bytes out;
    BitPacker packer;
    std::uint64_t total_bits = 0;
    for (int i = 0; i < 500; ++i) {
        const unsigned w = static_cast<unsigned>(rng() % 65);
        writes.emplace_back(rng() & max_of(w), w);
        packer.write(writes.back().first, static_cast<std::uint8_t>(w), out);
        total_bits += w;
    }
    packer.flush(out);
    ASSERT_EQ(out.size(), (total_bits + 7) / 8);
    std::uint64_t bit = 0;
    for (auto [v, w] : writes) {
        ASSERT_EQ(reference_bits(out, bit, w), v) << "width " << w << " at bit " << bit;
        // extract_bits() accepts at most 56 bits, so wider fields are checked by the reference
        // reader alone.
        if (w <= 56) {
            ASSERT_EQ(extract_bits(out, bit, static_cast<std::uint8_t>(w)), v);
        }
        bit += w;
    }
}

// A sink that can be switched to fail. A failing call stores none of its bytes, so what it holds
// is exactly what was accepted.
struct FailingSink {
    bool fail = false;
    Bytes bytes;
    IoResult<void> write_all(std::span<const std::uint8_t> b) {
        if (fail) return std::unexpected(IoError::from_errno(ENOSPC));
        bytes.insert(bytes.end(), b.begin(), b.end());
        return {};
    }
};

TEST(BitPacker, SinkErrorsPassBackAndKeepThePendingBits) {
    FailingSink sink;
    BitPacker packer;
    ASSERT_TRUE(packer.write(5, 40, sink).has_value());
    sink.fail = true;
    // The second value brings the total to 80 bits, which forces a word out and meets the error.
    // The packer must still hold the first 40 bits alone, so that the same write can be repeated.
    const auto r = packer.write(7, 40, sink);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().os_code(), ENOSPC);
    EXPECT_EQ(packer.pending_bits(), 40u);
    sink.fail = false;
    ASSERT_TRUE(packer.write(7, 40, sink).has_value());
    ASSERT_TRUE(packer.flush(sink).has_value());
    // Equality with an uninterrupted run shows that the failed write left neither a gap nor a
    // duplicate.
    EXPECT_EQ(sink.bytes, pack({5, 7}, 40));
}

TEST(BitUnpacker, TailPathReadsTheLastBytesWithoutPadding) {
    // Nine values of 7 bits make 63 bits, or 8 bytes. The last value starts at bit 56, in the
    // final byte, where an 8-byte load would run past the end; value 0 can use a full load.
    const Bytes seven = pack({1, 2, 3, 4, 5, 6, 7, 8, 127}, 7);
    ASSERT_EQ(seven.size(), 8u);
    const BitUnpacker u7(7);
    EXPECT_EQ(u7.get(8, seven), 127u);
    EXPECT_EQ(u7.get(0, seven), 1u);
    const Bytes wide = pack({~0ULL, 0x1234ULL}, 64);
    const BitUnpacker u64(64);
    EXPECT_EQ(u64.get(1, wide), 0x1234ULL);
    EXPECT_EQ(u64.get(0, wide), ~0ULL);
    const BitUnpacker u0(0);
    EXPECT_EQ(u0.get(12345, {}), 0u);
    // Past the data: 0, never a read out of bounds.
    EXPECT_EQ(u7.get(1000, seven), 0u);
}

TEST(BitUnpacker, BitAddressesPast32BitsReadCorrectly) {
    // 2^27 values of width 40 put value 2^27 at bit 5.3e9, past what a 32-bit bit address can name.
    constexpr std::uint32_t kIdx = 1u << 27;
    constexpr unsigned kWidth = 40;
    // The cast must come before the multiplication. 2^27 * 40 = 5368709120, which in 32 bits would
    // wrap to 1073741824 and point at the wrong byte.
    const std::uint64_t bit = static_cast<std::uint64_t>(kIdx) * kWidth;
    const std::size_t len = bit / 8 + 16;
    // The mapping spans about 640 MiB, but anonymous pages read as zero and take memory only once
    // touched, so just the pages around the value cost anything. The 16 spare bytes leave room for
    // a full 8-byte load.
    void* area = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(area);
    const std::uint64_t value = 0xABCDE12345ULL;
    for (unsigned b = 0; b < kWidth; ++b) {
        const std::uint64_t at = bit + b;
        if ((value >> b) & 1) bytes[at / 8] |= static_cast<std::uint8_t>(1u << (at % 8));
    }
    const std::span<const std::uint8_t> data(bytes, len);
    EXPECT_EQ(BitUnpacker(kWidth).get(kIdx, data), value);
    EXPECT_EQ(BitUnpacker(kWidth).get(kIdx - 1, data), 0u);
    EXPECT_EQ(extract_bits(data, bit, kWidth), value);
    ::munmap(area, len);
}

TEST(BitUnpackerDeathTest, ContractFaults) {
    // The expected text is a regular expression, so the operators in the assertion message are
    // escaped.
    EXPECT_DEATH(BitUnpacker(57), "assertion failed: num_bits <= 7 \\* 8 \\|\\| num_bits == 64");
    EXPECT_DEATH((void)extract_bits({}, 0, 57), "assertion failed: num_bits <= 56");
    const Bytes data = pack({1, 2, 3}, 8);
    std::vector<std::uint32_t> positions;
    // Three values of 8 bits are stored while the range asks for four, and the batch below asks
    // for 64.
    EXPECT_DEATH(BitUnpacker(8).get_ids_for_value_range(0, 10, 0, 4, data, positions),
                 "Requested index is out of bounds.");
    std::vector<std::uint32_t> batch(64);
    EXPECT_DEATH(BitUnpacker(8).get_batch_u32s(0, data, batch), "Requested index is out of bounds.");
    // try_new() reports an unsupported width as an empty result where the constructor aborts.
    EXPECT_FALSE(BitUnpacker::try_new(60).has_value());
    EXPECT_TRUE(BitUnpacker::try_new(64).has_value());
}

// Both value bounds are inclusive while end is exclusive. An end at or before start gives an empty
// list, which the edge cases rely on.
std::vector<std::uint32_t> brute_force(const std::vector<std::uint64_t>& values, std::uint64_t lo, std::uint64_t hi,
                                       std::uint32_t start, std::uint32_t end) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t id = start; id < end; ++id) {
        if (lo <= values[id] && values[id] <= hi) out.push_back(id);
    }
    return out;
}

TEST(BitUnpacker, RangeFilterEdgeCases) {
    std::vector<std::uint64_t> values(100);
    // Values run from 0 to 12, so they fit width 4 and each one recurs at known distances.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = i % 13;
    const Bytes data = pack(values, 4);
    const BitUnpacker unpacker(4);
    struct Case {
        const char* name;
        std::uint64_t lo, hi;
        std::uint32_t start, end;
    };
    const Case cases[] = {
        {"ramp, no block (start 16, n 39)", 2, 5, 16, 55},
        {"one block (start 16, n 40)", 2, 5, 16, 56},
        {"start on a multiple of 8", 0, 0, 8, 100},
        {"unaligned start", 12, 12, 3, 99},
        {"end before start", 0, 20, 50, 40},
        {"empty range", 0, 20, 50, 50},
        {"hi above u32 behaves as u32 max", 10, 1ULL << 40, 0, 100},
        {"lo above u32 gives nothing", 1ULL << 32, ~0ULL, 0, 100},
        {"lo above hi", 9, 3, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Old contents must be replaced, not appended to, even when nothing matches.
        std::vector<std::uint32_t> positions = {999, 998};
        unpacker.get_ids_for_value_range(c.lo, c.hi, c.start, c.end, data, positions);
        EXPECT_EQ(positions, brute_force(values, c.lo, c.hi, c.start, c.end));
    }
}

TEST(BitUnpacker, RangeFilterMatchesBruteForceOnEveryWidth) {
    std::mt19937_64 rng(9);
    for (unsigned width = 0; width <= 64; ++width) {
        if (width > 56 && width < 64) continue;
        SCOPED_TRACE(width);
        std::vector<std::uint64_t> values(300);
        for (auto& v : values) v = rng() & max_of(width);
        const Bytes data = pack(values, width);
        const BitUnpacker unpacker(static_cast<std::uint8_t>(width));
        for (int round = 0; round < 20; ++round) {
            const auto start = static_cast<std::uint32_t>(rng() % 300);
            // The end lies between start and 300, so empty ranges and ranges reaching the last
            // value both occur.
            const auto end = static_cast<std::uint32_t>(start + rng() % (301 - start));
            // Bounds are taken from the stored values, so matches exactly on a bound test that
            // both ends are inclusive.
            std::uint64_t a = values[rng() % 300], b = values[rng() % 300];
            if (a > b) std::swap(a, b);
            std::vector<std::uint32_t> positions;
            unpacker.get_ids_for_value_range(a, b, start, end, data, positions);
            ASSERT_EQ(positions, brute_force(values, a, b, start, end)) << start << ".." << end;
        }
    }
}

TEST(FilterIds, VectorFormEqualsScalarForm) {
    if (!has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(13);
    // Sizes 7, 8 and 9 surround one step of eight lanes: only the scalar tail, only the vector
    // loop, then both.
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 64u, 1000u}) {
        SCOPED_TRACE(n);
        std::vector<std::uint32_t> values(n);
        // About a quarter of the values lie in the top four of the 32-bit range, where a signed
        // comparison would take them for negative numbers and order them below the small ones.
        for (auto& v : values) v = rng() % 4 == 0 ? 0xFFFFFFFFu - rng() % 4 : rng() % 100;
        for (auto [lo, hi] : {std::pair{10u, 50u}, std::pair{0u, 0xFFFFFFFFu}, std::pair{0xFFFFFFFDu, 0xFFFFFFFFu},
                              std::pair{60u, 20u}}) {
            // Each form overwrites its input with ids counted from 1000, so each needs its own
            // copy.
            auto scalar = values;
            auto vector = values;
            detail::filter_ids_in_place_scalar(lo, hi, 1000, scalar);
            detail::filter_ids_in_place_avx2(lo, hi, 1000, vector);
            ASSERT_EQ(vector, scalar);
        }
    }
}

}  // namespace
}  // namespace fendra::bitpacker
