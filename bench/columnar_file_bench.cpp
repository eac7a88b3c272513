// Whole .fast files next to plain std::vector baselines of the same values, one million rows per column:
//   Write/<type>          the columnar writer recording every row and serializing the file, against push_back into a
//                         vector (rows per second)
//   RandomRead/<type>     a doc's first value through the opened column, against vector[doc]
//   RangeRead/<type>      the docs whose value lies in the middle half of the range, in windows of 4096 docs,
//                         against a scan of the vector
//   Merge10/<order>       ten segments of 100,000 rows (u64, text, optional f64, bool) merged stacked, or shuffled
//                         with one row in ten deleted, against gathering the same values into new vectors
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fendra-columnar/src/columnar/merge/merge.hpp"
#include "fendra-columnar/src/columnar/reader.hpp"
#include "fendra-columnar/src/columnar/writer/writer.hpp"
#include "fendra-common/src/try.hpp"

namespace {

using namespace fendra;
using namespace fendra::columnar;

// Times the life of a columnar file: recording and serializing rows, reading them back by doc or
// by value range, and merging segments. Row contents are computed from the row number, so the
// files and the vector baselines can generate the same data independently. Write builds a new file
// in each iteration, whereas the read benchmarks share columns that are built and opened once per
// type. The merge benchmarks likewise prepare their segments and row order before timing. The type
// benchmarks receive a ColumnType code as their argument and use it as the report label.
constexpr std::uint32_t kRows = 1'000'000;
// A million rows are not a multiple of 4096, so the final window holds 576 docs and its end has to
// be capped at kRows.
constexpr std::uint32_t kWindow = 4096;

// The product wraps at 32 bits before the remainder is taken, and results lie in 0 to 999,999. Row
// 1 gives 435,761; row 2 wraps to 1,013,904,226 and gives 904,226. Baselines and range bounds
// depend on this span.
std::uint64_t value_at(std::uint32_t row) { return (row * 2654435761u) % 1'000'000; }
// At most 50,000 different terms, so terms repeat across a million rows. Row 1 gives "term35761".
std::string text_at(std::uint32_t row) { return "term" + std::to_string(value_at(row) % 50'000); }

// Turns one number into a value of the requested type, always in column "c", which opened() later
// looks up by that name.
void record(ColumnarWriter& w, ColumnType type, std::uint32_t row) {
    const std::uint64_t v = value_at(row);
    switch (type) {
        case ColumnType::U64: MUST(w.record_numerical(row, "c", NumericalValue::from_u64(v))); break;
        // The shift gives both signs, from -500,000 to 499,999; row 1 becomes -64,239.
        case ColumnType::I64: MUST(w.record_numerical(row, "c", NumericalValue::from_i64(static_cast<std::int64_t>(v) - 500'000))); break;
        // Dividing by 8 gives fractions that a double holds exactly: row 1 is 54,470.125.
        case ColumnType::F64: MUST(w.record_numerical(row, "c", NumericalValue::from_f64(static_cast<double>(v) / 8))); break;
        case ColumnType::Bool: MUST(w.record_bool(row, "c", v % 2 == 0)); break;
        case ColumnType::DateTime: MUST(w.record_datetime(row, "c", DateTime{static_cast<std::int64_t>(v) * 1000})); break;
        case ColumnType::IpAddr: {
            Ipv6Addr ip;
            // The value is below 2^20, so three octets hold it. They are written high byte first,
            // which makes the address order follow the number: 435,761 becomes 6, 166, 49.
            ip.octets[13] = static_cast<std::uint8_t>(v >> 16);
            ip.octets[14] = static_cast<std::uint8_t>(v >> 8);
            ip.octets[15] = static_cast<std::uint8_t>(v);
            MUST(w.record_ip(row, "c", ip));
            break;
        }
        case ColumnType::Str: w.record_str(row, "c", text_at(row)); break;
        case ColumnType::Bytes: {
            // The string needs a name because the span below only points into it and must not
            // outlive it.
            const std::string t = text_at(row);
            MUST(w.record_bytes(row, "c", std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size())));
            break;
        }
    }
}

// Rows are recorded in ascending order. serialize is called on an rvalue and uses up the writer,
// so each file starts with a new one.
std::vector<std::uint8_t> write_file(ColumnType type) {
    ColumnarWriter w;
    for (std::uint32_t r = 0; r < kRows; ++r) record(w, type, r);
    sstable::VecSink sink;
    MUST(std::move(w).serialize(kRows, std::nullopt, sink));
    return sink.take();
}

void Write(benchmark::State& state) {
    const auto type = static_cast<ColumnType>(state.range(0));
    // The time includes generating the values, and for text types formatting the strings as well.
    for (auto _ : state) benchmark::DoNotOptimize(write_file(type).size());
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetLabel(std::string(column_type_name(type)));
}

void WriteVectorBaseline(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint64_t> v;
        // No reserve, so reallocation is part of the baseline. It stores u64 values only and
        // serves as the single reference for all eight types.
        for (std::uint32_t r = 0; r < kRows; ++r) v.push_back(value_at(r));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Builds the file on the first request for a type, which the benchmarks make before their timed
// loop. Reader and column are stored together so that the reader lives as long as the column.
// std::map does not move its entries on insertion, so references handed out earlier stay valid.
const Column<std::uint64_t>& opened(ColumnType type) {
    static std::map<ColumnType, std::pair<ColumnarReader, Column<std::uint64_t>>> cache;
    auto it = cache.find(type);
    if (it == cache.end()) {
        auto reader = MUST(ColumnarReader::open(FileSlice::from_vector(write_file(type))));
        // Every type is opened through its u64 form, which lets one benchmark body handle them
        // all. Index 0 is enough because the file has a single column.
        auto column = MUST(MUST(reader.read_columns("c"))[0].open_as_u64());
        it = cache.emplace(type, std::pair{std::move(reader), std::move(column)}).first;
    }
    return it->second.second;
}

const std::vector<std::uint32_t>& random_docs() {
    static const std::vector<std::uint32_t> docs = [] {
        std::mt19937 rng(3);
        std::vector<std::uint32_t> d(1 << 16);
        for (auto& x : d) x = rng() % kRows;
        return d;
    }();
    return docs;
}

void RandomRead(benchmark::State& state) {
    const auto type = static_cast<ColumnType>(state.range(0));
    const auto& column = opened(type);
    const auto& docs = random_docs();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        // A doc without a value would add 0. The sum may wrap, which does no harm: it exists so
        // that the reads cannot be optimised away.
        for (const std::uint32_t d : docs) sum += column.first(d).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * docs.size());
    state.SetLabel(std::string(column_type_name(type)));
}

void RandomReadVectorBaseline(benchmark::State& state) {
    std::vector<std::uint64_t> v(kRows);
    for (std::uint32_t r = 0; r < kRows; ++r) v[r] = value_at(r);
    const auto& docs = random_docs();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const std::uint32_t d : docs) sum += v[d];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * docs.size());
}

void RangeRead(benchmark::State& state) {
    const auto type = static_cast<ColumnType>(state.range(0));
    const auto& column = opened(type);
    const std::uint64_t lo = column.values()->min_val(), hi = column.values()->max_val();
    // Trims a quarter of the span from each end. With a minimum of 0 and a maximum of 999,999,
    // quarter is 249,999 and the search covers 249,999 to 750,000. If the span is below 4, quarter
    // is 0 and the whole range is searched.
    const std::uint64_t quarter = (hi - lo) / 4;
    std::vector<std::uint32_t> out;
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::uint32_t start = 0; start < kRows; start += kWindow) {
            column.docids_in_value_range(lo + quarter, hi - quarter, {start, std::min(kRows, start + kWindow)}, out);
            // The total relies on the call leaving only the current window's docs in out, as
            // nothing clears it here.
            found += out.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetLabel(std::string(column_type_name(type)));
}

// The fixed bounds 250,000 and 750,000 are the middle half of what value_at produces, and must
// change with it. The scan is one pass instead of windows.
void RangeReadVectorBaseline(benchmark::State& state) {
    std::vector<std::uint64_t> v(kRows);
    for (std::uint32_t r = 0; r < kRows; ++r) v[r] = value_at(r);
    std::vector<std::uint32_t> out;
    for (auto _ : state) {
        out.clear();
        for (std::uint32_t r = 0; r < kRows; ++r)
            if (v[r] >= 250'000 && v[r] <= 750'000) out.push_back(r);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

constexpr std::uint32_t kSegments = 10;
constexpr std::uint32_t kSegmentRows = 100'000;

const std::vector<std::vector<std::uint8_t>>& segment_files() {
    static const std::vector<std::vector<std::uint8_t>> files = [] {
        std::vector<std::vector<std::uint8_t>> out;
        for (std::uint32_t s = 0; s < kSegments; ++s) {
            ColumnarWriter w;
            for (std::uint32_t r = 0; r < kSegmentRows; ++r) {
                // Numbers rows across all segments, so each segment continues the data of the one
                // before: row 5 of segment 2 is row 200,005.
                const std::uint32_t g = s * kSegmentRows + r;
                MUST(w.record_numerical(r, "n", NumericalValue::from_u64(value_at(g))));
                w.record_str(r, "s", text_at(g));
                // Every third row gets no value, which is what makes the column optional: row 3 is
                // skipped and row 4 stores 4/3.
                if (g % 3 != 0) MUST(w.record_numerical(r, "f", NumericalValue::from_f64(static_cast<double>(g) / 3)));
                MUST(w.record_bool(r, "b", g % 2 == 0));
            }
            sstable::VecSink sink;
            MUST(std::move(w).serialize(kSegmentRows, std::nullopt, sink));
            out.push_back(sink.take());
        }
        return out;
    }();
    return files;
}

// Deleted rows must be absent from both the alive bitset and the address list, so one loop fills
// both. Bitsets are added in segment order, which ties their index to the segment number in the
// addresses.
ShuffledOrder shuffled_order() {
    ShuffledOrder order;
    std::mt19937 rng(9);
    for (std::uint32_t s = 0; s < kSegments; ++s) {
        BitSet alive = BitSet::with_max_value(kSegmentRows);
        for (std::uint32_t r = 0; r < kSegmentRows; ++r) {
            // Drops rows 3, 13, 23 and so on: 10,000 per segment, leaving 900,000 addresses in
            // all.
            if (r % 10 == 3) continue;
            alive.insert(r);
            order.new_to_old_rows.push_back({s, r});
        }
        order.alive_bitsets.emplace_back(AliveBitSet::from_bitset(alive));
    }
    std::shuffle(order.new_to_old_rows.begin(), order.new_to_old_rows.end(), rng);
    return order;
}

void Merge10(benchmark::State& state) {
    const bool shuffled = state.range(0) != 0;
    std::vector<ColumnarReader> readers;
    for (const auto& f : segment_files()) readers.push_back(MUST(ColumnarReader::open(FileSlice::from_vector(f))));
    const ShuffledOrder order = shuffled_order();
    for (auto _ : state) {
        sstable::VecSink sink;
        // The merge takes its order by move, so each iteration makes a new one and the prepared
        // order stays intact. Making it is part of the measured time.
        MergeOrder o = shuffled ? MergeOrder(order) : MergeOrder(stacked_order(readers));
        MUST(merge_columnar(readers, {}, std::move(o), sink));
        benchmark::DoNotOptimize(sink.bytes().data());
    }
    // Counts input rows, one million in both variants, although the shuffled merge keeps only
    // 900,000.
    state.SetItemsProcessed(state.iterations() * kSegments * kSegmentRows);
    state.SetLabel(shuffled ? "shuffled, 10% deleted" : "stacked");
}

// Holds each column as one vector per segment. Here f has an entry for every row, with no gaps,
// and b takes a full 64-bit value, so gathering is plain copying.
void Merge10VectorBaseline(benchmark::State& state) {
    const bool shuffled = state.range(0) != 0;
    std::vector<std::vector<std::uint64_t>> n(kSegments), f(kSegments), b(kSegments);
    std::vector<std::vector<std::string>> s(kSegments);
    for (std::uint32_t seg = 0; seg < kSegments; ++seg) {
        for (std::uint32_t r = 0; r < kSegmentRows; ++r) {
            const std::uint32_t g = seg * kSegmentRows + r;
            n[seg].push_back(value_at(g));
            s[seg].push_back(text_at(g));
            f[seg].push_back(g);
            b[seg].push_back(g % 2);
        }
    }
    const ShuffledOrder order = shuffled_order();
    for (auto _ : state) {
        std::vector<std::uint64_t> mn, mf, mb;
        std::vector<std::string> ms;
        if (shuffled) {
            // Shuffled output has to look up its segment and row for each value, while the stacked
            // branch appends whole segments at once.
            for (const RowAddress& a : order.new_to_old_rows) {
                mn.push_back(n[a.segment_ord][a.row_id]);
                ms.push_back(s[a.segment_ord][a.row_id]);
                mf.push_back(f[a.segment_ord][a.row_id]);
                mb.push_back(b[a.segment_ord][a.row_id]);
            }
        } else {
            for (std::uint32_t seg = 0; seg < kSegments; ++seg) {
                mn.insert(mn.end(), n[seg].begin(), n[seg].end());
                ms.insert(ms.end(), s[seg].begin(), s[seg].end());
                mf.insert(mf.end(), f[seg].begin(), f[seg].end());
                mb.insert(mb.end(), b[seg].begin(), b[seg].end());
            }
        }
        benchmark::DoNotOptimize(mn.data());
        benchmark::DoNotOptimize(ms.data());
    }
    state.SetItemsProcessed(state.iterations() * kSegments * kSegmentRows);
}

// The arguments are cast straight to ColumnType, so the eight types must have the codes 0 to 7. A
// new type needs a wider loop here and a case in record().
void AllTypes(benchmark::internal::Benchmark* b) {
    for (int t = 0; t <= 7; ++t) b->Arg(t);
}

}  // namespace

BENCHMARK(Write)->Apply(AllTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteVectorBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(RandomRead)->Apply(AllTypes);
BENCHMARK(RandomReadVectorBaseline);
BENCHMARK(RangeRead)->Apply(AllTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(RangeReadVectorBaseline)->Unit(benchmark::kMillisecond);
// Argument 0 is the stacked merge and 1 the shuffled one; the baseline below reads them the same
// way, so results pair up by argument.
BENCHMARK(Merge10)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Merge10VectorBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
