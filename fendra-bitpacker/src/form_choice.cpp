// Which form decodes each (delta mode, width) fastest on this processor, measured once per process.
//
// The instruction set alone does not decide it: the AVX2 form takes eight values a step but pays lane shuffles and
// variable shifts, and on some processors and widths the SSE2 form is faster. Every form writes the same values, so
// the choice only moves time, never results. The measurement decodes a few dozen blocks per form, a few times, and
// keeps each form's best time so that a busy machine at start-up does not skew it; it costs about a millisecond.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "fendra-bitpacker/src/block_codec.hpp"
#include "fendra-bitpacker/src/cpu_features.hpp"

namespace fendra::bitpacker::detail {
namespace {

constexpr std::size_t kCalibrationBlocks = 32;
constexpr int kCalibrationTrials = 5;

using Choice = std::array<std::array<Isa, 33>, 3>;

std::chrono::nanoseconds best_time(Isa isa, Delta delta, unsigned width, const std::vector<std::uint8_t>& bytes) {
    alignas(64) std::uint32_t out[kBlockLen];
    std::chrono::nanoseconds best = std::chrono::nanoseconds::max();
    for (int trial = 0; trial < kCalibrationTrials; ++trial) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t b = 0; b < kCalibrationBlocks; ++b) {
            block_decode(isa, delta, bytes.data() + b * 16 * width, out[127], width, out);
            asm volatile("" : : "r"(out) : "memory");
        }
        best = std::min(best, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                                   start));
    }
    return best;
}

Choice measure() {
    Choice choice;
    for (auto& row : choice) row.fill(Isa::Sse2);
    if (!has_avx2()) return choice;
    std::mt19937 rng(42);
    std::vector<std::uint8_t> bytes(kCalibrationBlocks * kMaxBlockBytes);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    for (std::size_t d = 0; d < 3; ++d) {
        for (unsigned width = 0; width <= 32; ++width) {
            const auto delta = static_cast<Delta>(d);
            const auto sse2 = best_time(Isa::Sse2, delta, width, bytes);
            const auto avx2 = best_time(Isa::Avx2, delta, width, bytes);
            choice[d][width] = avx2 < sse2 ? Isa::Avx2 : Isa::Sse2;
        }
    }
    return choice;
}

const Choice& chosen() {
    static const Choice choice = measure();
    return choice;
}

}  // namespace

Isa fastest_isa(Delta delta, unsigned num_bits) noexcept {
    return chosen()[static_cast<std::size_t>(delta)][num_bits];
}

void block_decode_fastest(Delta delta, const std::uint8_t* in, std::uint32_t base, unsigned num_bits,
                          std::uint32_t* out) noexcept {
    block_decode(fastest_isa(delta, num_bits), delta, in, base, num_bits, out);
}

}  // namespace fendra::bitpacker::detail
