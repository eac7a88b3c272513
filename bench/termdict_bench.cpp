// Term dictionary rates on one million terms (the system's English and Brazilian word lists plus generated
// terms of an index's shapes): lookups by term (term to TermInfo), by ordinal (ordinal to term, and ordinal to
// TermInfo), a full ordered stream, and building (key bytes per second, so MB/s figures compare across key sets).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/dictionary_keys.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/termdict/term_dictionary.hpp"
#include "fendra/src/termdict/term_dictionary_builder.hpp"

namespace {

using namespace fendra;

constexpr std::size_t kTermCount = 1'000'000;
// Must stay a power of two: the loops wrap their probe index with `& (kProbeCount - 1)`, so after
// 65,535 comes 0. With another size the mask would skip some probes and repeat others.
constexpr std::size_t kProbeCount = 1 << 16;

// Terms of an index's shapes: numbers, and words glued from common Portuguese pieces.
std::string generated_term(std::mt19937_64& rng) {
    static constexpr const char* kPieces[] = {"ca", "sa", "ção", "pre", "s", "mente", "ar", "o", "des", "ão"};
    std::string s;
    // One term in four is a number of up to eight digits. For the rest, the loop draws its length
    // limit (3 to 12 bytes) anew at each check, so a word has at least 3 bytes and may pass the
    // limit by part of its last piece.
    if (rng() % 4 == 0) {
        s = std::to_string(rng() % 100'000'000);
    } else {
        while (s.size() < 3 + rng() % 10) s += kPieces[rng() % std::size(kPieces)];
    }
    return s;
}

// Built on the first call and then shared, so the dictionary, the probes and the build benchmark
// all work on the same terms in the same order.
const std::vector<std::string>& terms() {
    static const std::vector<std::string> t = dictionary_keys::word_list_plus(kTermCount, generated_term);
    return t;
}

// Each term's two ranges start where the previous term's end, with lengths that vary from term to
// term: entry 0 is {1, {0, 10}, {0, 30}} and entry 1 is {2, {10, 21}, {30, 61}}.
std::vector<TermInfo> infos(std::size_t n) {
    std::vector<TermInfo> out(n);
    std::uint64_t p = 0, q = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t lp = 10 + i % 97, lq = 30 + i % 211;
        out[i] = {static_cast<std::uint32_t>(1 + i % 50), {p, p + lp}, {q, q + lq}};
        p += lp;
        q += lq;
    }
    return out;
}

// `is` needs an entry for each term, since both are read at the same index. The cast at the end
// relies on finish() handing back the VectorSink given to create().
std::vector<std::uint8_t> build(const std::vector<std::string>& ts, const std::vector<TermInfo>& is) {
    auto builder = MUST(TermDictionaryBuilder::create(std::make_unique<fst::VectorSink>()));
    for (std::size_t i = 0; i < ts.size(); ++i) MUST(builder.insert(ts[i], is[i]));
    auto sink = MUST(std::move(builder).finish());
    MUST(write_term_dictionary_type(*sink));
    return static_cast<fst::VectorSink&>(*sink).take();
}

// Each benchmark that uses it calls this before its timing loop, so building and opening the
// dictionary stay out of the measured time.
const TermDictionary& dictionary() {
    static const TermDictionary d = [] {
        const auto& ts = terms();
        return MUST(TermDictionary::open_typed(FileSlice::from_vector(build(ts, infos(ts.size())))));
    }();
    return d;
}

// The fixed seed gives the three lookup benchmarks the same ordinals in the same order, so their
// rates can be compared.
std::vector<std::size_t> probes() {
    std::mt19937_64 rng(7);
    std::vector<std::size_t> p(kProbeCount);
    for (auto& i : p) i = rng() % terms().size();
    return p;
}

void BM_LookupByTerm(benchmark::State& state) {
    const auto& d = dictionary();
    const auto& ts = terms();
    const auto ps = probes();
    std::size_t k = 0;
    for (auto _ : state) {
        auto info = d.get(ts[ps[k++ & (kProbeCount - 1)]]);
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupByTerm);

void BM_OrdinalToTerm(benchmark::State& state) {
    const auto& d = dictionary();
    const auto ps = probes();
    // Kept outside the loop so that its storage can be reused from one lookup to the next.
    std::vector<std::uint8_t> term;
    std::size_t k = 0;
    for (auto _ : state) {
        auto found = d.ord_to_term(ps[k++ & (kProbeCount - 1)], term);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_OrdinalToTerm);

void BM_OrdinalToTermInfo(benchmark::State& state) {
    const auto& d = dictionary();
    const auto ps = probes();
    std::size_t k = 0;
    for (auto _ : state) {
        auto info = d.term_info_from_ord(ps[k++ & (kProbeCount - 1)]);
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_OrdinalToTermInfo);

void BM_StreamAll(benchmark::State& state) {
    const auto& d = dictionary();
    for (auto _ : state) {
        auto s = d.range().into_stream();
        // Summing a field of each value makes the stream's values count as used, not just its
        // steps.
        std::uint64_t sum = 0;
        while (*s.advance()) sum += s.value().doc_freq;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * terms().size()));
}
BENCHMARK(BM_StreamAll)->Unit(benchmark::kMillisecond);

void BM_Build(benchmark::State& state) {
    const auto& ts = terms();
    const auto is = infos(ts.size());
    std::size_t key_bytes = 0;
    for (const auto& t : ts) key_bytes += t.size();
    std::size_t slice = 0;
    for (auto _ : state) {
        // The vector is freed at the end of each pass, so its release is timed along with the
        // build.
        const auto bytes = build(ts, is);
        slice = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    // The byte rate counts key bytes going in; the size of what comes out is reported apart, as
    // `slice_bytes_per_term`.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * key_bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ts.size()));
    state.counters["slice_bytes_per_term"] = static_cast<double>(slice) / static_cast<double>(ts.size());
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
