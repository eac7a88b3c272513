#include "fendra-sstable/src/block_addr_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "fendra-common/src/try.hpp"

namespace fendra::sstable {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Points = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

BlockAddrStore open_store(const std::vector<BlockAddr>& blocks) {
    BlockAddrStoreWriter writer;
    for (const BlockAddr& b : blocks) writer.write(b);
    Bytes bytes;
    writer.serialize(bytes);
    auto store = BlockAddrStore::open(SharedBytes::from_vector(std::move(bytes)));
    EXPECT_TRUE(store.has_value()) << store.error().display();
    return std::move(*store);
}

// Touching blocks from block lengths and key counts.
std::vector<BlockAddr> blocks_of(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& len_and_keys) {
    std::vector<BlockAddr> out;
    std::uint64_t start = 0;
    std::uint64_t ordinal = 0;
    for (const auto& [len, keys] : len_and_keys) {
        out.push_back({{start, start + len}, ordinal});
        start += len;
        ordinal += keys;
    }
    return out;
}

TEST(BestSlope, FitsTheLineAndSizesTheCorrections) {
    struct Case {
        const char* name;
        Points points;
        FittedLine expected;
    };
    const Case cases[] = {
        {"no point: slope 0, one bit", {}, {0, 1}},
        {"one point on the line", {{1, 4100}}, {4100, 1}},
        {"evenly spaced: the spacing, no deviation", {{1, 4100}, {2, 8200}, {3, 12300}}, {4100, 1}},
        // Per-point slopes 100, 125, 100: the later 100 is the low point, (2, 250) the high one; (300+250+2)/5.
        {"uneven", {{1, 100}, {2, 250}, {3, 300}}, {110, 6}},
        {"below and above the line", {{1, 10}, {2, 25}}, {12, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_best_slope(c.points), c.expected);
    }
}

TEST(BlockAddrStoreBytes, ThreeBlocksAreExact) {
    // Blocks 0..100 (ordinal 0), 100..250 (10), 250..300 (25): range line 110 of width 6 (shift 32), ordinal line
    // 12 of width 3 (shift 4). Corrections: start 22, ordinal 2, start 62, ordinal 5, end 2 = 24 bits.
    BlockAddrStoreWriter writer;
    for (const BlockAddr& b : blocks_of({{100, 10}, {150, 15}, {50, 1}})) writer.write(b);
    Bytes bytes;
    writer.serialize(bytes);
    const Bytes expected = {
        36, 0, 0, 0, 0, 0, 0, 0,  // meta length
        0,  0, 0, 0, 0, 0, 0, 0,  // offset in the packed area
        0,  0, 0, 0, 0, 0, 0, 0,  // reference start
        0,  0, 0, 0, 0, 0, 0, 0,  // reference ordinal
        110, 0, 0, 0,             // range slope
        12, 0, 0, 0,              // ordinal slope
        3,                        // ordinal width
        6,                        // range width
        2, 0,                     // block count - 1
        0x96, 0xFC, 0x0A,         // 22 | 2 << 6 | 62 << 9 | 5 << 15 | 2 << 18
    };
    EXPECT_EQ(bytes, expected);
}

TEST(BlockAddrStoreBytes, EvenlySpacedBlocksStoreOnlyTheShift) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> even(5, {4100, 100});
    BlockAddrStoreWriter writer;
    for (const BlockAddr& b : blocks_of(even)) writer.write(b);
    Bytes bytes;
    writer.serialize(bytes);
    ASSERT_EQ(bytes.size(), 8 + kGroupMetaLen + 2u);
    const GroupMeta meta = GroupMeta::decode(bytes.data() + 8);
    EXPECT_EQ(meta, (GroupMeta{0, 0, 0, 4100, 100, 1, 1, 4}));
    // Nine corrections of one bit, each equal to the shift 1.
    EXPECT_EQ(bytes[8 + kGroupMetaLen], 0xFF);
    EXPECT_EQ(bytes[8 + kGroupMetaLen + 1], 0x01);
}

TEST(BlockAddrStoreReading, EveryBlockAndOrdinalAgreesWithTheModel) {
    std::mt19937 rng(11);
    for (std::size_t count : {1u, 2u, 127u, 128u, 129u, 300u, 1000u}) {
        SCOPED_TRACE("blocks " + std::to_string(count));
        std::vector<std::pair<std::uint64_t, std::uint64_t>> shape;
        for (std::size_t i = 0; i < count; ++i) {
            // Mostly regular blocks, some far larger (one long key) and some holding a single key.
            const std::uint64_t len = rng() % 10 == 0 ? 5 + rng() % 1'000'000 : 4000 + rng() % 300;
            const std::uint64_t keys = rng() % 10 == 0 ? 1 : 200 + rng() % 50;
            shape.emplace_back(len, keys);
        }
        const auto blocks = blocks_of(shape);
        const BlockAddrStore store = open_store(blocks);
        ASSERT_EQ(store.block_count(), count);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(store.get(i), blocks[i]) << "block " << i;
            // The block's first ordinal, the one before the next block's, and one inside.
            EXPECT_EQ(store.binary_search_ord(blocks[i].first_ordinal), i);
            const std::uint64_t next = i + 1 < count ? blocks[i + 1].first_ordinal : blocks[i].first_ordinal + 1000;
            EXPECT_EQ(store.binary_search_ord(next - 1), i);
        }
        EXPECT_EQ(store.get(count), std::nullopt);
        EXPECT_EQ(store.get(count + 200), std::nullopt);
    }
}

