// The index engine in the peer harness (bench/pares/README.md): the same three modes, command lines and output as
// the other engines' programs, on the same corpus and queries.
//
//   fendra_pares index CORPUS DIR
//   fendra_pares index-commit-each CORPUS DIR N
//   fendra_pares search DIR QUERIES K [--results FILE] [--no-count] [--warmup-every N]
//   fendra_pares merge DIR K ROUNDS
//
// Analysis as the harness asks: title and body in one text field ("text", positions and field norms) with the
// "default" analyzer (runs of Unicode letters and digits, lower-cased, no stemming), the title first; the gap the
// engine leaves between two values of a field keeps a phrase from spanning them, and the field norm counts both,
// so BM25's document length is title + body. The url is stored, not indexed. One writer with the local page
// index's 15,000,000-byte budget (one indexing thread), every commit durable (fsync before meta.json is published).
//
// FENDRA_PARES_NO_MERGES=1 in the environment runs both index modes with no background merge at all: not how the
// engine runs (its writers merge by the log policy), but the floor any merge policy could reach on these modes, so
// that the cost of merging can be told apart from the rest of indexing and committing.
//
// Index mode also prints the peak resident memory (peak_rss_kb, the kernel's high-water mark) and the largest
// sample of it split into its anonymous and file-backed parts (rss_watch.hpp).
//
// Search runs the classes the engine has queries for, each as the query the parser would build: a term query, a
// boolean query of should clauses (top-k by block-max WAND) or of must clauses (an intersection from the rarest
// term), or a phrase query of adjacent words (slop 0). Top-k shares one score floor across the segments; the exact
// count is the query's own count.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string_view>

#include "bench/pares/bench_common.hpp"
#include "bench/pares/fendra_esquema.hpp"
#include "bench/pares/rss_watch.hpp"
#include "fendra/src/collector/top_score_collector.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/src/indexer/merger/index_merger.hpp"
#include "fendra/src/indexer/segment_serializer.hpp"
#include "fendra/src/query/boolean_query/boolean_query.hpp"
#include "fendra/src/query/phrase_query/phrase_query.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/src/reader/index_reader.hpp"

using namespace bench;

