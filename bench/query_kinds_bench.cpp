// The rate of each query kind beyond terms and booleans, over one in-memory index: exact and sloppy phrases,
// phrase prefixes, ranges over the term dictionary and over fast-field columns (u64 and IP addresses), fuzzy terms
// at distances 1 and 2 (whole word and prefix) and term sets. Each runs through the searcher, top 10 by the
// collector and the exact count.
//
//   build/release/bench/query_kinds_bench --benchmark_counters_tabular=true
//
// The corpus: kDocs documents of 20-200 words drawn with P(rank r) ~ r^-1.1 from kVocabulary words, each with a
// u64 "n" (uniform in 0..kDocs) and an IP address "ip" (10.0.x.y), written by the segment writer into kSegments
// segments. Each query set holds kQueries queries; "queries/s" is the throughput over the set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/collector/top_docs.hpp"
#include "fendra/src/core/searcher.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/index_meta_file.hpp"
#include "fendra/src/index/index_meta_json.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/segment_writer.hpp"
#include "fendra/src/query/fuzzy_query.hpp"
#include "fendra/src/query/phrase_prefix_query/phrase_prefix_query.hpp"
#include "fendra/src/query/phrase_query/phrase_query.hpp"
#include "fendra/src/query/range_query/range_query.hpp"
#include "fendra/src/query/term_set_query.hpp"
#include "fendra/src/reader/index_reader.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace {

using namespace fendra;

// Every benchmark here follows one path: on its first call it builds a fixed query set held in a
// function-local static, then hands it to run, which times the whole set against one shared index.
// That index comes from corpus(), built at first use and kept for the rest of the process, so no
// benchmark pays for it inside its timed loop. The phrase benchmarks take their words from
// documents recorded while the index was written; the others draw ranks or values from generators
// with fixed seeds. Words are handled as frequency ranks, 0 being the most frequent, and become
// text only through word().
constexpr std::size_t kDocs = 40'000;
constexpr std::uint32_t kVocabulary = 20'000;
constexpr std::size_t kSegments = 8;
constexpr std::size_t kQueries = 40;
constexpr std::size_t kTop = 10;
// Field numbers follow the order in which the Corpus constructor adds fields to the schema:
// "text", "n", "ip". Reordering those calls means renumbering these, since both the documents and
// the query terms use them.
constexpr Field kText{0};
constexpr Field kN{1};
constexpr Field kIp{2};

// Words of varied shape, so fuzzy queries meet neighbours: "p" + the rank in base 26 letters.
std::string word(std::uint32_t rank) {
    std::string w = "p";
    // The body has to run once even for rank 0, which would otherwise give a bare "p" instead of
    // "pa".
    do {
        w += static_cast<char>('a' + rank % 26);
        rank /= 26;
    } while (rank > 0);
    return w;
}

