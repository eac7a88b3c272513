// The merge that committing every document repeats: under the default merge policy every small segment counts as
// 10,000 documents, so once eight of them are waiting, the growing segment of all earlier documents is rewritten
// together with seven one-document segments. This measures that merge for growing segments of 1 to 1,000
// documents: pages of about 450 words drawn with a Zipf law (s = 1.1) from the system's word lists, one text field
// with positions and field norms, the address stored, written into memory. Time per merge, plus the merged
// dictionary's terms (the merge's work grows with them rather than with the documents). Beside it, the merge a bulk
// load repeats: eight full segments of the same pages.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/dictionary_keys.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/merger/index_merger.hpp"
#include "fendra/src/indexer/segment_serializer.hpp"
#include "fendra/src/indexer/segment_writer.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace {

using namespace fendra;

constexpr std::size_t kOneDocSegments = 7;
const Field kText{0};
const Field kUrl{1};

Schema page_schema() {
    SchemaBuilder b;
    b.add_text_field("text", TextOptions{}.set_indexing(
                                 TextFieldIndexing{IndexRecordOption::WithFreqsAndPositions, true, "default"}));
    TextOptions url;
    url.stored = true;
    b.add_text_field("url", url);
    return std::move(b).build();
}

class Pages {
public:
    Pages() : m_words(dictionary_keys::word_list_plus(200'000, [](std::mt19937_64& rng) {
                  return "palavra" + std::to_string(rng() % 1'000'000);
              })) {
        // Word ranks in a seeded shuffle, with cumulative Zipf weights to draw from.
        std::shuffle(m_words.begin(), m_words.end(), m_rng);
        double total = 0;
        m_cumulative.reserve(m_words.size());
        for (std::size_t r = 1; r <= m_words.size(); ++r) m_cumulative.push_back(total += std::pow(double(r), -1.1));
    }

    Document next() {
        std::string title, body;
        for (std::size_t i = 0, n = 3 + m_rng() % 8; i < n; ++i) title += word() + " ";
        for (std::size_t i = 0, n = 200 + m_rng() % 500; i < n; ++i) body += word() + (i % 12 == 11 ? ". " : " ");
        Document d;
        d.add_text(kText, title);
        d.add_text(kText, body);
        d.add_text(kUrl, dictionary_keys::generated_url(m_rng, "doc-"));
        return d;
    }

private:
    const std::string& word() {
        const double u = std::uniform_real_distribution<double>(0, m_cumulative.back())(m_rng);
        const auto at = std::ranges::lower_bound(m_cumulative, u) - m_cumulative.begin();
        return m_words[static_cast<std::size_t>(std::min<std::ptrdiff_t>(at, std::ssize(m_words) - 1))];
    }

    std::vector<std::string> m_words;
    std::vector<double> m_cumulative;
    std::mt19937_64 m_rng{20240601};
};

// Input segments written into memory, and the timing of their merge into one.
class MergeInputs {
public:
    MergeInputs()
        : m_directory(std::make_shared<directory::ManagedDirectory>(
              MUST(directory::ManagedDirectory::open_managed(std::make_unique<directory::RamDirectory>())))) {}

    void write_segment(std::uint32_t docs) {
        const Segment segment = new_segment();
        indexer::SegmentWriter writer =
            MUST(indexer::SegmentWriter::for_segment(15'000'000, segment, m_tokenizers, m_tokenizers));
        for (std::uint32_t i = 0; i < docs; ++i) MUST(writer.add_document({m_opstamp++, m_pages.next()}));
        MUST(std::move(writer).finalize());
        m_inputs.push_back(segment.with_max_doc(docs));
    }

    // Each iteration merges every input segment into a new one, deleted afterwards out of the timing.
    void time_merges(benchmark::State& state) {
        std::uint64_t merged_terms = 0;
        for (auto _ : state) {
            indexer::IndexMerger merger = MUST(indexer::IndexMerger::open(m_schema, m_settings, m_inputs));
            const Segment out = new_segment();
            const std::uint32_t docs = MUST(
                merger.write(MUST(indexer::SegmentSerializer::for_segment(out, indexer::SerializerMode::Merge))));
            state.PauseTiming();
            const segment::SegmentMeta meta = out.with_max_doc(docs).meta();
            if (merged_terms == 0) {
                const auto reader = MUST(SegmentReader::open(*m_directory, meta, m_schema));
                merged_terms = MUST(reader->inverted_index(kText))->terms().num_terms();
            }
            for (const std::string& file : meta.list_files()) (void)m_directory->delete_file(file);
            state.ResumeTiming();
        }
        state.counters["merged_terms"] = static_cast<double>(merged_terms);
        // Seconds per merged term (shown with a unit prefix, e.g. 850n).
        state.counters["per_term"] = benchmark::Counter(static_cast<double>(merged_terms),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    }

private:
    Segment new_segment() const {
        return Segment(m_directory, m_schema, m_settings,
                       m_inventory->new_segment_meta(segment::SegmentId::generate_random(), 0));
    }

    std::shared_ptr<directory::ManagedDirectory> m_directory;
    decltype(segment::SegmentMetaInventory::create()) m_inventory = segment::SegmentMetaInventory::create();
    Schema m_schema = page_schema();
    IndexSettings m_settings;
    TokenizerManager m_tokenizers = tokenizer_manager_default();
    Pages m_pages;
    std::uint64_t m_opstamp = 0;
    std::vector<Segment> m_inputs;
};

void BM_MergeGrowingSegment(benchmark::State& state) {
    MergeInputs inputs;
    inputs.write_segment(static_cast<std::uint32_t>(state.range(0)));
    for (std::size_t i = 0; i < kOneDocSegments; ++i) inputs.write_segment(1);
    inputs.time_merges(state);
}
BENCHMARK(BM_MergeGrowingSegment)->ArgName("growing_docs")->Arg(1)->Arg(100)->Arg(500)->Arg(1000)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// With a 15 MB budget a segment of these pages closes at about 2,330 documents, and the default policy merges eight
// of them at a time.
void BM_MergeEightBulkSegments(benchmark::State& state) {
    MergeInputs inputs;
    for (std::size_t i = 0; i < 8; ++i) inputs.write_segment(2'330);
    inputs.time_merges(state);
}
BENCHMARK(BM_MergeEightBulkSegments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
