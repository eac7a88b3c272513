// Postings decode and seek, the inner loop of every query, next to the plain-vector baselines over the same doc
// ids, in one run; and the block codec's delta decode next to a memcpy of the same decoded bytes.
//
//   build/release/bench/postings_bench --benchmark_counters_tabular=true
//
// "docs/s" counts documents visited (iteration) or targets answered (seeks). The term has kDocs documents spread
// over 4 × kDocs ids (about one doc in four), so blocks are 2-3 bits wide, like a frequent term's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "fendra-bitpacker/src/block_codec.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/composite_file.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/postings/inverted_index_reader.hpp"
#include "fendra/src/postings/postings_serializer.hpp"

namespace {

using namespace fendra;

// 1u << 20 is 1,048,576. The corpus holds exactly this many ids, so one full pass of any iteration
// benchmark counts as kDocs documents in its docs/s figure.
constexpr std::uint32_t kDocs = 1u << 20;

// The same doc ids in two forms: a plain sorted vector for the baselines, and a one-term inverted
// index in memory for the readers. Both sides therefore add up the same ids, and a difference in
// speed comes from the representation alone.
struct Corpus {
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> targets;  // increasing seek targets
    // Declared before reader, so it is destroyed after it.
    directory::RamDirectory dir;
    std::optional<InvertedIndexReader> reader;
    TermInfo info;

