#pragma once
// Shared fixtures of the query, searcher and reader tests: an index folder (managed, in memory or on disk) whose
// segments are written by the real segment writer from short texts, committed to "meta.json", and opened back as
// segment readers or a searcher.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fendra-common/src/bitset.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/core/searcher.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/index_meta_file.hpp"
#include "fendra/src/index/index_meta_json.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/segment_writer.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace fendra::testing {

// Fields: 0 "body" text with positions and norms, 1 "url" stored only, 2 "plain" docs-only text with norms,
// 3 "flat" text with frequencies but no norms.
inline Schema search_schema() {
    SchemaBuilder b;
    b.add_text_field("body", TextOptions{}.set_indexing({IndexRecordOption::WithFreqsAndPositions, true, "default"}));
    TextOptions stored;
    stored.stored = true;
    b.add_text_field("url", stored);
    b.add_text_field("plain", TextOptions{}.set_indexing({IndexRecordOption::Basic, true, "default"}));
    b.add_text_field("flat", TextOptions{}.set_indexing({IndexRecordOption::WithFreqs, false, "default"}));
    return std::move(b).build();
}

inline constexpr Field kBody{0};
inline constexpr Field kUrl{1};
inline constexpr Field kPlain{2};
inline constexpr Field kFlat{3};

// One document: its body text (also indexed in "plain" and "flat") and its url.
struct TestDoc {
    std::string body;
    std::string url;
};

class TestIndex {
public:
    explicit TestIndex(std::shared_ptr<const directory::Directory> directory, Schema schema = search_schema())
        : m_directory(std::move(directory)), m_schema(std::move(schema)) {}
    // A managed folder in memory.
    static TestIndex in_memory() {
        return TestIndex(std::make_shared<directory::ManagedDirectory>(
            MUST(directory::ManagedDirectory::open_managed(std::make_unique<directory::RamDirectory>()))));
    }

    // Writes one segment of these documents (not yet committed).
    segment::SegmentMeta add_segment(const std::vector<TestDoc>& docs) {
        const segment::SegmentMeta meta =
            m_inventory->new_segment_meta(segment::SegmentId::generate_random(), 0);
        Segment segment(m_directory, m_schema, {}, meta);
        auto writer = MUST(indexer::SegmentWriter::for_segment(1'000'000, segment, tokenizer_manager_default(),
                                                               tokenizer_manager_default()));
        for (const TestDoc& d : docs) {
            Document doc;
            doc.add_text(kBody, d.body);
            doc.add_text(kUrl, d.url);
            doc.add_text(kPlain, d.body);
            doc.add_text(kFlat, d.body);
            MUST(writer.add_document({0, std::move(doc)}));
        }
        MUST(std::move(writer).finalize());
        const segment::SegmentMeta done = segment.with_max_doc(static_cast<std::uint32_t>(docs.size())).meta();
        m_segments.push_back(done);
        return done;
    }

    // Writes one segment of ready-made documents, for a schema of the caller's own (not yet committed).
    segment::SegmentMeta add_documents(std::vector<Document> docs) {
        const segment::SegmentMeta meta =
            m_inventory->new_segment_meta(segment::SegmentId::generate_random(), 0);
        Segment segment(m_directory, m_schema, {}, meta);
        auto writer = MUST(indexer::SegmentWriter::for_segment(1'000'000, segment, tokenizer_manager_default(),
                                                               tokenizer_manager_default()));
        const auto count = static_cast<std::uint32_t>(docs.size());
        for (Document& doc : docs) MUST(writer.add_document({0, std::move(doc)}));
        MUST(std::move(writer).finalize());
        const segment::SegmentMeta done = segment.with_max_doc(count).meta();
        m_segments.push_back(done);
        return done;
    }

    // Publishes every segment written so far.
    void commit() {
        IndexMeta meta = new_index_meta(m_schema, {});
        meta.segments = m_segments;
        meta.opstamp = ++m_opstamp;
        MUST(save_metas(meta, *m_directory));
    }

    // Readers of the written segments; `alive[i]`, when given, keeps only those documents of segment i.
    std::vector<std::shared_ptr<SegmentReader>> readers(
        const std::vector<std::optional<std::vector<DocId>>>& deleted = {}) const {
        std::vector<std::shared_ptr<SegmentReader>> out;
        for (std::size_t i = 0; i < m_segments.size(); ++i) {
            std::optional<AliveBitSet> alive;
            if (i < deleted.size() && deleted[i]) {
                BitSet bits = BitSet::with_max_value_and_full(m_segments[i].max_doc());
                for (DocId d : *deleted[i]) bits.remove(d);
                alive = AliveBitSet::from_bitset(bits);
            }
            out.push_back(MUST(SegmentReader::open(*m_directory, m_segments[i], m_schema, alive)));
        }
        return out;
    }

    // A searcher over the written segments, on the calling thread unless an executor is given.
    Searcher searcher(const std::vector<std::optional<std::vector<DocId>>>& deleted = {},
                      Executor executor = Executor::single_thread()) const {
        auto segment_readers = readers(deleted);
        SearcherGeneration generation;
        for (const auto& r : segment_readers) generation.segments.emplace(r->segment_id(), r->delete_opstamp());
        auto tracked = std::make_shared<const SearcherGeneration>(std::move(generation));
        return MUST(Searcher::create(m_schema, m_directory, std::make_shared<const Executor>(std::move(executor)),
                                     std::move(segment_readers), std::move(tracked), 10));
    }

    [[nodiscard]] const Schema& schema() const { return m_schema; }
    [[nodiscard]] const std::shared_ptr<const directory::Directory>& directory() const { return m_directory; }
    [[nodiscard]] const std::shared_ptr<segment::SegmentMetaInventory>& inventory() const { return m_inventory; }

private:
    std::shared_ptr<const directory::Directory> m_directory;
    Schema m_schema;
    std::shared_ptr<segment::SegmentMetaInventory> m_inventory = segment::SegmentMetaInventory::create();
    std::vector<segment::SegmentMeta> m_segments;
    std::uint64_t m_opstamp = 0;
};

// Documents of random words "w0".."w<vocabulary-1>" (skewed so low numbers are frequent), lengths 1..max_len.
inline std::vector<TestDoc> random_docs(std::mt19937& rng, std::size_t count, std::uint32_t vocabulary,
                                        std::uint32_t max_len) {
    std::vector<TestDoc> docs;
    std::uniform_int_distribution<std::uint32_t> len(1, max_len);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (std::size_t i = 0; i < count; ++i) {
        TestDoc d;
        const std::uint32_t n = len(rng);
        for (std::uint32_t k = 0; k < n; ++k) {
            const auto w = static_cast<std::uint32_t>(vocabulary * u(rng) * u(rng));
            if (k) d.body += ' ';
            d.body += "w" + std::to_string(w);
        }
        d.url = "u" + std::to_string(i);
        docs.push_back(std::move(d));
    }
    return docs;
}

}  // namespace fendra::testing
