// Column values reads per codec next to a plain std::vector<uint64_t>: sequential get_val, random get_val, and
// value-range scans; then the same reads of IPv6 addresses through the compact space (addresses and bare codes) next
// to a plain std::vector<Ipv6Addr>. Items processed = values, so the report's rate gives ns per value.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "fendra-columnar/src/column_values/typed_column.hpp"
#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space_reader.hpp"
#include "fendra-columnar/src/column_values/u64_based/serialize.hpp"

namespace {

using namespace fendra;
using namespace fendra::columnar;

// Measures how fast encoded columns give back their values, with plain vectors doing the same
// reads as the yardstick. The inputs are function-local statics built once from fixed seeds, so
// codecs and baselines see identical values, rows and addresses. Each column benchmark first
// serializes the input to bytes and opens a reader on them, outside the timed loop, then reads
// into a reused buffer. Every access pattern has a vector twin that processes the same number of
// items, and a change to one side must be made to the other for the rates to stay comparable.
constexpr std::uint32_t kRows = 1'000'000;

// Row 10 falls between 1,000,160 and 1,001,159. The noise is much larger than the step of 16, so
// the trend rises but neighbouring values may go down. The ull suffix makes the arithmetic 64-bit.
const std::vector<std::uint64_t>& values() {
    static const std::vector<std::uint64_t> v = [] {
        std::mt19937_64 rng(1);
        std::vector<std::uint64_t> out(kRows);
        // Timestamps-like: rising with noise, so every codec can encode them in a modest width.
        for (std::uint32_t i = 0; i < kRows; ++i) out[i] = 1'000'000 + i * 16ull + (rng() % 1000);
        return out;
    }();
    return v;
}

// One million draws with repetition: some rows turn up several times and others not at all.
const std::vector<std::uint32_t>& random_rows() {
    static const std::vector<std::uint32_t> r = [] {
        std::mt19937 rng(2);
        std::vector<std::uint32_t> out(kRows);
        for (auto& x : out) x = rng() % kRows;
        return out;
    }();
    return r;
}

// The one-element list leaves the serializer a single codec to pick, so the result really measures
// the codec asked for. Failure to encode or open aborts the program, since there would be nothing
// to time.
ColumnValuesPtr<std::uint64_t> open_with(CodecType codec) {
    const CodecType one[] = {codec};
    std::vector<std::uint8_t> bytes;
    if (!serialize_u64_column_values(pass_over(values()), one, bytes)) std::abort();
    auto col = open_column_values<std::uint64_t>(SharedBytes::from_vector(std::move(bytes)));
    if (!col) std::abort();
    return *col;
}

void Sequential(benchmark::State& state) {
    const auto col = open_with(static_cast<CodecType>(state.range(0)));
    std::vector<std::uint64_t> out(4096);
    for (auto _ : state) {
        // Only full runs are read: 1,000,000 rows hold 244 runs of 4096, which is 999,424 rows,
        // and the last 576 are left out. The item count below rounds down in the same way.
        for (std::uint32_t start = 0; start + out.size() <= kRows; start += static_cast<std::uint32_t>(out.size())) {
            col->get_val_run(start, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * (kRows / 4096 * 4096));
}

void Random(benchmark::State& state) {
    const auto col = open_with(static_cast<CodecType>(state.range(0)));
    const auto& rows = random_rows();
    std::vector<std::uint64_t> out(rows.size());
    for (auto _ : state) {
        // All million rows go in one call, so this measures the batch path and not a call per
        // value.
        col->get_val_batch(rows, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
}

void RangeScan(benchmark::State& state) {
    const auto col = open_with(static_cast<CodecType>(state.range(0)));
    std::vector<std::uint32_t> out;
    // Rows 250,000 and 500,000 give bounds just above 5,000,000 and 9,000,000. The noise stays
    // under 1000, so lo is always below hi, and roughly a quarter of the rows match.
    const std::uint64_t lo = values()[kRows / 4], hi = values()[kRows / 2];
    for (auto _ : state) {
        out.clear();
        col->row_ids_in_value_range(lo, hi, 0, kRows, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts rows examined, not rows found.
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Copies into the same 4096-value buffer as Sequential, so both sides pay for writing the output
// and skip the same 576 rows.
void PlainVectorSequential(benchmark::State& state) {
    const auto& v = values();
    std::vector<std::uint64_t> out(4096);
    for (auto _ : state) {
        for (std::size_t start = 0; start + out.size() <= v.size(); start += out.size()) {
            std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(start), out.size(), out.begin());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * (kRows / 4096 * 4096));
}

void PlainVectorRandom(benchmark::State& state) {
    const auto& v = values();
    const auto& rows = random_rows();
    std::vector<std::uint64_t> out(rows.size());
    for (auto _ : state) {
        // Writes each value to the output as get_val_batch does, rather than only summing, to keep
        // the store cost on both sides.
        for (std::size_t i = 0; i < rows.size(); ++i) out[i] = v[rows[i]];
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
}

void PlainVectorRangeScan(benchmark::State& state) {
    const auto& v = values();
    const std::uint64_t lo = v[kRows / 4], hi = v[kRows / 2];
    std::vector<std::uint32_t> out;
    for (auto _ : state) {
        // Clearing keeps the capacity, so growth of the vector is paid in the first pass only.
        out.clear();
        for (std::uint32_t r = 0; r < kRows; ++r) {
            // Both bounds are inclusive.
            if (v[r] >= lo && v[r] <= hi) out.push_back(r);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// 1M addresses from eight /64 networks, hosts within 2^20 of each network's base: a few far-apart clusters, as the
// compact space expects. Rows come in random order; range scans select the second quarter of the sorted addresses.
const std::vector<Ipv6Addr>& addresses() {
    static const std::vector<Ipv6Addr> v = [] {
        std::mt19937_64 rng(3);
        std::vector<u128> networks;
        // The random number fills the upper 64 bits and leaves the lower 64 at zero, ready for the
        // host part.
        for (int i = 0; i < 8; ++i) networks.push_back((static_cast<u128>(rng()) << 64));
        std::vector<Ipv6Addr> out(kRows);
        // The host part stays below 2^20, so the addition cannot carry into the network half.
        // Eight networks allow about 8.4 million distinct addresses, and duplicates can occur.
        for (auto& a : out) a = ip_from_u128(networks[rng() % 8] + rng() % (1u << 20));
        return out;
    }();
    return v;
}

// Sorts a copy, so the shared addresses keep their random row order. With both ends inclusive,
// positions 250,000 to 500,000 select at least 250,001 rows, more if an end address is repeated
// beyond them. Callers run it before timing, as the sort is expensive.
std::pair<Ipv6Addr, Ipv6Addr> address_quartile_range() {
    auto sorted = addresses();
    std::sort(sorted.begin(), sorted.end());
    return {sorted[kRows / 4], sorted[kRows / 2]};
}

// T decides only how the column is opened: Ipv6Addr gives addresses and uint64_t gives the bare
// codes. The serialized bytes come from the same call either way, so the gap between the two
// timings is the cost of turning codes into addresses.
template <typename T>
ColumnValuesPtr<T> open_addresses() {
    std::vector<std::uint8_t> bytes;
    if (!serialize_u128_column_values(pass_over_ips(addresses()), bytes)) std::abort();
    auto col = open_compact_space_values<T>(SharedBytes::from_vector(std::move(bytes)));
    if (!col) std::abort();
    return *col;
}

// Follows the windows of Sequential, so the tail of 576 rows is left out here too.
template <typename T>
void CompactSpaceSequential(benchmark::State& state) {
    const auto col = open_addresses<T>();
    std::vector<T> out(4096);
    for (auto _ : state) {
        for (std::uint32_t start = 0; start + out.size() <= kRows; start += static_cast<std::uint32_t>(out.size())) {
            col->get_val_run(start, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * (kRows / 4096 * 4096));
}

// Uses the row list shared with the u64 benchmarks, so the access order is the same and only the
// column differs.
template <typename T>
void CompactSpaceRandom(benchmark::State& state) {
    const auto col = open_addresses<T>();
    const auto& rows = random_rows();
    std::vector<T> out(rows.size());
    for (auto _ : state) {
        col->get_val_batch(rows, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
}

void CompactSpaceRangeScan(benchmark::State& state) {
    const auto col = open_addresses<Ipv6Addr>();
    // The cast reaches the parameters behind the general column interface. Being a reference cast,
    // it throws std::bad_cast if the column is of another class.
    const auto& params = dynamic_cast<const CompactSpaceDecompressor&>(*col).params();
    // These counters are plain figures, not rates: they show how many ranges the compact space was
    // split into and how wide a code is, which helps to explain a change in the timings.
    state.counters["ranges"] = static_cast<double>(params.compact_space.ranges.size());
    state.counters["code_bits"] = params.num_bits;
    const auto [lo, hi] = address_quartile_range();
    std::vector<std::uint32_t> out;
    for (auto _ : state) {
        out.clear();
        col->row_ids_in_value_range(lo, hi, 0, kRows, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void PlainAddressVectorSequential(benchmark::State& state) {
    const auto& v = addresses();
    std::vector<Ipv6Addr> out(4096);
    for (auto _ : state) {
        for (std::size_t start = 0; start + out.size() <= v.size(); start += out.size()) {
            std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(start), out.size(), out.begin());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * (kRows / 4096 * 4096));
}

// The counterpart for the address form of CompactSpaceRandom, as it also moves whole addresses.
void PlainAddressVectorRandom(benchmark::State& state) {
    const auto& v = addresses();
    const auto& rows = random_rows();
    std::vector<Ipv6Addr> out(rows.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < rows.size(); ++i) out[i] = v[rows[i]];
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
}

void PlainAddressVectorRangeScan(benchmark::State& state) {
    const auto& v = addresses();
    // Takes its bounds from the same helper as CompactSpaceRangeScan, so both scans select the
    // same rows.
    const auto [lo, hi] = address_quartile_range();
    std::vector<std::uint32_t> out;
    for (auto _ : state) {
        out.clear();
        for (std::uint32_t r = 0; r < kRows; ++r) {
            if (lo <= v[r] && v[r] <= hi) out.push_back(r);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Arguments: codec code (0 Bitpacked, 1 Linear, 2 BlockwiseLinear).
BENCHMARK(Sequential)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(Random)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(RangeScan)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(PlainVectorSequential);
BENCHMARK(PlainVectorRandom);
BENCHMARK(PlainVectorRangeScan);
// Explicit names tell the two instantiations apart in the report by what they return.
BENCHMARK(CompactSpaceSequential<Ipv6Addr>)->Name("CompactSpaceSequential/addresses");
BENCHMARK(CompactSpaceSequential<std::uint64_t>)->Name("CompactSpaceSequential/codes");
BENCHMARK(CompactSpaceRandom<Ipv6Addr>)->Name("CompactSpaceRandom/addresses");
BENCHMARK(CompactSpaceRandom<std::uint64_t>)->Name("CompactSpaceRandom/codes");
BENCHMARK(CompactSpaceRangeScan)->Name("CompactSpaceRangeScan/addresses");
BENCHMARK(PlainAddressVectorSequential);
BENCHMARK(PlainAddressVectorRandom);
BENCHMARK(PlainAddressVectorRangeScan);

}  // namespace

BENCHMARK_MAIN();
