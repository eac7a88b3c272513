// Segment merging: ten segments of 100,000 pages each merged into one by the index merger, in documents and input
// megabytes per second: without deletes (the stores stacked block by block) and with a tenth of each segment
// deleted (alive documents renumbered, every store re-encoded). The segments are written once by the segment
// writer into memory; each iteration writes a new merged segment beside them and deletes it afterwards.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/dictionary_keys.hpp"
#include "fendra-common/src/bitset.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/merger/index_merger.hpp"
#include "fendra/src/indexer/segment_serializer.hpp"
#include "fendra/src/indexer/segment_writer.hpp"

namespace {

using namespace fendra;

constexpr std::size_t kSegments = 10;
constexpr std::uint32_t kDocsPerSegment = 100'000;

// The local index's page schema: address, title and text indexed with positions and stored, a fast crawl date.
Schema page_schema() {
    SchemaBuilder b;
    TextOptions text =
        TextOptions{}.set_indexing(TextFieldIndexing{IndexRecordOption::WithFreqsAndPositions, true, "default"});
    text.stored = true;
    TextOptions raw = TextOptions{}.set_indexing(TextFieldIndexing{IndexRecordOption::Basic, false, "raw"});
    raw.stored = true;
    b.add_text_field("url", raw);
    b.add_text_field("titulo", text);
    b.add_text_field("corpo", text);
    b.add_field(FieldEntry::create("visto", FieldType::date({.indexed = false, .fieldnorms = false, .fast = true})));
    return std::move(b).build();
}

struct Corpus {
    std::shared_ptr<directory::ManagedDirectory> directory;
    std::shared_ptr<segment::SegmentMetaInventory> inventory = segment::SegmentMetaInventory::create();
    Schema schema = page_schema();
    IndexSettings settings;
    std::vector<Segment> segments;
    std::vector<Segment> with_deletes;
    std::uint64_t bytes = 0;  // of every input file

    Segment new_segment() const {
        return Segment(directory, schema, settings, inventory->new_segment_meta(segment::SegmentId::generate_random(), 0));
    }
};

// Short crawled pages (an address, a six-word title, 20 to 80 words of text with a natural-language skew), so that
// writing the million documents once stays within a minute.
const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        out.directory = std::make_shared<directory::ManagedDirectory>(
            MUST(directory::ManagedDirectory::open_managed(std::make_unique<directory::RamDirectory>())));
        const auto words = dictionary_keys::word_list_plus(20'000, [](std::mt19937_64& rng) {
            return dictionary_keys::generated_url(rng, "p");
        });
        std::mt19937_64 rng(11);
        auto word = [&] {
            const double u = std::uniform_real_distribution<double>(0, 1)(rng);
            return words[static_cast<std::size_t>(u * u * u * static_cast<double>(words.size() - 1))];
        };
        const TokenizerManager tokenizers = tokenizer_manager_default();
        for (std::size_t s = 0; s < kSegments; ++s) {
            const Segment segment = out.new_segment();
            indexer::SegmentWriter writer =
                MUST(indexer::SegmentWriter::for_segment(2'000'000'000, segment, tokenizers, tokenizers));
            for (std::uint32_t i = 0; i < kDocsPerSegment; ++i) {
                Document d;
                d.add_text(Field{0}, dictionary_keys::generated_url(rng, "pagina-"));
                std::string title, text;
                for (int k = 0; k < 6; ++k) title += word() + " ";
                const std::size_t n = 20 + rng() % 60;
                for (std::size_t k = 0; k < n; ++k) text += word() + " ";
                d.add_text(Field{1}, title);
                d.add_text(Field{2}, text);
                d.add(Field{3}, OwnedValue(DateTime::from_timestamp_secs(1'700'000'000 + static_cast<std::int64_t>(i))));
                MUST(writer.add_document({i, std::move(d)}));
            }
            MUST(std::move(writer).finalize());
            const Segment written = segment.with_max_doc(kDocsPerSegment);
            for (const std::string& file : written.meta().list_files()) {
                if (MUST(out.directory->exists(file))) out.bytes += MUST(out.directory->open_read(file)).len();
            }
            out.segments.push_back(written);
            // Every tenth document deleted.
            BitSet alive = BitSet::with_max_value_and_full(kDocsPerSegment);
            for (std::uint32_t d = 0; d < kDocsPerSegment; d += 10) alive.remove(d);
            std::vector<std::uint8_t> bytes;
            alive.serialize(bytes);
            const segment::SegmentMeta meta = written.meta().with_delete_meta(kDocsPerSegment / 10, 1);
            directory::FileWriteHandle del = MUST(out.directory->open_write(meta.relative_path(segment::SegmentComponent::Delete)));
            MUST(del.write_all(bytes));
            MUST(del.terminate());
            out.with_deletes.push_back(Segment(out.directory, out.schema, out.settings, meta));
        }
        return out;
    }();
    return c;
}

void BM_MergeTenSegments(benchmark::State& state) {
    const Corpus& c = corpus();
    const bool deletes = state.range(0) != 0;
    const std::vector<Segment>& inputs = deletes ? c.with_deletes : c.segments;
    std::uint32_t merged_docs = 0;
    for (auto _ : state) {
        indexer::IndexMerger merger = MUST(indexer::IndexMerger::open(c.schema, c.settings, inputs));
        const Segment out = c.new_segment();
        merged_docs = MUST(merger.write(MUST(indexer::SegmentSerializer::for_segment(out, indexer::SerializerMode::Merge))));
        state.PauseTiming();
        for (const std::string& file : out.with_max_doc(merged_docs).meta().list_files()) (void)c.directory->delete_file(file);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSegments * kDocsPerSegment));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
    state.counters["merged_docs"] = merged_docs;
    state.counters["input_MB"] = static_cast<double>(c.bytes) / 1e6;
}
BENCHMARK(BM_MergeTenSegments)->ArgName("deletes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
