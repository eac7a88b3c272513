// Top-10 search over a Zipf corpus, next to exhaustive scoring of the same queries in one run: single terms of
// high, middle and low frequency through the single-term block-max loop, and disjunctions of 2 and 4 terms
// through block-max WAND. Then boolean queries as the query parser builds them (disjunctions, conjunctions,
// exclusions, should beside must) through the searcher and the top-10 collector, and their exact counts.
//
//   build/release/bench/search_bench --benchmark_counters_tabular=true
//
// The corpus: kDocs documents of 50-400 words drawn with P(rank r) ~ r^-1.1 from kVocabulary words (as the peer
// harness draws its corpus), written by the segment writer into kSegments segments of an in-memory index. Each
// query set holds kQueries queries; one iteration runs them all, so "queries/s" is the throughput over the set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/collector/any_term_search.hpp"
#include "fendra/src/collector/top_docs.hpp"
#include "fendra/src/core/searcher.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/index_meta_file.hpp"
#include "fendra/src/index/index_meta_json.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/segment_writer.hpp"
#include "fendra/src/query/boolean_query/boolean_query.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/src/reader/index_reader.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace {

using namespace fendra;

constexpr std::size_t kDocs = 60'000;
constexpr std::uint32_t kVocabulary = 30'000;
constexpr std::size_t kSegments = 16;
constexpr std::size_t kQueries = 50;
constexpr std::size_t kTop = 10;

std::string word(std::uint32_t rank) { return "p" + std::to_string(rank); }

struct Corpus {
    std::shared_ptr<directory::ManagedDirectory> directory;
    std::optional<IndexReader> reader;
    Schema schema;

    Corpus() {
        SchemaBuilder b;
        b.add_text_field("text", TextOptions{}.set_indexing({IndexRecordOption::WithFreqsAndPositions, true, "default"}));
        TextOptions stored;
        stored.stored = true;
        b.add_text_field("url", stored);
        schema = std::move(b).build();
        directory = std::make_shared<directory::ManagedDirectory>(
            MUST(directory::ManagedDirectory::open_managed(std::make_unique<directory::RamDirectory>())));
        // Zipf over ranks 1..kVocabulary by inverse transform on the cumulative weights.
        std::vector<double> cumulative(kVocabulary);
        double total = 0;
        for (std::uint32_t r = 0; r < kVocabulary; ++r) cumulative[r] = total += std::pow(r + 1.0, -1.1);
        std::mt19937_64 rng(20240601);
        std::uniform_real_distribution<double> u(0.0, total);
        std::uniform_int_distribution<int> length(50, 400);
        auto inventory = segment::SegmentMetaInventory::create();
        IndexMeta meta = new_index_meta(schema, {});
        for (std::size_t s = 0; s < kSegments; ++s) {
            Segment segment(directory, schema, {}, inventory->new_segment_meta(segment::SegmentId::generate_random(), 0));
            auto writer = MUST(indexer::SegmentWriter::for_segment(100'000'000, segment, tokenizer_manager_default(),
                                                                   tokenizer_manager_default()));
            const std::size_t n = kDocs / kSegments;
            for (std::size_t i = 0; i < n; ++i) {
                std::string text;
                for (int k = length(rng); k > 0; --k) {
                    const auto r = std::lower_bound(cumulative.begin(), cumulative.end(), u(rng)) - cumulative.begin();
                    text += word(static_cast<std::uint32_t>(r) + 1);
                    text += ' ';
                }
                Document doc;
                doc.add_text(Field{0}, text);
                doc.add_text(Field{1}, "https://exemplo.com.br/doc/" + std::to_string(s * n + i));
                MUST(writer.add_document({0, std::move(doc)}));
            }
            MUST(std::move(writer).finalize());
            meta.segments.push_back(segment.with_max_doc(static_cast<std::uint32_t>(n)).meta());
        }
        MUST(save_metas(meta, *directory));
        IndexReaderBuilder builder = MUST(IndexReaderBuilder::for_directory(directory));
        builder.reload_policy(ReloadPolicy::Manual);
        reader = MUST(std::move(builder).try_into());
    }
};

const Corpus& corpus() {
    static const Corpus c;
    return c;
}

// kQueries queries of `terms` words each, ranks log-uniform in [low, high].
std::vector<std::vector<Term>> query_set(std::size_t terms, std::uint32_t low, std::uint32_t high, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(std::log(low), std::log(high + 1.0));
    std::vector<std::vector<Term>> queries(kQueries);
    for (auto& q : queries)
        while (q.size() < terms) {
            const Term t = Term::from_field_text(Field{0}, word(static_cast<std::uint32_t>(std::exp(u(rng)))));
            if (std::find(q.begin(), q.end(), t) == q.end()) q.push_back(t);
        }
    return queries;
}

// Every matching document scored, the best ten kept: what the block-max loops avoid.
std::vector<ScoredDoc> exhaustive_top(const Searcher& searcher, const std::vector<Term>& terms) {
    std::vector<ScoredDoc> all;
    for (std::uint32_t s = 0; s < searcher.segment_readers().size(); ++s) {
        std::vector<std::pair<DocId, Score>> hits;
        for (const Term& t : terms) {
            const auto w = MUST(TermQuery(t, IndexRecordOption::WithFreqs).weight(ScoringContext::enabled(searcher)));
            MUST(w->for_each(searcher.segment_reader(s), [&](DocId d, Score score) { hits.emplace_back(d, score); }));
        }
        std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < hits.size();) {
            Score sum = 0.0f;
            const DocId d = hits[i].first;
            for (; i < hits.size() && hits[i].first == d; ++i) sum += hits[i].second;
            all.push_back({sum, {s, d}});
        }
    }
    const std::size_t n = std::min(kTop, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(), ranks_before);
    all.resize(n);
    return all;
}

