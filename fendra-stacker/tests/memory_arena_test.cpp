#include "fendra-stacker/src/memory_arena.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace fendra::stacker {
namespace {

TEST(MemoryArena, ExactlyOnePageOfAllocationsStaysOnPageZero) {
    MemoryArena arena;
    EXPECT_EQ(arena.num_pages(), 1u);
    EXPECT_EQ(arena.allocate_space(kPageSize / 2), make_addr(0, 0));
    EXPECT_EQ(arena.allocate_space(kPageSize / 2 - 1), make_addr(0, kPageSize / 2));
    EXPECT_EQ(arena.allocate_space(1), make_addr(0, kPageSize - 1));
    EXPECT_EQ(arena.num_pages(), 1u);
    // One more byte starts page 1 at offset 0.
    EXPECT_EQ(arena.allocate_space(1), make_addr(1, 0));
    EXPECT_EQ(arena.mem_usage(), 2 * kPageSize);
}

TEST(MemoryArena, AFreshArenaCountsOnePageBeforeItsFirstRequest) {
    MemoryArena arena;
    EXPECT_TRUE(arena.is_untouched());
    EXPECT_EQ(arena.num_pages(), 1u);
    EXPECT_EQ(arena.mem_usage(), kPageSize);
    // The first request, even an empty one, opens page 0 and the next one follows it.
    EXPECT_EQ(arena.allocate_space(0), make_addr(0, 0));
    EXPECT_FALSE(arena.is_untouched());
    EXPECT_EQ(arena.allocate_space(5), make_addr(0, 0));
    EXPECT_EQ(arena.allocate_space(kPageSize - 5), make_addr(0, 5));
    EXPECT_EQ(arena.num_pages(), 1u);
    EXPECT_EQ(arena.allocate_space(1), make_addr(1, 0));
    EXPECT_EQ(arena.num_pages(), 2u);
}

TEST(MemoryArena, RequestThatDoesNotFitOpensAPageAndTheRestIsNeverUsed) {
    MemoryArena arena;
    EXPECT_EQ(arena.allocate_space(kPageSize - 100), make_addr(0, 0));
    EXPECT_EQ(arena.allocate_space(200), make_addr(1, 0));
    // A later request small enough for the old page's rest still goes to the last page.
    EXPECT_EQ(arena.allocate_space(50), make_addr(1, 200));
    EXPECT_EQ(arena.num_pages(), 2u);
}

TEST(MemoryArena, AddressesSplitIntoPageAndOffset) {
    const Addr addr = make_addr(4095, 0xFFFFF);
    EXPECT_EQ(addr, 0xFFFFFFFFu);  // the last byte would be the null address: no allocation ever ends there
    EXPECT_EQ(addr_page(make_addr(3, 17)), 3u);
    EXPECT_EQ(addr_offset(make_addr(3, 17)), 17u);
}

TEST(MemoryArena, MemoryIsZeroFilledAndRecordsRoundTripUnaligned) {
    MemoryArena arena;
    const Addr a = arena.allocate_space(3);
    const Addr b = arena.allocate_space(sizeof(std::uint64_t));
    for (std::uint8_t byte : arena.slice(a, 3 + 8)) EXPECT_EQ(byte, 0);
    EXPECT_EQ(b, 3u);  // no alignment padding
    arena.write<std::uint64_t>(b, 0x0102030405060708ull);
    EXPECT_EQ(arena.read<std::uint64_t>(b), 0x0102030405060708ull);
    EXPECT_EQ(arena.slice(b, 1)[0], 0x08);  // raw little-endian bytes
}

// Pages are recycled through the C heap without being cleared as a whole: every request, on a new page or in the
// rest of the current one, must still come back zeroed after an earlier arena scribbled over the same memory.
TEST(MemoryArena, EveryRequestIsZeroEvenWhereAnEarlierArenaWroteBefore) {
    for (int round = 0; round < 3; ++round) {
        MemoryArena arena;
        std::size_t handed = 0;
        for (std::size_t n : {std::size_t{12}, std::size_t{40}, std::size_t{32'768}, kPageSize - 100, std::size_t{7}}) {
            for (int i = 0; i < 40 && handed < 3 * kPageSize; ++i, handed += n) {
                const Addr addr = arena.allocate_space(n);
                const std::span<const std::uint8_t> bytes = arena.slice(addr, n);
                ASSERT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
                    << "round " << round << ", request of " << n << " bytes";
                std::memset(arena.data(addr), 0xA5, n);
            }
        }
    }
}

TEST(MemoryArenaDeathTest, RequestLargerThanAPageIsAFault) {
    MemoryArena arena;
    EXPECT_DEATH((void)arena.allocate_space(kPageSize + 1), "assertion failed");
}

}  // namespace
}  // namespace fendra::stacker
