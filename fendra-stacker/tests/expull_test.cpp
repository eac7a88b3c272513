#include "fendra-stacker/src/expull.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <algorithm>
#include <vector>

namespace fendra::stacker {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_all(const ExpUnrolledLinkedList& list, const MemoryArena& arena) {
    Bytes out;
    list.read_to_end(arena, out);
    return out;
}

Bytes filled(std::size_t n, std::uint8_t start) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(start + i);
    return out;
}

std::uint32_t load_u32(const MemoryArena& arena, Addr addr) {
    const auto bytes = arena.slice(addr, 4);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

TEST(ExpUnrolledLinkedList, EmptyListReadsEmpty) {
    MemoryArena arena;
    ExpUnrolledLinkedList list;
    EXPECT_EQ(list.head, kNullAddr);
    EXPECT_EQ(list.num_blocks, 2);
    EXPECT_TRUE(read_all(list, arena).empty());
    list.write(arena, {});
    EXPECT_EQ(list.head, kNullAddr);  // an empty write allocates nothing
}

TEST(ExpUnrolledLinkedList, EightByteWritesLinkBlockThreeToBlockFour) {
    MemoryArena arena;
    (void)arena.allocate_space(5);  // so block addresses are not 0
    ExpUnrolledLinkedList list;
    const Bytes first = filled(8, 1);
    list.write(arena, first);
    EXPECT_EQ(list.head, 5u);
    EXPECT_EQ(list.num_blocks, 3);
    EXPECT_EQ(list.remaining_cap, 0);
    // Its last block is full: it reads whole.
    EXPECT_EQ(read_all(list, arena), first);

    const Bytes second = filled(8, 9);
    list.write(arena, second);
    EXPECT_EQ(list.num_blocks, 4);
    const Addr block4 = 5 + 8 + 4;
    EXPECT_EQ(load_u32(arena, 5 + 8), block4);  // the link bytes behind block 3
    EXPECT_EQ(list.tail, block4 + 8);
    EXPECT_EQ(list.remaining_cap, 8);
    EXPECT_EQ(read_all(list, arena), filled(16, 1));
}

TEST(ExpUnrolledLinkedList, BlocksDoubleUpTo32KiB) {
    EXPECT_EQ(expull_block_size(3), 8u);
    EXPECT_EQ(expull_block_size(14), 16384u);
    EXPECT_EQ(expull_block_size(15), 32768u);
    EXPECT_EQ(expull_block_size(40), 32768u);
}

TEST(ExpUnrolledLinkedList, InterleavedListsOverManyPagesReadBackExactly) {
    MemoryArena arena;
    std::mt19937 rng(7);
    std::vector<ExpUnrolledLinkedList> lists(40);
    std::vector<Bytes> model(lists.size());
    for (int step = 0; step < 4000; ++step) {
        const std::size_t which = rng() % lists.size();
        // Mostly small writes, sometimes one that spans several blocks.
        const std::size_t n = rng() % 10 == 0 ? rng() % 40000 : rng() % 12;
        Bytes bytes(n);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        lists[which].write(arena, bytes);
        model[which].insert(model[which].end(), bytes.begin(), bytes.end());
    }
    EXPECT_GT(arena.num_pages(), 2u);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read_all(lists[i], arena), model[i]);
    }
}

TEST(ExpUnrolledLinkedList, VIntsTakeTheEngineForm) {
    struct Case {
        std::uint32_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x80}},
        {5, {0x85}},
        {127, {0xFF}},
        {128, {0x00, 0x81}},
        {300, {0x2C, 0x82}},
        {(1u << 28) - 1, {0x7F, 0x7F, 0x7F, 0xFF}},
        {0xFFFFFFFFu, {0x7F, 0x7F, 0x7F, 0x7F, 0x8F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MemoryArena arena;
        ExpUnrolledLinkedList list;
        list.write_u32_vint(arena, c.value);
        EXPECT_EQ(read_all(list, arena), c.bytes);
    }
}

// VInts of every length written one after another into one list: most land inside a block, some are split over
// the end of one block and the start of the next, and all must read back as the bytes of the plain encoding.
TEST(ExpUnrolledLinkedList, VIntsInsideAndAcrossBlocksReadBackAsTheirEncoding) {
    const std::uint32_t edges[] = {0, 1, 127, 128, 16383, 16384, (1u << 21) - 1, 1u << 21, (1u << 28) - 1, 1u << 28,
                                   0xFFFFFFFFu};
    MemoryArena arena;
    ExpUnrolledLinkedList list;
    Bytes expected;
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t value = edges[rng() % std::size(edges)];
        if (i % 3 == 0) value = static_cast<std::uint32_t>(rng()) >> (rng() % 32);
        list.write_u32_vint(arena, value);
        while (value >= 0x80) {
            expected.push_back(static_cast<std::uint8_t>(value & 0x7F));
            value >>= 7;
        }
        expected.push_back(static_cast<std::uint8_t>(value | 0x80));
    }
    EXPECT_GT(list.num_blocks, 8);
    EXPECT_EQ(read_all(list, arena), expected);
}

// The in-place reader yields what read_to_end copies out, for lists that end inside a block, exactly at a block's
// end (8, 8 + 16, ...), and past the blocks that stop doubling; VInts split over two blocks decode whole.
TEST(ExpUnrolledLinkedListReader, ReadsTheBytesAndVIntsOfEveryListInPlace) {
    const std::size_t sizes[] = {0, 1, 7, 8, 9, 23, 24, 25, 56, 120, 1000, 65528, 65529, 200000};
    MemoryArena arena;
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        ExpUnrolledLinkedList list;
        ExpUnrolledLinkedList other;  // written in turn, so blocks of two lists interleave in the arena
        const Bytes bytes = filled(size, 3);
        for (std::size_t i = 0; i < size; i += 5) {
            list.write(arena, std::span(bytes).subspan(i, std::min<std::size_t>(5, size - i)));
            other.write(arena, Bytes{0xAA});
        }
        ExpUnrolledLinkedListReader reader(list, arena);
        Bytes got;
        while (!reader.at_end()) got.push_back(reader.next_byte());
        EXPECT_EQ(got, read_all(list, arena));
        EXPECT_EQ(got, bytes);
        EXPECT_TRUE(reader.at_end());
    }
    ExpUnrolledLinkedList vints;
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        values.push_back(i * 2654435761u >> (i % 29));
        vints.write_u32_vint(arena, values.back());
    }
    ExpUnrolledLinkedListReader reader(vints, arena);
    std::vector<std::uint32_t> decoded;
    while (!reader.at_end()) decoded.push_back(reader.next_vint());
    EXPECT_EQ(decoded, values);
}

}  // namespace
}  // namespace fendra::stacker