namespace {

const char* kEngine = "fendra";
constexpr std::size_t kBudget = 15'000'000;
const fendra::Field kText{0};
const fendra::Field kUrl{1};

template <typename T>
T must(fendra::FendraResult<T> result, const char* what) {
    if (!result) throw std::runtime_error(std::string(what) + ": " + result.error().display());
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

fendra::Document pares_document(const Doc& d) {
    fendra::Document doc;
    doc.reserve(3);
    doc.add_text(kText, d.title);
    doc.add_text(kText, d.body);
    doc.add_text(kUrl, d.url);
    return doc;
}

fendra::Index create_index(const std::string& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return must(fendra::IndexBuilder().schema(pares_schema()).create(must(fendra::open_index_folder(dir), "open")),
                "create");
}

fendra::indexer::IndexWriter open_writer(const fendra::Index& index) {
    fendra::indexer::IndexWriter writer = must(index.writer(kBudget), "writer");
    const char* no_merges = std::getenv("FENDRA_PARES_NO_MERGES");
    if (no_merges != nullptr && std::string_view(no_merges) == "1") {
        writer.set_merge_policy(std::make_shared<fendra::indexer::NoMergePolicy>());
    }
    return writer;
}

// Positions indexed in the committed segments (title + body tokens).
long long committed_tokens(const fendra::Index& index) {
    long long total = 0;
    for (const auto& meta : must(index.searchable_segment_metas(), "segments")) {
        const auto reader = must(fendra::SegmentReader::open(index.directory(), meta, index.schema()), "segment");
        total += static_cast<long long>(must(reader->inverted_index(kText), "inverted index")->total_num_tokens());
    }
    return total;
}

int run_index(const std::string& corpus, const std::string& dir) {
    RssWatch rss;
    const fendra::Index index = create_index(dir);
    const auto t0 = Clock::now();
    CorpusReader reader(corpus);
    long long docs = 0;
    double seconds = 0;
    double merge_wait_seconds = 0;
    {
        fendra::indexer::IndexWriter writer = open_writer(index);
        for (Doc d; reader.next(d); ++docs) must(writer.add_document(pares_document(d)), "add");
        must(writer.commit(), "commit");
        // The harness times up to the final commit's return: every document is then durable and searchable. The
        // merges that commit started go on in the background (those that ran during the run took the same pinned
        // CPU as the indexing and are in the figure); they are waited for outside the timed region, so that the
        // index measured on disk is the merged one and not cut short at exit, and their tail is reported apart.
        // The process wall time that the harness records includes it.
        seconds = us_since(t0) / 1e6;
        const auto t1 = Clock::now();
        must(writer.wait_merging_threads(), "merges");
        merge_wait_seconds = us_since(t1) / 1e6;
    }
    const RssSample peak = rss.stop();
    Json()
        .str("engine", kEngine).str("version", "fendra").str("mode", "index")
        .integer("docs", docs).integer("tokens", committed_tokens(index))
        .integer("corpus_bytes", static_cast<long long>(reader.bytes()))
        .num("seconds", seconds, 3).num("docs_per_s", docs / seconds)
        .num("mb_per_s", static_cast<double>(reader.bytes()) / 1e6 / seconds, 2)
        .num("merge_wait_seconds", merge_wait_seconds, 3)
        .integer("peak_rss_kb", peak.hwm_kb).integer("sampled_peak_rss_kb", peak.rss_kb)
        .integer("sampled_peak_anon_kb", peak.anon_kb).integer("sampled_peak_file_kb", peak.file_kb)
        .print();
    return 0;
}

int run_commit_each(const std::string& corpus, const std::string& dir, long long n) {
    const fendra::Index index = create_index(dir);
    std::vector<double> latencies;
    const auto t0 = Clock::now();
    CorpusReader reader(corpus);
    long long docs = 0;
    {
        fendra::indexer::IndexWriter writer = open_writer(index);
        for (Doc d; docs < n && reader.next(d); ++docs) {
            const auto c0 = Clock::now();
            must(writer.add_document(pares_document(d)), "add");
            must(writer.commit(), "commit");
            latencies.push_back(us_since(c0));
        }
    }
    const double seconds = us_since(t0) / 1e6;
    Json()
        .str("engine", kEngine).str("version", "fendra").str("mode", "index-commit-each")
        .integer("docs", docs).integer("tokens", committed_tokens(index))
        .integer("corpus_bytes", static_cast<long long>(reader.bytes()))
        .num("seconds", seconds, 3).num("docs_per_s", docs / seconds)
        .num("commit_p50_us", percentile(latencies, 50)).num("commit_p95_us", percentile(latencies, 95))
        .num("commit_p99_us", percentile(latencies, 99))
        .print();
    return 0;
}

std::unique_ptr<fendra::Query> query_of(const Query& q) {
    auto term = [](const std::string& word) {
        return std::make_unique<fendra::TermQuery>(fendra::Term::from_field_text(kText, word),
                                                   fendra::IndexRecordOption::WithFreqs);
    };
    if (q.words.size() == 1) return term(q.words.front());
    if (op_of(q.cls) == Op::PHRASE) {
        std::vector<fendra::Term> words;
        for (const std::string& word : q.words) words.push_back(fendra::Term::from_field_text(kText, word));
        return std::make_unique<fendra::PhraseQuery>(fendra::PhraseQuery::from_terms(std::move(words)));
    }
    const fendra::Occur occur = op_of(q.cls) == Op::AND ? fendra::Occur::Must : fendra::Occur::Should;
    std::vector<fendra::QueryClause> clauses;
    for (const std::string& word : q.words) clauses.emplace_back(occur, term(word));
    return std::make_unique<fendra::BooleanQuery>(std::move(clauses));
}

// The top k of every segment in order, each segment starting from the floor the earlier ones reached.
std::vector<fendra::ScoredDoc> top_docs(const fendra::Searcher& searcher, const fendra::Query& query, int k) {
    const auto weight = must(query.weight(fendra::ScoringContext::enabled(searcher)), "weight");
    const fendra::TopScoreCollector collector(static_cast<std::size_t>(k));
    fendra::ScoreFloor floor;
    std::vector<fendra::TopScoreCollector::Fruit> fruits;
    for (std::uint32_t ord = 0; ord < searcher.segment_readers().size(); ++ord) {
        const fendra::SegmentReader& reader = searcher.segment_reader(ord);
        fruits.push_back(must(collector.collect_segment_with(
                                  ord, reader,
                                  [&](fendra::Score threshold, const fendra::PruningCallback& admit) {
                                      return weight->for_each_pruning(threshold, reader, admit);
                                  },
                                  &floor),
                              "collect"));
    }
    return must(collector.merge_segment_results(std::move(fruits)), "merge");
}

int run_search(const std::string& dir, const std::string& queries_path, int k, const SearchOpts& opts) {
    const fendra::Index index = must(fendra::Index::open(must(fendra::open_index_folder(dir), "open")), "index");
    fendra::IndexReaderBuilder builder = index.reader_builder();
    builder.reload_policy(fendra::ReloadPolicy::Manual);
    const fendra::IndexReader reader = must(std::move(builder).try_into(), "reader");
    const fendra::Searcher searcher = reader.searcher();
    const std::vector<Query> all = read_queries(queries_path);
    std::vector<const Query*> queries;
    std::map<std::string, long long> skipped;
    for (const Query& q : all) {
        const Op op = op_of(q.cls);
        if (op == Op::TERM || op == Op::OR || op == Op::AND || op == Op::PHRASE) queries.push_back(&q);
        else ++skipped[q.cls];
    }
    for (const auto& [cls, n] : skipped) std::cerr << "fendra_pares: skipped " << n << " " << cls << " queries\n";

    auto top_urls = [&](const Query& q) {
        const std::unique_ptr<fendra::Query> query = query_of(q);
        std::vector<fendra::DocAddress> hits;
        for (const fendra::ScoredDoc& hit : top_docs(searcher, *query, k)) hits.push_back(hit.address);
        std::vector<std::string> urls;
        urls.reserve(hits.size());
        for (const std::optional<fendra::SharedBytes>& url : must(searcher.first_texts(hits, kUrl), "urls")) {
            if (!url) throw std::runtime_error("a hit without its url");
            urls.emplace_back(reinterpret_cast<const char*>(url->data()), url->len());
        }
        return urls;
    };
    if (opts.warmup_every > 0) {
        for (std::size_t i = 0; i < queries.size(); i += static_cast<std::size_t>(opts.warmup_every)) {
            (void)top_urls(*queries[i]);
        }
    }
    std::map<std::string, ClassStats> stats;
    std::vector<std::string> order;
    std::map<std::string, int> index_in_class;
    FILE* results = opts.results.empty() ? nullptr : std::fopen(opts.results.c_str(), "wb");
    for (const Query* q : queries) {
        if (!stats.count(q->cls)) order.push_back(q->cls);
        ClassStats& s = stats[q->cls];
        const auto t0 = Clock::now();
        const std::vector<std::string> urls = top_urls(*q);
        s.lat_us.push_back(us_since(t0));
        s.hits += static_cast<long long>(urls.size());
        if (results) {
            std::fprintf(results, "%s\t%d\t", q->cls.c_str(), index_in_class[q->cls]++);
            for (std::size_t i = 0; i < urls.size(); ++i) std::fprintf(results, i ? " %s" : "%s", urls[i].c_str());
            std::fprintf(results, "\n");
        }
    }
    if (results) std::fclose(results);
    if (opts.count) {
        for (const Query* q : queries) {
            stats[q->cls].matches += static_cast<long long>(must(query_of(*q)->count(searcher), "count"));
        }
    }
    print_search(kEngine, k, order, stats, opts.count);
    return 0;
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The first k segments of the index in DIR (an index written with FENDRA_PARES_NO_MERGES=1, whose segments are
// those the writer flushed) merged into one by the index merger, `rounds` times, on the calling thread; the merged
// segment's files are deleted after each round. Prints the time of each round and the median: the merge alone,
// without the indexing that shares its processor in an index run. FENDRA_PARES_WALK_EVERY_TERM=1 merges every
// term document by document, none copied from its input (IndexMerger::copy_terms), for a comparison in one binary.
int run_merge(const std::string& dir, std::size_t k, int rounds) {
    const fendra::Index index = must(fendra::Index::open(must(fendra::open_index_folder(dir), "open")), "index");
    std::vector<fendra::segment::SegmentMeta> metas = must(index.searchable_segment_metas(), "segments");
    if (metas.size() < k) throw std::runtime_error("fewer segments than asked for");
    metas.erase(metas.begin() + static_cast<std::ptrdiff_t>(k), metas.end());
    long long docs = 0;
    for (const auto& meta : metas) docs += meta.num_docs();
    const char* walk = std::getenv("FENDRA_PARES_WALK_EVERY_TERM");
    const bool walk_every_term = walk != nullptr && std::string_view(walk) == "1";
    std::vector<double> seconds;
    std::vector<double> cpu_seconds;  // the processor time of the round, less affected by other load than its span
    std::uint64_t terms_copied = 0;
    std::uint64_t merged_terms = 0;
    for (int r = 0; r < rounds; ++r) {
        std::vector<fendra::Segment> inputs;
        for (const auto& meta : metas) inputs.push_back(index.segment(meta));
        const auto t0 = Clock::now();
        const double cpu0 = process_cpu_seconds();
        fendra::indexer::IndexMerger merger =
            must(fendra::indexer::IndexMerger::open(index.schema(), index.settings(), std::move(inputs)), "merger");
        merger.copy_terms(!walk_every_term);
        const fendra::Segment merged = index.new_segment();
        const std::uint32_t count = must(
            merger.write(must(fendra::indexer::SegmentSerializer::for_segment(merged, fendra::indexer::SerializerMode::Merge),
                              "serializer")),
            "merge");
        seconds.push_back(us_since(t0) / 1e6);
        cpu_seconds.push_back(process_cpu_seconds() - cpu0);
        if (count != docs) throw std::runtime_error("merged document count");
        terms_copied = merger.terms_copied();
        const auto merged_reader = must(fendra::SegmentReader::open(index.directory(), merged.with_max_doc(count).meta(),
                                                                    index.schema()), "merged segment");
        merged_terms = must(merged_reader->inverted_index(kText), "inverted index")->terms().num_terms();
        for (const std::string& file : merged.with_max_doc(count).meta().list_files()) {
            (void)index.directory().delete_file(file);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto each = [](const std::vector<double>& v) {
        std::string out;
        for (const double x : v) out += (out.empty() ? "" : " ") + std::to_string(x);
        return out;
    };
    Json()
        .str("engine", kEngine).str("mode", "merge").integer("segments", static_cast<long long>(k))
        .integer("docs", docs).num("median_seconds", median(seconds), 4)
        .num("median_cpu_seconds", median(cpu_seconds), 4)
        .integer("merged_terms", static_cast<long long>(merged_terms))
        .integer("terms_copied", static_cast<long long>(terms_copied)).str("seconds", each(seconds))
        .str("cpu_seconds", each(cpu_seconds)).print();
    return 0;
}

int usage() {
    std::cerr << "usage: fendra_pares index CORPUS DIR | index-commit-each CORPUS DIR N | "
                 "search DIR QUERIES K [--results FILE] [--no-count] [--warmup-every N] | merge DIR K ROUNDS\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    try {
        if (mode == "index" && argc == 4) return run_index(argv[2], argv[3]);
        if (mode == "index-commit-each" && argc == 5) return run_commit_each(argv[2], argv[3], std::atoll(argv[4]));
        if (mode == "merge" && argc == 5) {
            return run_merge(argv[2], static_cast<std::size_t>(std::atoll(argv[3])), std::atoi(argv[4]));
        }
        if (mode == "search" && argc >= 5) {
            return run_search(argv[2], argv[3], std::atoi(argv[4]), parse_search_opts(argc, argv, 5));
        }
    } catch (const std::exception& e) {
        std::cerr << "fendra_pares " << mode << ": " << e.what() << "\n";
        return 1;
    }
    return usage();
}
