// Packed-block decoding next to memory bandwidth: for each bit width, 128-value blocks decoded per second in each
// form (scalar, SSE2, AVX2) and delta mode, against a memcpy of the same packed bytes; and the 32-value block
// decoder the bit unpacker's batches use.
//
//   build/release/bench/block_codec_bench --benchmark_counters_tabular=true
//
// The "ints/s" counter is decoded integers per second; for memcpy it is the integers those bytes hold, so the two
// columns compare directly. The working set (1024 blocks) fits in L2, so the figures are the decoder's, not DRAM's.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "fendra-bitpacker/src/block32.hpp"
#include "fendra-bitpacker/src/block_codec.hpp"

namespace {

using namespace fendra::bitpacker;

constexpr std::size_t kBlocks = 1024;

std::vector<std::uint8_t> packed_blocks(unsigned width) {
    std::mt19937 rng(width);
    const std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    std::vector<std::uint8_t> bytes(kBlocks * block_bytes(static_cast<std::uint8_t>(width)) + 64);
    std::array<std::uint32_t, kBlockLen> values;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        for (auto& v : values) v = rng() & mask;
        detail::block_encode(Isa::Sse2, Delta::None, values.data(), 0, width,
                             bytes.data() + b * block_bytes(static_cast<std::uint8_t>(width)));
    }
    return bytes;
}

void BM_BlockDecode(benchmark::State& state) {
    const auto width = static_cast<unsigned>(state.range(0));
    const auto isa = static_cast<Isa>(state.range(1));
    const auto delta = static_cast<Delta>(state.range(2));
    if (!isa_supported(isa)) {
        state.SkipWithError("form not supported by this processor");
        return;
    }
    const auto bytes = packed_blocks(width);
    std::array<std::uint32_t, kBlockLen> out;
    const std::size_t stride = block_bytes(static_cast<std::uint8_t>(width));
    for (auto _ : state) {
        for (std::size_t b = 0; b < kBlocks; ++b) {
            detail::block_decode(isa, delta, bytes.data() + b * stride, 0, width, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["ints/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlocks * kBlockLen), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(isa == Isa::Scalar ? "scalar" : isa == Isa::Sse2 ? "sse2" : "avx2") +
                   (delta == Delta::None ? "" : delta == Delta::Sorted ? " sorted" : " strict"));
}

void BM_Memcpy(benchmark::State& state) {
    const auto width = static_cast<unsigned>(state.range(0));
    const std::size_t len = kBlocks * block_bytes(static_cast<std::uint8_t>(width));
    std::vector<std::uint8_t> from(len + 1, 0x5A), to(len + 1);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), len);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["ints/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlocks * kBlockLen), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * len));
}

void BM_Block32Decode(benchmark::State& state) {
    const auto width = static_cast<std::uint8_t>(state.range(0));
    const auto bytes = packed_blocks(width);
    std::array<std::uint32_t, kBlock32Len> out;
    const std::size_t blocks = kBlocks * 4;
    for (auto _ : state) {
        for (std::size_t b = 0; b < blocks; ++b) {
            detail::block32_decode_scalar(bytes.data() + b * block32_bytes(width), width, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["ints/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * blocks * kBlock32Len), benchmark::Counter::kIsRate);
}

void widths(benchmark::internal::Benchmark* b) {
    for (int w : {1, 3, 5, 8, 12, 16, 20, 24, 32}) {
        for (int isa = 0; isa < 3; ++isa) {
            for (int delta = 0; delta < 3; delta += 2) b->Args({w, isa, delta});
        }
    }
}

BENCHMARK(BM_BlockDecode)->Apply(widths);
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(3)->Arg(5)->Arg(8)->Arg(12)->Arg(16)->Arg(20)->Arg(24)->Arg(32);
BENCHMARK(BM_Block32Decode)->Arg(1)->Arg(5)->Arg(8)->Arg(16)->Arg(24)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
