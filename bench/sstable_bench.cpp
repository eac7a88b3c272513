// Sorted-string-table rates on one million keys (the system's English and Brazilian word lists plus generated
// URLs): build throughput in MB/s of key bytes, single lookups per second by key and by ordinal, the batch forms,
// and a full stream. Keys have no values (the term-dictionary case) except in the range-value build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/dictionary_keys.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/dictionary.hpp"
#include "fendra-sstable/src/writer.hpp"

namespace {

using namespace fendra::sstable;

constexpr std::size_t kKeyCount = 1'000'000;
// A power of two, 65,536 probes, so the lookup loops can wrap their index with a cheap remainder.
constexpr std::size_t kProbeCount = 1 << 16;

// The span borrows the string's storage, so the string must outlive it and stay unmodified.
// Strings from keys() qualify, since that list is static and const.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Built on the first call and shared by the whole run. The order matters: the table writer takes
// keys in this sequence, and the binary-search baseline needs them sorted.
const std::vector<std::string>& keys() {
    static const std::vector<std::string> k = dictionary_keys::word_list_plus(
        kKeyCount, [](std::mt19937_64& rng) { return dictionary_keys::generated_url(rng, "/"); });
    return k;
}

std::size_t key_bytes() {
    std::size_t n = 0;
    for (const auto& k : keys()) n += k.size();
    return n;
}

// Finishing consumes the writer and must come before the sink's bytes are taken, or the table
// would be incomplete.
std::vector<std::uint8_t> build_void_table() {
    VecSink sink;
    SSTableWriter<VoidValueWriter> writer(sink);
    for (const auto& k : keys()) MUST(writer.insert(bytes_of(k), NoValue{}));
    MUST(std::move(writer).finish());
    return sink.take();
}

// The table is built on first use. Each benchmark that needs it calls this before its timed loop,
// so the build is not counted as lookup time.
const Dictionary<VoidValueReader>& dict() {
    static const Dictionary<VoidValueReader> d = MUST(Dictionary<VoidValueReader>::from_bytes(build_void_table()));
    return d;
}

// The fixed seed gives the key, sorted-vector and ordinal benchmarks the same probe sequence. Each
// value is below keys().size(), so it serves both as a position in the key list and as an ordinal
// in a table holding one entry per key.
std::vector<std::size_t> probes() {
    std::mt19937_64 rng(7);
    std::vector<std::size_t> p(kProbeCount);
    for (auto& i : p) i = rng() % keys().size();
    return p;
}

void BM_BuildKeysOnly(benchmark::State& state) {
    // Summing the lengths here also forces the key list to be generated before timing starts.
    const std::size_t bytes = key_bytes();
    std::size_t table = 0;
    for (auto _ : state) {
        auto t = build_void_table();
        table = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    // Throughput counts input key bytes, not the size of the finished table.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["table_bytes_per_key"] = static_cast<double>(table) / static_cast<double>(keys().size());
}
BENCHMARK(BM_BuildKeysOnly)->Unit(benchmark::kMillisecond);

void BM_BuildRangeValues(benchmark::State& state) {
    const std::size_t bytes = key_bytes();
    for (auto _ : state) {
        VecSink sink;
        SSTableWriter<RangeValueWriter> writer(sink);
        std::uint64_t offset = 0;
        for (const auto& k : keys()) {
            // Ranges are contiguous: keys of 3 and 5 bytes get 0 to 3, then 3 to 8.
            MUST(writer.insert(bytes_of(k), ByteRange{offset, offset + k.size()}));
            offset += k.size();
        }
        MUST(std::move(writer).finish());
        benchmark::DoNotOptimize(sink.bytes().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BuildRangeValues)->Unit(benchmark::kMillisecond);

void BM_LookupByKey(benchmark::State& state) {
    const auto& d = dict();
    const auto p = probes();
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps, so lookup 65,536 starts again at probe 0.
        auto ordinal = MUST(d.term_ord(bytes_of(keys()[p[i++ % p.size()]])));
        benchmark::DoNotOptimize(ordinal);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["cached_MiB"] = static_cast<double>(d.cached_bytes()) / (1 << 20);
}
BENCHMARK(BM_LookupByKey);

// The baseline single lookups are measured against: binary search over a sorted vector of the same keys.
void BM_LookupByKeySortedVector(benchmark::State& state) {
    const auto& k = keys();
    const auto p = probes();
    std::size_t i = 0;
    for (auto _ : state) {
        // Bound by reference, so no string copy is timed.
        const std::string& probe = k[p[i++ % p.size()]];
        const auto it = std::lower_bound(k.begin(), k.end(), probe);
        benchmark::DoNotOptimize(it);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupByKeySortedVector);

void BM_LookupByOrdinal(benchmark::State& state) {
    const auto& d = dict();
    const auto p = probes();
    // Declared outside the loop so that one buffer serves every lookup.
    std::vector<std::uint8_t> term;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MUST(d.ord_to_term(p[i++ % p.size()], term)));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupByOrdinal);

void BM_BatchLookupEveryKey(benchmark::State& state) {
    const auto& d = dict();
    std::vector<std::span<const std::uint8_t>> all;
    // The spans are collected before timing and keep the sorted order the batch call expects.
    for (const auto& k : keys()) all.push_back(bytes_of(k));
    for (auto _ : state) {
        std::uint64_t sum = 0;
        // An absent key would add 0. The sum gives the callback a result that the compiler cannot
        // discard.
        MUST(d.sorted_terms_to_ords(all, [&](std::size_t, std::optional<std::uint64_t> o) { sum += o.value_or(0); }));
        benchmark::DoNotOptimize(sum);
    }
    // Counts keys rather than batches, so the rate compares with the single lookups.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_BatchLookupEveryKey)->Unit(benchmark::kMillisecond);

void BM_StreamAll(benchmark::State& state) {
    const auto& d = dict();
    for (auto _ : state) {
        // Advancing uses a stream up, so each iteration opens a new one, and that cost is timed
        // too.
        auto stream = MUST(d.stream());
        std::size_t n = 0;
        while (stream.advance()) n += stream.key().size();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys().size()));
}
BENCHMARK(BM_StreamAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