void run(benchmark::State& state, const std::vector<std::vector<Term>>& queries, bool pruned, bool fetch) {
    const Corpus& c = corpus();
    const Searcher searcher = c.reader->searcher();
    std::size_t hits = 0;
    for (auto _ : state) {
        for (const auto& q : queries) {
            const auto top = pruned ? MUST(search_any_term(searcher, q, kTop)) : exhaustive_top(searcher, q);
            hits += top.size();
            if (fetch)
                for (const ScoredDoc& hit : top) benchmark::DoNotOptimize(MUST(searcher.doc(hit.address)));
        }
    }
    state.counters["queries/s"] =
        benchmark::Counter(double(state.iterations()) * double(queries.size()), benchmark::Counter::kIsRate);
    state.counters["hits/query"] = double(hits) / double(state.iterations() * queries.size());
}

// Term classes by rank: high (1-100), middle (1,001-10,000), low (10,001-30,000).
const std::vector<std::vector<Term>>& term_hi() { static const auto q = query_set(1, 1, 100, 1); return q; }
const std::vector<std::vector<Term>>& term_mid() { static const auto q = query_set(1, 1'001, 10'000, 2); return q; }
const std::vector<std::vector<Term>>& term_lo() { static const auto q = query_set(1, 10'001, 30'000, 3); return q; }
const std::vector<std::vector<Term>>& or2() { static const auto q = query_set(2, 1, 20'000, 4); return q; }
const std::vector<std::vector<Term>>& or4() { static const auto q = query_set(4, 1, 20'000, 5); return q; }

void BM_TermHiTop10(benchmark::State& s) { run(s, term_hi(), s.range(0) != 0, false); }
void BM_TermMidTop10(benchmark::State& s) { run(s, term_mid(), s.range(0) != 0, false); }
void BM_TermLoTop10(benchmark::State& s) { run(s, term_lo(), s.range(0) != 0, false); }
void BM_Or2Top10(benchmark::State& s) { run(s, or2(), s.range(0) != 0, false); }
void BM_Or4Top10(benchmark::State& s) { run(s, or4(), s.range(0) != 0, false); }
// With the stored url of each hit fetched, as the peer harness times a query.
void BM_TermHiTop10Fetch(benchmark::State& s) { run(s, term_hi(), true, true); }
void BM_Or4Top10Fetch(benchmark::State& s) { run(s, or4(), true, true); }

// Argument 1: pruned (block-max loops), 0: exhaustive.
BENCHMARK(BM_TermHiTop10)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TermMidTop10)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TermLoTop10)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Or2Top10)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Or4Top10)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TermHiTop10Fetch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Or4Top10Fetch)->Unit(benchmark::kMicrosecond);

// Boolean queries of the terms with the given occurs, one per term set.
std::vector<std::unique_ptr<Query>> boolean_set(const std::vector<std::vector<Term>>& term_sets,
                                                const std::vector<Occur>& occurs) {
    std::vector<std::unique_ptr<Query>> out;
    for (const auto& terms : term_sets) {
        std::vector<QueryClause> clauses;
        for (std::size_t i = 0; i < terms.size(); ++i)
            clauses.emplace_back(occurs[i], std::make_unique<TermQuery>(terms[i], IndexRecordOption::WithFreqs));
        out.push_back(std::make_unique<BooleanQuery>(std::move(clauses)));
    }
    return out;
}

// Argument 1: the top 10 through the collector; 0: the exact count.
void run_boolean(benchmark::State& state, const std::vector<std::unique_ptr<Query>>& queries) {
    const Searcher searcher = corpus().reader->searcher();
    const bool top = state.range(0) != 0;
    std::size_t found = 0;
    for (auto _ : state) {
        for (const auto& q : queries)
            found += top ? MUST(searcher.search(*q, TopDocs(kTop))).size() : MUST(q->count(searcher));
    }
    state.counters["queries/s"] =
        benchmark::Counter(double(state.iterations()) * double(queries.size()), benchmark::Counter::kIsRate);
    state.counters[top ? "hits/query" : "matches/query"] = double(found) / double(state.iterations() * queries.size());
}

using enum Occur;
// Conjunction words come from the first 2,000 ranks, so most queries match something in 60,000 documents.
void BM_BooleanOr2(benchmark::State& s) {
    static const auto q = boolean_set(query_set(2, 1, 20'000, 4), {Should, Should});
    run_boolean(s, q);
}
void BM_BooleanOr4(benchmark::State& s) {
    static const auto q = boolean_set(query_set(4, 1, 20'000, 5), {Should, Should, Should, Should});
    run_boolean(s, q);
}
void BM_BooleanAnd2(benchmark::State& s) {
    static const auto q = boolean_set(query_set(2, 1, 2'000, 6), {Must, Must});
    run_boolean(s, q);
}
void BM_BooleanAnd3(benchmark::State& s) {
    static const auto q = boolean_set(query_set(3, 1, 2'000, 7), {Must, Must, Must});
    run_boolean(s, q);
}
void BM_BooleanAndNot(benchmark::State& s) {
    static const auto q = boolean_set(query_set(2, 1, 2'000, 8), {Must, MustNot});
    run_boolean(s, q);
}
void BM_BooleanMustShould(benchmark::State& s) {
    static const auto q = boolean_set(query_set(2, 1, 2'000, 9), {Must, Should});
    run_boolean(s, q);
}
BENCHMARK(BM_BooleanOr2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BooleanOr4)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BooleanAnd2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BooleanAnd3)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BooleanAndNot)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BooleanMustShould)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
