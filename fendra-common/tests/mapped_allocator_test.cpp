#include "fendra-common/src/mapped_allocator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fendra {
namespace {

// Whether a mapping of this process starts exactly at `address` (/proc/self/maps, one mapping a line).
bool a_mapping_starts_at(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    for (std::string line; std::getline(maps, line);) {
        if (std::stoull(line.substr(0, line.find('-')), nullptr, 16) == wanted) return true;
    }
    return false;
}

TEST(MappedAllocator, ALargeBlockIsAMappingOfItsOwnThatGoesWhenFreed) {
    const void* block = nullptr;
    {
        MappedVector<std::uint8_t> buffer(kMappedBlockBytes, 7);
        block = buffer.data();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 4096, 0u);
        // Its own mapping, unless the kernel merged it with a neighbour: then it does not start there.
        const bool own = a_mapping_starts_at(block);
        if (!own) GTEST_SKIP() << "the kernel joined the block to the mapping before it";
    }
    EXPECT_FALSE(a_mapping_starts_at(block));
}

TEST(MappedAllocator, ValuesSurviveGrowthAcrossTheMappingSize) {
    struct Case {
        const char* name;
        std::size_t count;
    };
    const Case cases[] = {
        {"small, from the heap", 1000},                                         // valid
        {"one below the mapping size", kMappedBlockBytes / 4 - 1},              // boundary
        {"exactly the mapping size", kMappedBlockBytes / 4},                    // boundary
        {"several megabytes, grown through both kinds", 3 * 1024 * 1024 + 17},  // valid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MappedVector<std::uint32_t> grown;
        std::vector<std::uint32_t> plain;
        for (std::uint32_t i = 0; i < c.count; ++i) {
            grown.push_back(i * 2654435761u);
            plain.push_back(i * 2654435761u);
        }
        EXPECT_TRUE(grown == plain);
        grown.shrink_to_fit();
        EXPECT_TRUE(grown == plain);
        grown.back() ^= 1;
        EXPECT_FALSE(grown == plain);
    }
}

// An arena hands out its pages' bytes as zeros without writing them: a mapped block must come zero-filled.
TEST(MappedAllocator, AMappedBlockComesZeroFilled) {
    constexpr std::size_t kBytes = 1 << 20;
    for (int round = 0; round < 3; ++round) {
        auto* block = static_cast<std::uint8_t*>(detail::map_block(kBytes));
        ASSERT_NE(block, nullptr);
        for (std::size_t i = 0; i < kBytes; i += 512) ASSERT_EQ(block[i], 0) << "byte " << i;
        std::fill(block, block + kBytes, std::uint8_t{0xA5});  // dirtied before it goes back
        detail::unmap_block(block, kBytes);
    }
}

}  // namespace
}  // namespace fendra