    // The seed is fixed, so each run measures the same ids and targets.
    Corpus() {
        std::mt19937 rng(1);
        std::uint32_t doc = 0;
        // Gaps run from 1 to 7 and average 4, so ids are strictly increasing, with no duplicates,
        // and the first is at least 1. Gaps of 3, 1 and 7, for example, give ids 3, 4 and 11.
        for (std::uint32_t i = 0; i < kDocs; ++i) ids.push_back(doc += 1 + rng() % 7);
        // Here doc is the last id written, and targets stay strictly below it, so every target has
        // an id at or after it; BM_VectorLowerBound relies on this. Steps average about 2,000 ids,
        // or some 500 documents. A step can also be smaller than a gap: with neighbouring ids 10
        // and 17, targets 11 and 12 share the answer 17.
        for (std::uint32_t t = 0; t < doc; t += 1 + rng() % 4000) targets.push_back(t);

        SchemaBuilder b;
        b.add_text_field("f", TextOptions{}.set_indexing({IndexRecordOption::WithFreqs, true, "default"}));
        const Schema schema = std::move(b).build();
        {
            // The inner scope ends the serializer's life before the three files are opened for
            // reading below.
            InvertedIndexSerializer serializer(schema, directory::CompositeWrite(MUST(dir.open_write("t"))),
                                               directory::CompositeWrite(MUST(dir.open_write("i"))),
                                               directory::CompositeWrite(MUST(dir.open_write("p"))));
            auto fs = MUST(serializer.new_field(Field{0}, kDocs, std::nullopt));
            (void)MUST(fs.new_term(std::vector<std::uint8_t>{'t'}, kDocs, true));
            // Frequencies cycle through 1, 2 and 3 with the id (id 7 gives 2). The positions list
            // stays empty because the field is indexed with frequencies only.
            for (std::uint32_t id : ids) fs.write_doc(id, 1 + id % 3, {});
            (void)MUST(std::move(fs).close());
            (void)MUST(std::move(serializer).close());
        }
        const auto terms = MUST(directory::CompositeFile::open(MUST(dir.open_read("t"))));
        const auto postings = MUST(directory::CompositeFile::open(MUST(dir.open_read("i"))));
        const auto positions = MUST(directory::CompositeFile::open(MUST(dir.open_read("p"))));
        reader = MUST(InvertedIndexReader::create(MUST(TermDictionary::open_typed(*terms.open_read(0))),
                                                  *postings.open_read(0), *positions.open_read(0),
                                                  IndexRecordOption::WithFreqs));
        // The lookup result is kept, so the benchmarks open postings directly and never time the
        // dictionary.
        info = *MUST(reader->terms().get("t"));
    }
};

// Built on the first call and shared from then on. Each benchmark calls this ahead of its timing
// loop, which keeps the construction out of the measured time.
const Corpus& corpus() {
    static const Corpus c;
    return c;
}

void BM_PostingsIterate(benchmark::State& state) {
    const Corpus& c = corpus();
    // The benchmark argument is cast straight to the enum, so the Arg values registered below must
    // stay in step with its enumerators.
    const auto option = static_cast<IndexRecordOption>(state.range(0));
    for (auto _ : state) {
        SegmentPostings p = MUST(c.reader->read_postings(c.info, option));
        // The sum needs 64 bits: about a million ids averaging some two million add up to roughly
        // 2 × 10^12.
        std::uint64_t sum = 0;
        // Only doc ids are read, even when frequencies are requested, so the second variant shows
        // what asking for them adds to a plain walk. The kTerminated sentinel ends the loop before
        // it could enter the sum.
        for (std::uint32_t d = p.doc(); d != kTerminated; d = p.advance()) sum += d;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["docs/s"] = benchmark::Counter(double(state.iterations()) * kDocs, benchmark::Counter::kIsRate);
    state.SetLabel(option == IndexRecordOption::Basic ? "doc ids" : "doc ids + term freqs");
}
BENCHMARK(BM_PostingsIterate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BlockIterate(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        BlockSegmentPostings b = MUST(c.reader->read_block_postings(c.info, IndexRecordOption::Basic));
        std::uint64_t sum = 0;
        // An empty block marks the end of the list, so it is tested before each block is read.
        // Against BM_PostingsIterate this shows the cost of stepping one document at a time.
        for (; !b.docs().empty(); b.advance())
            for (std::uint32_t d : b.docs()) sum += d;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["docs/s"] = benchmark::Counter(double(state.iterations()) * kDocs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlockIterate)->Unit(benchmark::kMillisecond);

// The upper baseline: ids already decoded and contiguous, in a loop the compiler is free to
// vectorise.
void BM_VectorScan(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::uint32_t d : c.ids) sum += d;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["docs/s"] = benchmark::Counter(double(state.iterations()) * kDocs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VectorScan)->Unit(benchmark::kMillisecond);

// The same plain scan, kept from vectorising: one dependent step per document, like a cursor loop.
void BM_VectorScanCursor(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            std::uint32_t d = c.ids[i];
            // The compiler must assume d was read and changed here, so it has to handle the ids
            // one by one.
            benchmark::DoNotOptimize(d);
            sum += d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["docs/s"] = benchmark::Counter(double(state.iterations()) * kDocs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VectorScanCursor)->Unit(benchmark::kMillisecond);

void BM_PostingsSeek(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        // A new cursor for each pass, since the previous pass left its cursor near the end of the
        // list and the targets start again from 0.
        SegmentPostings p = MUST(c.reader->read_postings(c.info, IndexRecordOption::Basic));
        std::uint64_t sum = 0;
        for (std::uint32_t t : c.targets) sum += p.seek(t);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["seeks/s"] =
        benchmark::Counter(double(state.iterations()) * double(c.targets.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostingsSeek)->Unit(benchmark::kMillisecond);

void BM_VectorLowerBound(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        // Dereferencing without an end check holds because every target is below the last id. Each
        // search starts over on the whole array, about 20 halvings for 2^20 ids, whereas the
        // postings cursor carries on from where it stands.
        for (std::uint32_t t : c.targets) sum += *std::lower_bound(c.ids.begin(), c.ids.end(), t);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["seeks/s"] =
        benchmark::Counter(double(state.iterations()) * double(c.targets.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VectorLowerBound)->Unit(benchmark::kMillisecond);

// Delta decode of doc-id blocks against a memcpy of the same 512 decoded bytes per block, same access pattern.
constexpr std::size_t kBlocks = 1024;

namespace bp = fendra::bitpacker;
using bp::Delta;
using bp::Isa;
using bp::block_bytes;
using bp::kBlockLen;

void BM_DeltaDecode(benchmark::State& state) {
    const auto width = static_cast<unsigned>(state.range(0));
    const auto isa = static_cast<Isa>(state.range(1));
    if (!bp::isa_supported(isa)) {
        state.SkipWithError("form not supported by this processor");
        return;
    }
    std::mt19937 rng(width);
    // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined. Width 5 gives
    // 31, the largest value that fits in 5 bits.
    const std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    std::vector<std::uint8_t> bytes(kBlocks * block_bytes(static_cast<std::uint8_t>(width)) + 64);
    std::array<std::uint32_t, kBlockLen> values;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        for (auto& v : values) v = rng() & mask;
        // Random values are packed as they are, with Delta::None, and later decoded as if they
        // were gaps. The decoded numbers mean nothing and are not checked; only the work per width
        // matters.
        bp::detail::block_encode(Isa::Sse2, Delta::None, values.data(), 0, width,
                             bytes.data() + b * block_bytes(static_cast<std::uint8_t>(width)));
    }
    alignas(64) std::array<std::uint32_t, kBlockLen> out;
    const std::size_t stride = block_bytes(static_cast<std::uint8_t>(width));
    for (auto _ : state) {
        for (std::size_t b = 0; b < kBlocks; ++b) {
            // From the second block on, out[127] is the last value of the block just decoded, so
            // each decode depends on the one before, as in a real postings list.
            bp::detail::block_decode(isa, Delta::StrictlySorted, bytes.data() + b * stride, out[127], width, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["ints/s"] =
        benchmark::Counter(double(state.iterations()) * kBlocks * kBlockLen, benchmark::Counter::kIsRate);
    state.SetLabel(isa == Isa::Scalar ? "scalar" : isa == Isa::Sse2 ? "sse2" : "avx2");
}
// Eight widths times two instruction sets, 16 runs; the second number is cast to Isa in the body.
BENCHMARK(BM_DeltaDecode)->ArgsProduct({{1, 3, 5, 8, 12, 16, 24, 32}, {1, 2}});

void BM_DecodedBytesMemcpy(benchmark::State& state) {
    // 1024 blocks of 512 bytes make a 512 KiB source, while the destination is the same single
    // block each time, as in the decode.
    std::vector<std::uint32_t> decoded(kBlocks * kBlockLen, 7);
    alignas(64) std::array<std::uint32_t, kBlockLen> out;
    for (auto _ : state) {
        for (std::size_t b = 0; b < kBlocks; ++b) {
            std::memcpy(out.data(), decoded.data() + b * kBlockLen, sizeof(out));
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["ints/s"] =
        benchmark::Counter(double(state.iterations()) * kBlocks * kBlockLen, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodedBytesMemcpy);

// Both in one loop, block by block in the same order, so that a busy machine slows both alike: the counter
// "x_memcpy" is the decode's speed as a fraction of the memcpy's, for the form the readers pick.
void BM_DeltaDecodeVsMemcpy(benchmark::State& state) {
    const auto width = static_cast<unsigned>(state.range(0));
    std::mt19937 rng(width);
    const std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    const std::size_t stride = block_bytes(static_cast<std::uint8_t>(width));
    std::vector<std::uint8_t> bytes(kBlocks * stride + 64);
    std::array<std::uint32_t, kBlockLen> values;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        for (auto& v : values) v = rng() & mask;
        bp::detail::block_encode(Isa::Sse2, Delta::None, values.data(), 0, width, bytes.data() + b * stride);
    }
    std::vector<std::uint32_t> decoded(kBlocks * kBlockLen, 7);
    alignas(64) std::array<std::uint32_t, kBlockLen> out;
    double decode_ns = 0, memcpy_ns = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (std::size_t b = 0; b < kBlocks; ++b) {
            bp::detail::block_decode_fastest(Delta::StrictlySorted, bytes.data() + b * stride, out[127], width,
                                             out.data());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
        // One clock reading ends the decode and starts the memcpy. Each timed stretch covers all
        // 1024 blocks, which keeps the cost of reading the clock small beside the work.
        auto t1 = std::chrono::steady_clock::now();
        for (std::size_t b = 0; b < kBlocks; ++b) {
            std::memcpy(out.data(), decoded.data() + b * kBlockLen, sizeof(out));
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        decode_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        memcpy_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // Times are inverted to compare speeds: 40 µs of decoding against 20 µs of copying gives 0.5,
    // half the speed of memcpy.
    state.counters["x_memcpy"] = memcpy_ns / decode_ns;
    const Isa isa = bp::detail::fastest_isa(Delta::StrictlySorted, width);
    state.SetLabel(isa == Isa::Avx2 ? "avx2" : "sse2");
}
// Every width from 0 to 32, 33 runs. At width 0 the mask is 0, so all the packed values are zero.
BENCHMARK(BM_DeltaDecodeVsMemcpy)->DenseRange(0, 32, 1);

}  // namespace

BENCHMARK_MAIN();
