// Document store: writes (MB/s of serialised documents, with and without LZ4, on the caller's thread or the
// compressor thread), random document reads cold (no cache: every read decompresses its block) and cached (a hot
// set that fits the searcher's 100-block cache), next to raw LZ4 compression and decompression of the same blocks;
// and whole segments written by the segment writer, in documents per second.
#include <benchmark/benchmark.h>

#include <lz4.h>

#include <random>
#include <string>
#include <vector>

#include "bench/dictionary_keys.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/directory/writer.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/segment_writer.hpp"
#include "fendra/src/schema/binary_document.hpp"
#include "fendra/src/store/document_block.hpp"
#include "fendra/src/store/store_reader.hpp"
#include "fendra/src/store/store_writer.hpp"

namespace {

using namespace fendra;
using namespace fendra::store;

constexpr std::size_t kNumDocs = 50'000;

class VectorWriter final : public directory::TerminatingWriter {
public:
    explicit VectorWriter(std::vector<std::uint8_t>* out) : m_out(out) {}
    std::expected<std::size_t, IoError> write(std::span<const std::uint8_t> bytes) override {
        if (m_out) m_out->insert(m_out->end(), bytes.begin(), bytes.end());
        return bytes.size();
    }
    std::expected<void, IoError> flush() override { return {}; }
    std::expected<void, IoError> terminate() override { return {}; }

private:
    std::vector<std::uint8_t>* m_out;
};

// The local index's page schema: an address, a title and a body, stored and indexed with positions, and a fast
// crawl date.
const Schema& page_schema() {
    static const Schema schema = [] {
        SchemaBuilder b;
        TextOptions text = TextOptions{}.set_indexing(
            TextFieldIndexing{IndexRecordOption::WithFreqsAndPositions, true, "default"});
        text.stored = true;
        TextOptions raw = TextOptions{}.set_indexing(TextFieldIndexing{IndexRecordOption::Basic, false, "raw"});
        raw.stored = true;
        b.add_text_field("url", raw);
        b.add_text_field("titulo", text);
        b.add_text_field("corpo", text);
        b.add_field(FieldEntry::create("visto", FieldType::date({.indexed = false, .fieldnorms = false, .fast = true})));
        return std::move(b).build();
    }();
    return schema;
}

// Crawled pages as the local index stores them: an address, a title and some hundreds of words of text, the words
// drawn with a skew like natural language.
const std::vector<Document>& page_documents() {
    static const std::vector<Document> docs = [] {
        const auto words = dictionary_keys::word_list_plus(20'000, [](std::mt19937_64& rng) {
            return dictionary_keys::generated_url(rng, "p");
        });
        std::mt19937_64 rng(7);
        std::vector<Document> out;
        auto word = [&] {
            const double u = std::uniform_real_distribution<double>(0, 1)(rng);
            return words[static_cast<std::size_t>(u * u * u * static_cast<double>(words.size() - 1))];
        };
        for (std::size_t i = 0; i < kNumDocs; ++i) {
            Document d;
            d.add_text(Field{0}, dictionary_keys::generated_url(rng, "pagina-"));
            std::string t, text;
            for (int k = 0; k < 6; ++k) t += word() + " ";
            const std::size_t n = 50 + rng() % 400;
            for (std::size_t k = 0; k < n; ++k) text += word() + (k % 15 == 14 ? ". " : " ");
            d.add_text(Field{1}, t);
            d.add_text(Field{2}, text);
            d.add(Field{3}, OwnedValue(DateTime::from_timestamp_secs(1'700'000'000 + static_cast<std::int64_t>(i))));
            out.push_back(std::move(d));
        }
        return out;
    }();
    return docs;
}

// The same pages in their stored form.
const std::vector<std::vector<std::uint8_t>>& documents() {
    static const std::vector<std::vector<std::uint8_t>> docs = [] {
        std::vector<std::vector<std::uint8_t>> out;
        for (const Document& d : page_documents()) {
            std::vector<std::uint8_t> bytes;
            MUST(binary_document_serialize(bytes, page_schema(), d));
            out.push_back(std::move(bytes));
        }
        return out;
    }();
    return docs;
}

std::size_t total_bytes() {
    std::size_t n = 0;
    for (const auto& d : documents()) n += d.size();
    return n;
}

void write_store(DocStoreCompressor compressor, CompressorThreadMode mode,
                                      std::vector<std::uint8_t>* out) {
    StoreWriter writer = MUST(StoreWriter::create(directory::FileWriteHandle(std::make_unique<VectorWriter>(out)),
                                                  compressor, kDefaultDocStoreBlockSize, mode));
    for (const auto& d : documents()) MUST(writer.store_bytes(d));
    MUST(std::move(writer).close());
}

void BM_StoreWrite(benchmark::State& state) {
    const auto compressor = static_cast<DocStoreCompressor>(state.range(0));
    const auto mode = state.range(1) ? CompressorThreadMode::Dedicated : CompressorThreadMode::SameThread;
    documents();
    for (auto _ : state) write_store(compressor, mode, nullptr);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes()));
    state.SetLabel(std::string(compressor == DocStoreCompressor::Lz4 ? "lz4" : "none") +
                   (mode == CompressorThreadMode::Dedicated ? ", compressor thread" : ", same thread"));
}
BENCHMARK(BM_StoreWrite)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<std::uint8_t>& store_file(DocStoreCompressor compressor) {
    static std::vector<std::uint8_t> files[2];
    auto& file = files[static_cast<int>(compressor)];
    if (file.empty()) write_store(compressor, CompressorThreadMode::SameThread, &file);
    return file;
}

StoreReader open(DocStoreCompressor compressor, std::size_t cache) {
    return MUST(StoreReader::open(FileSlice::from_vector(store_file(compressor)), cache));
}

// Random documents of the whole store with no cache: every read seeks, reads and decompresses one block.
void BM_StoreRandomReadCold(benchmark::State& state) {
    const auto compressor = static_cast<DocStoreCompressor>(state.range(0));
    const StoreReader reader = open(compressor, 0);
    std::mt19937_64 rng(1);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto doc = MUST(reader.get_document_bytes(static_cast<std::uint32_t>(rng() % kNumDocs)));
        bytes += doc.len();
        benchmark::DoNotOptimize(doc.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetLabel(compressor == DocStoreCompressor::Lz4 ? "lz4" : "none");
}
BENCHMARK(BM_StoreRandomReadCold)->Arg(0)->Arg(1);

// Random documents of the first 80 blocks through the searcher's 100-block cache: after the first touches, reads
// are a skip-index seek, a cache hit and a slice.
void BM_StoreRandomReadCached(benchmark::State& state) {
    const auto compressor = static_cast<DocStoreCompressor>(state.range(0));
    const StoreReader reader = open(compressor, kDocStoreCacheNumBlocks);
    std::uint32_t hot_docs = 0;
    {
        CheckpointIterator it = reader.block_checkpoints();
        for (int i = 0; i < 80; ++i) hot_docs = it.next()->doc_range.end;
    }
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        const auto doc = MUST(reader.get_document_bytes(static_cast<std::uint32_t>(rng() % hot_docs)));
        benchmark::DoNotOptimize(doc.data());
    }
    const CacheCounters c = reader.cache_counters();
    state.counters["hit_ratio"] = static_cast<double>(c.cache_hits) / static_cast<double>(c.cache_hits + c.cache_misses);
    state.SetLabel(compressor == DocStoreCompressor::Lz4 ? "lz4" : "none");
}
BENCHMARK(BM_StoreRandomReadCached)->Arg(0)->Arg(1);

// The uncompressed blocks of the store, as the writer hands them to LZ4.
const std::vector<SharedBytes>& raw_blocks() {
    static const std::vector<SharedBytes> blocks = [] {
        const StoreReader reader = open(DocStoreCompressor::None, 0);
        std::vector<SharedBytes> out;
        CheckpointIterator it = reader.block_checkpoints();
        while (auto c = it.next()) out.push_back(MUST(reader.read_block(*c)));
        return out;
    }();
    return blocks;
}

std::size_t raw_block_bytes() {
    std::size_t n = 0;
    for (const auto& b : raw_blocks()) n += b.len();
    return n;
}

void BM_RawLz4Compress(benchmark::State& state) {
    std::vector<char> out(static_cast<std::size_t>(LZ4_compressBound(1 << 20)));
    for (auto _ : state) {
        for (const auto& b : raw_blocks()) {
            const int n = LZ4_compress_default(reinterpret_cast<const char*>(b.data()), out.data(),
                                               static_cast<int>(b.len()), static_cast<int>(out.size()));
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw_block_bytes()));
}
BENCHMARK(BM_RawLz4Compress)->Unit(benchmark::kMillisecond);

// The same blocks compressed by plain LZ4 (no length prefix).
const std::vector<std::vector<char>>& lz4_blocks() {
    static const std::vector<std::vector<char>> compressed = [] {
        std::vector<std::vector<char>> out;
        for (const auto& b : raw_blocks()) {
            std::vector<char> c(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(b.len()))));
            c.resize(static_cast<std::size_t>(LZ4_compress_default(reinterpret_cast<const char*>(b.data()), c.data(),
                                                                   static_cast<int>(b.len()), static_cast<int>(c.size()))));
            out.push_back(std::move(c));
        }
        return out;
    }();
    return compressed;
}

