// The index engine in the peer harness (bench/pares/README.md): the same three modes, command lines and output as
// the other engines' programs, on the same corpus and queries.
//
//   fendra_pares index CORPUS DIR
//   fendra_pares index-commit-each CORPUS DIR N
//   fendra_pares search DIR QUERIES K [--results FILE] [--no-count] [--warmup-every N]
//
// Analysis as the harness asks: title and body in one text field ("text", positions and field norms) with the
// "default" analyzer (runs of Unicode letters and digits, lower-cased, no stemming), the title first; the gap the
// engine leaves between two values of a field keeps a phrase from spanning them, and the field norm counts both,
// so BM25's document length is title + body. The url is stored, not indexed. One writer with the local page
// index's 15,000,000-byte budget (one indexing thread), every commit durable (fsync before meta.json is published).
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "bench/pares/bench_common.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"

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

fendra::Schema pares_schema() {
    fendra::SchemaBuilder b;
    b.add_text_field("text", fendra::TextOptions{}.set_indexing(fendra::TextFieldIndexing{
                                 fendra::IndexRecordOption::WithFreqsAndPositions, true, "default"}));
    fendra::TextOptions url;
    url.stored = true;
    b.add_text_field("url", url);
    return std::move(b).build();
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
    const fendra::Index index = create_index(dir);
    const auto t0 = Clock::now();
    CorpusReader reader(corpus);
    long long docs = 0;
    {
        fendra::indexer::IndexWriter writer = must(index.writer(kBudget), "writer");
        for (Doc d; reader.next(d); ++docs) must(writer.add_document(pares_document(d)), "add");
        must(writer.commit(), "commit");
    }
    const double seconds = us_since(t0) / 1e6;
    Json()
        .str("engine", kEngine).str("version", "fendra").str("mode", "index")
        .integer("docs", docs).integer("tokens", committed_tokens(index))
        .integer("corpus_bytes", static_cast<long long>(reader.bytes()))
        .num("seconds", seconds, 3).num("docs_per_s", docs / seconds)
        .num("mb_per_s", static_cast<double>(reader.bytes()) / 1e6 / seconds, 2)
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
        fendra::indexer::IndexWriter writer = must(index.writer(kBudget), "writer");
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

int usage() {
    std::cerr << "usage: fendra_pares index CORPUS DIR | index-commit-each CORPUS DIR N | "
                 "search DIR QUERIES K [--results FILE] [--no-count] [--warmup-every N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    try {
        if (mode == "index" && argc == 4) return run_index(argv[2], argv[3]);
        if (mode == "index-commit-each" && argc == 5) return run_commit_each(argv[2], argv[3], std::atoll(argv[4]));
    } catch (const std::exception& e) {
        std::cerr << "fendra_pares " << mode << ": " << e.what() << "\n";
        return 1;
    }
    return usage();
}
