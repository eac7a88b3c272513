#include "fendra-stacker/src/short_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fendra::stacker {
namespace {

constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xEE;

// Every length across the size classes, each copied between guard bytes that must stay untouched.
TEST(ShortBytes, CopyWritesExactlyTheFirstNBytes) {
    for (std::size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> source(n + 2 * kGuard);
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 1);
        std::vector<std::uint8_t> target(n + 2 * kGuard, kGuardByte);
        copy_short(target.data() + kGuard, source.data() + kGuard, n);
        for (std::size_t i = 0; i < target.size(); ++i) {
            const bool inside = i >= kGuard && i < kGuard + n;
            ASSERT_EQ(target[i], inside ? source[i] : kGuardByte) << "byte " << i;
        }
    }
}

// For each length, a difference at any one position is seen, and bytes just outside the range are not compared.
TEST(ShortBytes, EqualSeesADifferenceAtEveryPositionAndNothingOutside) {
    for (std::size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> a(n + 2 * kGuard);
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i * 13 + 5);
        std::vector<std::uint8_t> b = a;
        b[kGuard - 1] ^= 0xFF;
        b[kGuard + n] ^= 0xFF;
        EXPECT_TRUE(equal_short(a.data() + kGuard, b.data() + kGuard, n));
        for (std::size_t at = 0; at < n; ++at) {
            std::vector<std::uint8_t> c = a;
            c[kGuard + at] ^= 0x01;
            EXPECT_FALSE(equal_short(a.data() + kGuard, c.data() + kGuard, n)) << "difference at " << at;
        }
    }
}

}  // namespace
}  // namespace fendra::stacker
