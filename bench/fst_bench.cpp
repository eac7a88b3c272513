// Transducer build and lookup rates on one million keys (the system's English and Brazilian word lists plus
// generated URLs), next to the same keys in a sorted std::vector<std::string> searched with std::lower_bound.
// Figures: keys/s for building, lookups/s, and bytes per key of each structure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/dictionary_keys.hpp"
#include "fendra-fst/src/fst.hpp"

namespace {

using namespace fendra::fst;

constexpr std::size_t kKeyCount = 1'000'000;
// Must stay a power of two: the lookup loops wrap their index with `& (kProbeCount - 1)`, which is
// a remainder only then.
constexpr std::size_t kProbeCount = 1 << 16;

// Built on first use and then shared by reference, so the benchmarks work on the same sorted keys
// without repeats. Repeats can leave fewer than `kKeyCount`, which is why the figures below divide
// by `ks.size()`.
const std::vector<std::string>& keys() {
    static const std::vector<std::string> k = dictionary_keys::word_list_plus(
        kKeyCount, [](std::mt19937_64& rng) { return dictionary_keys::generated_url(rng, "/item-"); });
    return k;
}

// Feeds the keys in the order given, which has to be sorted, and returns the finished image bytes.
// Each key's output is its position in the list, the same number a binary search over the vector
// arrives at.
std::vector<std::uint8_t> build_image(const std::vector<std::string>& ks) {
    auto builder = FstBuilder::create(std::make_unique<VectorSink>(), 0).value();
    Output ordinal = 0;
    for (const std::string& key : ks) (void)builder.insert(key, ordinal++);
    auto sink = std::move(builder).into_inner().value();
    // The cast down holds because the sink handed back is the `VectorSink` given to `create`
    // above; another sink type there would need a change here too.
    return static_cast<VectorSink&>(*sink).take();
}

// Half present keys, half keys with one byte changed (mostly absent).
const std::vector<std::string>& probes() {
    static const std::vector<std::string> p = [] {
        const auto& ks = keys();
        std::mt19937_64 rng(7);
        std::vector<std::string> v;
        for (std::size_t i = 0; i < kProbeCount; ++i) {
            std::string k = ks[rng() % ks.size()];
            // Flipping the lowest bit moves the last character to its neighbour: an address ending
            // in 4 then ends in 5, and a word ending in "e" ends in "d". `back()` needs a
            // non-empty key, which holds because blank lines are skipped when the word lists are
            // read.
            if (i % 2 == 1) k.back() = static_cast<char>(k.back() ^ 1);
            v.push_back(std::move(k));
        }
        return v;
    }();
    return p;
}

void BM_FstBuild(benchmark::State& state) {
    // Fetched before the loop, so making and sorting the list is not timed.
    const auto& ks = keys();
    std::size_t image_size = 0;
    for (auto _ : state) {
        auto image = build_image(ks);
        image_size = image.size();
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(ks.size() * state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["bytes/key"] = static_cast<double>(image_size) / static_cast<double>(ks.size());
    state.counters["keys"] = static_cast<double>(ks.size());
}
BENCHMARK(BM_FstBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VectorBuild(benchmark::State& state) {
    const auto& ks = keys();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Copies a list that is already sorted, so the rate covers allocation and copying but no
        // sorting.
        std::vector<std::string> copy(ks.begin(), ks.end());
        bytes = copy.capacity() * sizeof(std::string);
        // A 40-character key with capacity 40 adds 41 bytes, counting the terminator, on top of
        // its `sizeof(std::string)`; one of up to 15 characters adds nothing.
        for (const std::string& s : copy) bytes += s.size() > 15 ? s.capacity() + 1 : 0;  // heap beyond SSO
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(ks.size() * state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["bytes/key"] = static_cast<double>(bytes) / static_cast<double>(ks.size());
}
BENCHMARK(BM_VectorBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FstGet(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the transducer is built once, outside the timed loop.
    static const Fst fst = Fst::open(build_image(keys())).value();
    const auto& ps = probes();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto r = fst.get(ps[i++ & (kProbeCount - 1)]);
        found += r.has_value();
        benchmark::DoNotOptimize(r);
    }
    state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_FstGet);

void BM_VectorBinarySearch(benchmark::State& state) {
    const auto& ks = keys();
    const auto& ps = probes();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        const std::string& p = ps[i++ & (kProbeCount - 1)];
        const auto it = std::lower_bound(ks.begin(), ks.end(), p);
        // `lower_bound` gives the first key not less than the probe, so equality must still be
        // tested, after the test for the end. A hit adds the key's position, so `found` is a sum
        // of positions here, whereas `BM_FstGet` counts hits.
        found += it != ks.end() && *it == p ? static_cast<std::size_t>(it - ks.begin()) : 0;
    }
    state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_VectorBinarySearch);

void BM_FstStreamAll(benchmark::State& state) {
    static const Fst fst = Fst::open(build_image(keys())).value();
    // Summing the key lengths makes the loop use every key the stream yields.
    std::size_t n = 0;
    for (auto _ : state) {
        auto s = FstStreamBuilder(fst).open();
        while (auto item = s.next()) n += item->key.size();
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(fst.key_count() * state.iterations()),
                                                  benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_FstStreamAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FstFuzzyStream(benchmark::State& state) {
    static const Fst fst = Fst::open(build_image(keys())).value();
    const LevenshteinAutomatonBuilder builder(2, true);
    // The automaton is prepared before the loop, so the time covers opening the stream and walking
    // the matches.
    const LevenshteinAutomaton aut(std::make_shared<const LevenshteinDfa>(builder.build_dfa("casamento")));
    std::size_t n = 0;
    for (auto _ : state) {
        auto s = FstStreamBuilder<LevenshteinAutomaton>(fst, aut).open();
        while (s.next()) ++n;
    }
    // `n` grows over all iterations, so dividing by their number gives the matches of one pass.
    state.counters["matches"] = static_cast<double>(n) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FstFuzzyStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
