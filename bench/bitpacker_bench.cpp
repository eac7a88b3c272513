// Bit unpacker reads as the column readers do them: random `get` per width, and the range filter over a whole
// column (ids per second), with the AVX2 filter step and the scalar one side by side.
//
//   build/release/bench/bitpacker_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "fendra-bitpacker/src/bitpacker.hpp"
#include "fendra-bitpacker/src/cpu_features.hpp"

namespace {

using namespace fendra::bitpacker;

// Every benchmark packs a column of this many random values before its timed loop, then reads it
// back through an unpacker of the same width, so packing is never part of the figures. The
// generator is seeded with the width, so runs at one width see the same data. Rates come from
// iterations times the reads or rows handled in each.
constexpr std::uint32_t kRows = 1u << 20;

std::vector<std::uint8_t> column(unsigned width) {
    std::mt19937_64 rng(width);
    // Width 64 has its own case because shifting a 64-bit value by 64 is undefined. Width 13 gives
    // 8191.
    const std::uint64_t mask = width == 64 ? ~0ULL : (1ULL << width) - 1;
    std::vector<std::uint8_t> bytes;
    BitPacker packer;
    for (std::uint32_t i = 0; i < kRows; ++i) packer.write(rng() & mask, static_cast<std::uint8_t>(width), bytes);
    // Writes out the bits still held in the packer; without it the last values could be missing
    // from the column.
    packer.flush(bytes);
    return bytes;
}

void BM_Get(benchmark::State& state) {
    const auto width = static_cast<unsigned>(state.range(0));
    const auto bytes = column(width);
    const BitUnpacker unpacker(static_cast<std::uint8_t>(width));
    std::mt19937 rng(1);
    std::vector<std::uint32_t> ids(4096);
    // Ids are drawn ahead of the timing, and the remainder keeps each one inside the column.
    for (auto& id : ids) id = rng() % kRows;
    std::uint64_t sum = 0;
    for (auto _ : state) {
        for (std::uint32_t id : ids) sum += unpacker.get(id, bytes);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["gets/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * ids.size()), benchmark::Counter::kIsRate);
}

void BM_RangeFilter(benchmark::State& state) {
    const auto width = static_cast<unsigned>(state.range(0));
    const bool vector = state.range(1) != 0;
    // AVX2 instructions would fault on a processor without them, so the run is skipped before any
    // work.
    if (vector && !has_avx2()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    const auto bytes = column(width);
    const BitUnpacker unpacker(static_cast<std::uint8_t>(width));
    const std::uint64_t max = width == 64 ? ~0ULL : (1ULL << width) - 1;
    std::vector<std::uint32_t> positions;
    for (auto _ : state) {
        if (width <= 32) {
            // The decode through 32-value blocks, then the chosen filter step.
            positions.assign(kRows, 0);
            // The vector holds decoded values here and matching ids after the filter, so each
            // iteration must restore its full length and decode again. Decode time is therefore in
            // both filter figures.
            unpacker.get_batch_u32s(0, bytes, positions);
            // The bound keeps about a quarter of the values: width 4 has max 15, so hi is 3. The
            // cast loses nothing, as width is at most 32 here.
            const auto hi = static_cast<std::uint32_t>(max / 4);
            if (vector) {
                detail::filter_ids_in_place_avx2(0, hi, 0, positions);
            } else {
                detail::filter_ids_in_place_scalar(0, hi, 0, positions);
            }
        } else {
            unpacker.get_ids_for_value_range(0, max / 4, 0, kRows, bytes, positions);
        }
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["ids/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kRows), benchmark::Counter::kIsRate);
    state.SetLabel(width > 32 ? "wide (one by one)" : vector ? "avx2 filter" : "scalar filter");
}

BENCHMARK(BM_Get)->Arg(1)->Arg(7)->Arg(13)->Arg(24)->Arg(32)->Arg(40)->Arg(56)->Arg(64);
// Width 48 appears once because the wide path ignores the second argument.
BENCHMARK(BM_RangeFilter)->Args({4, 0})->Args({4, 1})->Args({13, 0})->Args({13, 1})->Args({32, 0})->Args({32, 1})->Args({48, 0});

}  // namespace

BENCHMARK_MAIN();