void BM_RawLz4Decompress(benchmark::State& state) {
    const auto& compressed = lz4_blocks();
    std::vector<char> out(1 << 20);
    for (auto _ : state) {
        for (std::size_t i = 0; i < compressed.size(); ++i) {
            const int n = LZ4_decompress_safe(compressed[i].data(), out.data(), static_cast<int>(compressed[i].size()),
                                              static_cast<int>(out.size()));
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw_block_bytes()));
    state.counters["blocks"] = static_cast<double>(compressed.size());
}
BENCHMARK(BM_RawLz4Decompress)->Unit(benchmark::kMillisecond);

// One random block read from the store and decompressed, against raw LZ4 of one block: the store's overhead per
// cold read.
void BM_RawLz4DecompressOneBlock(benchmark::State& state) {
    const auto& compressed = lz4_blocks();
    std::vector<char> out(1 << 20);
    std::mt19937_64 rng(1);
    for (auto _ : state) {
        const auto& c = compressed[rng() % compressed.size()];
        benchmark::DoNotOptimize(
            LZ4_decompress_safe(c.data(), out.data(), static_cast<int>(c.size()), static_cast<int>(out.size())));
    }
}
BENCHMARK(BM_RawLz4DecompressOneBlock);

// Whole segments of 10,000 pages written by the segment writer into memory: analysis, postings, field norms, fast
// fields and the compressed store, up to the closed files.
void BM_SegmentWrite(benchmark::State& state) {
    constexpr std::size_t kSegmentDocs = 10'000;
    const auto& docs = page_documents();
    const TokenizerManager tokenizers = tokenizer_manager_default();
    for (auto _ : state) {
        state.PauseTiming();
        auto directory = std::make_shared<directory::ManagedDirectory>(
            MUST(directory::ManagedDirectory::open_managed(std::make_unique<directory::RamDirectory>())));
        auto inventory = segment::SegmentMetaInventory::create();
        Segment segment(directory, page_schema(), IndexSettings{},
                        inventory->new_segment_meta(segment::SegmentId::generate_random(), 0));
        std::vector<Document> batch(docs.begin(), docs.begin() + kSegmentDocs);
        state.ResumeTiming();
        indexer::SegmentWriter writer =
            MUST(indexer::SegmentWriter::for_segment(15'000'000, segment, tokenizers, tokenizers));
        for (std::size_t i = 0; i < batch.size(); ++i) MUST(writer.add_document({i, std::move(batch[i])}));
        benchmark::DoNotOptimize(MUST(std::move(writer).finalize()).size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSegmentDocs));
}
BENCHMARK(BM_SegmentWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