// Builds the IPv4-mapped IPv6 form: ten zero bytes, two 0xFF bytes, then the address with its
// highest byte first. 0x0A000001 ends in 10, 0, 0, 1. With the high byte first, comparing the
// arrays byte by byte gives the numeric order of the addresses.
std::array<std::uint8_t, 16> ipv4(std::uint32_t v) {
    std::array<std::uint8_t, 16> o{};
    o[10] = o[11] = 0xFF;
    for (int k = 0; k < 4; ++k) o[12 + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
    return o;
}

// Owns the index and the reader opened over it. The constructor does all the work and corpus()
// hands out the result as const, so the benchmarks share one unchanging index.
struct Corpus {
    std::shared_ptr<directory::ManagedDirectory> directory;
    std::optional<IndexReader> reader;
    Schema schema;
    // Adjacent word pairs and triples taken from documents, so every phrase matches somewhere.
    std::vector<std::vector<std::uint32_t>> pairs, triples;

    Corpus() {
        SchemaBuilder b;
        // Positions are indexed because the phrase and phrase prefix queries must check where
        // words stand in a document, not just that they occur.
        b.add_text_field("text", TextOptions{}.set_indexing({IndexRecordOption::WithFreqsAndPositions, true, "default"}));
        b.add_field(FieldEntry::create("n", FieldType::u64({.indexed = true, .fast = true})));
        b.add_field(FieldEntry::create("ip", FieldType::ip_addr({.fast = true, .indexed = true})));
        schema = std::move(b).build();
        directory = std::make_shared<directory::ManagedDirectory>(
            MUST(directory::ManagedDirectory::open_managed(std::make_unique<directory::RamDirectory>())));
        std::vector<double> cumulative(kVocabulary);
        double total = 0;
        // Running sums of the weights, for drawing ranks by inverse transform: the first entries
        // are 1 and about 1.47, so a draw of 0.7 falls on rank 0 and one of 1.2 on rank 1.
        for (std::uint32_t r = 0; r < kVocabulary; ++r) cumulative[r] = total += std::pow(r + 1.0, -1.1);
        // With the seed fixed, word choices and field values repeat from run to run. All draws
        // share this generator, so adding or moving one changes every later document and the
        // phrases taken from them.
        std::mt19937_64 rng(20240601);
        std::uniform_real_distribution<double> u(0.0, total);
        std::uniform_int_distribution<int> length(20, 200);
        auto inventory = segment::SegmentMetaInventory::create();
        IndexMeta meta = new_index_meta(schema, {});
        for (std::size_t s = 0; s < kSegments; ++s) {
            // The segment starts with a document count of 0; the real count is set after its
            // writer has finished.
            Segment segment(directory, schema, {}, inventory->new_segment_meta(segment::SegmentId::generate_random(), 0));
            auto writer = MUST(indexer::SegmentWriter::for_segment(200'000'000, segment, tokenizer_manager_default(),
                                                                   tokenizer_manager_default()));
            const std::size_t n = kDocs / kSegments;
            for (std::size_t i = 0; i < n; ++i) {
                std::vector<std::uint32_t> ranks;
                // The length is drawn once, in the loop's initialiser. lower_bound finds the first
                // running sum not below the draw, and as the last sum equals the upper limit of
                // the draws, the index stays inside the vocabulary.
                for (int k = length(rng); k > 0; --k)
                    ranks.push_back(static_cast<std::uint32_t>(
                        std::lower_bound(cumulative.begin(), cumulative.end(), u(rng)) - cumulative.begin()));
                std::string text;
                for (const std::uint32_t r : ranks) text += word(r) + ' ';
                // The shortest document has 20 words, so positions 5 to 9 exist in every one. Each
                // segment gets 5,000 documents, and 40 samples at steps of 97 or 89 end at
                // document 3,783 or 3,471, so all the phrases come from the first segment.
                if (pairs.size() < kQueries && i % 97 == 0) pairs.push_back({ranks[5], ranks[6]});
                if (triples.size() < kQueries && i % 89 == 0) triples.push_back({ranks[7], ranks[8], ranks[9]});
                Document doc;
                doc.add_text(kText, text);
                doc.add(kN, static_cast<std::uint64_t>(rng() % kDocs));
                doc.add(kIp, IpAddrValue{ipv4(0x0A000000u + static_cast<std::uint32_t>(rng() % 65536))});
                MUST(writer.add_document({0, std::move(doc)}));
            }
            // Finishing consumes the writer, hence the move. Only then is the segment listed in
            // the metadata, with its document count.
            MUST(std::move(writer).finalize());
            meta.segments.push_back(segment.with_max_doc(static_cast<std::uint32_t>(n)).meta());
        }
        // The reader is opened from the directory alone, so the list of segments has to be saved
        // there first.
        MUST(save_metas(meta, *directory));
        IndexReaderBuilder builder = MUST(IndexReaderBuilder::for_directory(directory));
        // The index doesn't change after this point, so the reader has no need to look for new
        // commits.
        builder.reload_policy(ReloadPolicy::Manual);
        reader = MUST(std::move(builder).try_into());
    }
};

// The static is built on the first call, whether that comes from a query set being prepared or
// from run taking its searcher; both happen before the timed loop.
const Corpus& corpus() {
    static const Corpus c;
    return c;
}

Term text(std::uint32_t rank) { return Term::from_field_text(kText, word(rank)); }
// Copies just the value part of a term. Range bounds are made this way so that they carry the same
// encoding as the terms themselves.
std::vector<std::uint8_t> bytes_of(const Term& t) { return {t.value_bytes().begin(), t.value_bytes().end()}; }

using QuerySet = std::vector<std::unique_ptr<Query>>;

// Argument 1: the top 10 through the collector; 0: the exact count.
void run(benchmark::State& state, const QuerySet& queries) {
    const Searcher searcher = corpus().reader->searcher();
    const bool top = state.range(0) != 0;
    std::size_t found = 0;
    for (auto _ : state)
        for (const auto& q : queries)
            found += top ? MUST(searcher.search(*q, TopDocs(kTop))).size() : MUST(q->count(searcher));
    state.counters["queries/s"] =
        benchmark::Counter(double(state.iterations()) * double(queries.size()), benchmark::Counter::kIsRate);
    // The total grows over all iterations, so it is divided by iterations times queries. In top
    // mode each query adds at most kTop, so "hits/query" can't pass 10; the count mode has no such
    // cap.
    state.counters[top ? "hits/query" : "matches/query"] = double(found) / double(state.iterations() * queries.size());
}

// Terms keep the order the words had in the document, so with slop 0 each phrase matches at least
// the document it was taken from.
QuerySet phrases(const std::vector<std::vector<std::uint32_t>>& words, std::uint32_t slop) {
    QuerySet out;
    for (const auto& ws : words) {
        std::vector<Term> terms;
        for (const std::uint32_t r : ws) terms.push_back(text(r));
        out.push_back(std::make_unique<PhraseQuery>(PhraseQuery::from_terms(std::move(terms), slop)));
    }
    return out;
}

void BM_Phrase2(benchmark::State& s) { static const auto q = phrases(corpus().pairs, 0); run(s, q); }
void BM_Phrase3(benchmark::State& s) { static const auto q = phrases(corpus().triples, 0); run(s, q); }
void BM_Phrase2Slop2(benchmark::State& s) { static const auto q = phrases(corpus().pairs, 2); run(s, q); }
void BM_Phrase3Slop2(benchmark::State& s) { static const auto q = phrases(corpus().triples, 2); run(s, q); }

// A pair's first word, then the first two letters of the second as the prefix.
void BM_PhrasePrefix(benchmark::State& s) {
    static const auto q = [] {
        QuerySet out;
        for (const auto& ws : corpus().pairs) {
            PhraseTerms terms;
            terms.emplace_back(0, text(ws[0]));
            // The second letter of a word is its rank modulo 26, so a two-letter prefix such as
            // "pf" covers about 769 of the 20,000 words, spread over all frequencies.
            terms.emplace_back(1, Term::from_field_text(kText, word(ws[1]).substr(0, 2)));
            out.push_back(std::make_unique<PhrasePrefixQuery>(std::move(terms)));
        }
        return out;
    }();
    run(s, q);
}

// Text ranges of the words from one rank's word to the next few letters on (term dictionary).
void BM_RangeText(benchmark::State& s) {
    static const auto q = [] {
        QuerySet out;
        std::mt19937 rng(3);
        for (std::size_t i = 0; i < kQueries; ++i) {
            const std::string low = word(rng() % 2000);
            std::string high = low;
            // Raising the last letter by two gives a half-open range: "peb" to "ped" takes in
            // "peb", "pec" and any longer word starting with either. The cap turns a final 'y'
            // into 'z' rather than a character beyond the letters.
            high.back() = static_cast<char>(std::min<int>(high.back() + 2, 'z'));
            out.push_back(std::make_unique<RangeQuery>("text", TermType::Str, ByteBound::included({low.begin(), low.end()}),
                                                       ByteBound::excluded({high.begin(), high.end()})));
        }
        return out;
    }();
    run(s, q);
}

// u64 ranges covering about 1% of the documents (fast-field column).
void BM_RangeU64(benchmark::State& s) {
    static const auto q = [] {
        QuerySet out;
        std::mt19937 rng(4);
        for (std::size_t i = 0; i < kQueries; ++i) {
            // Each range spans 400 values, and with 40,000 documents spread over 40,000 values
            // that is about 400 matches. A start above 39,600 runs past the largest value and
            // finds fewer.
            const std::uint64_t low = rng() % kDocs;
            out.push_back(std::make_unique<RangeQuery>("n", TermType::U64,
                                                       ByteBound::included(bytes_of(Term::from_field_u64(kN, low))),
                                                       ByteBound::excluded(bytes_of(Term::from_field_u64(kN, low + kDocs / 100)))));
        }
        return out;
    }();
    run(s, q);
}

// IP ranges of 1,024 addresses (about 1.5% of the documents).
void BM_RangeIp(benchmark::State& s) {
    static const auto q = [] {
        QuerySet out;
        std::mt19937 rng(5);
        for (std::size_t i = 0; i < kQueries; ++i) {
            // The largest start is 63,999 and the range adds 1,023, reaching offset 65,022, so no
            // range leaves the 65,536 addresses in use. Both ends are included, hence 1,023 for
            // 1,024 addresses.
            const std::uint32_t low = 0x0A000000u + static_cast<std::uint32_t>(rng() % 64000);
            out.push_back(std::make_unique<RangeQuery>(
                "ip", TermType::IpAddr, ByteBound::included(bytes_of(Term::from_field_ip_addr(kIp, ipv4(low)))),
                ByteBound::included(bytes_of(Term::from_field_ip_addr(kIp, ipv4(low + 1023))))));
        }
        return out;
    }();
    run(s, q);
}

QuerySet fuzzy(std::uint8_t distance, bool prefix) {
    QuerySet out;
    // The seed depends on the distance alone, so BM_FuzzyD1 and BM_FuzzyPrefixD1 search the same
    // words and their figures compare directly; distance 2 draws another set.
    std::mt19937 rng(6 + distance);
    for (std::size_t i = 0; i < kQueries; ++i)
        out.push_back(std::make_unique<FuzzyTermQuery>(text(100 + rng() % 5000), distance, true, prefix));
    return out;
}
void BM_FuzzyD1(benchmark::State& s) { static const auto q = fuzzy(1, false); run(s, q); }
void BM_FuzzyD2(benchmark::State& s) { static const auto q = fuzzy(2, false); run(s, q); }
void BM_FuzzyPrefixD1(benchmark::State& s) { static const auto q = fuzzy(1, true); run(s, q); }

// Sets of 20 words of middle frequency.
void BM_TermSet20(benchmark::State& s) {
    static const auto q = [] {
        QuerySet out;
        std::mt19937 rng(7);
        for (std::size_t i = 0; i < kQueries; ++i) {
            std::vector<Term> terms;
            // Ranks 1,000 to 9,999 are drawn with repetition, so a set may name a word twice and
            // hold fewer than 20 distinct ones.
            for (int k = 0; k < 20; ++k) terms.push_back(text(1000 + rng() % 9000));
            out.push_back(std::make_unique<TermSetQuery>(std::move(terms)));
        }
        return out;
    }();
    run(s, q);
}

// Each benchmark is registered with both arguments because run reads range(0) to choose its mode;
// the results show up as "/1" for the top 10 and "/0" for the count.
BENCHMARK(BM_Phrase2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Phrase3)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Phrase2Slop2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Phrase3Slop2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhrasePrefix)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeText)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeU64)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeIp)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuzzyD1)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuzzyD2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuzzyPrefixD1)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TermSet20)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