TEST(BlockAddrStoreReading, GroupEdges) {
    const auto blocks = blocks_of(std::vector<std::pair<std::uint64_t, std::uint64_t>>(129, {4000, 7}));
    BlockAddrStoreWriter writer;
    for (const BlockAddr& b : blocks) writer.write(b);
    Bytes bytes;
    writer.serialize(bytes);
    ASSERT_EQ(load_u64_le(bytes.data()), 2 * kGroupMetaLen);
    // Block 128 is the second group's reference block: its start and ordinal are the meta's own.
    const GroupMeta second = GroupMeta::decode(bytes.data() + 8 + kGroupMetaLen);
    EXPECT_EQ(second.ref_start, blocks[128].range.start);
    EXPECT_EQ(second.ref_ordinal, blocks[128].first_ordinal);
    EXPECT_EQ(second.count_minus_one, 0);
    const BlockAddrStore store = MUST(BlockAddrStore::open(SharedBytes::from_vector(bytes)));
    // Block 127's end comes from its group's trailing correction, block 128's from a group of one.
    EXPECT_EQ(store.get(127), blocks[127]);
    EXPECT_EQ(store.get(128), blocks[128]);
    // An ordinal equal to a group's reference ordinal finds that group's first block.
    EXPECT_EQ(store.binary_search_ord(blocks[128].first_ordinal), 128u);
    EXPECT_EQ(store.binary_search_ord(blocks[128].first_ordinal - 1), 127u);
    EXPECT_EQ(store.binary_search_ord(UINT64_MAX), 128u);
}

TEST(BlockAddrStoreReading, DamagedStoresAreRefusedAtOpening) {
    BlockAddrStoreWriter writer;
    for (const BlockAddr& b : blocks_of(std::vector<std::pair<std::uint64_t, std::uint64_t>>(130, {4000, 7})))
        writer.write(b);
    Bytes good;
    writer.serialize(good);
    const std::size_t first_meta = 8;
    const std::size_t second_meta = 8 + kGroupMetaLen;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"shorter than the meta length", [](Bytes& b) { b.resize(5); }},
        {"meta length past the bytes", [](Bytes& b) { b[0] = 0xFF; }},
        {"meta length not whole metas", [](Bytes& b) { b[0] = 2 * kGroupMetaLen - 1; }},
        {"range width above 56", [&](Bytes& b) { b[first_meta + 33] = 57; }},
        {"ordinal width above 56", [&](Bytes& b) { b[second_meta + 32] = 200; }},
        {"first group not full", [&](Bytes& b) { b[first_meta + 34] = 5; }},
        {"group offset past the packed area", [&](Bytes& b) { b[second_meta + 7] = 1; }},
        {"group bits past the packed area", [](Bytes& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.damage(bytes);
        const auto store = BlockAddrStore::open(SharedBytes::from_vector(bytes));
        ASSERT_FALSE(store.has_value());
        EXPECT_EQ(store.error().kind(), IoErrorKind::InvalidData);
    }
}

}  // namespace
}  // namespace fendra::sstable
