/*
 * Builds small segments, deletes from them, merges them and reads the result back as plain values
 * that a test can compare. A Segment here is a handle that carries its own metadata: write,
 * delete_docs and try_merge each return a new one with the right counts, and that returned handle
 * is the one to pass on. The handles share the fixture's directory, where the files live, and the
 * readback methods open a fresh reader from it on each call. Setup steps go through MUST, while
 * try_merge hands its error to the caller so that a failing merge can be tested.
 */
#pragma once
// Fixtures of the merge tests: one managed in-memory index folder in which segments are written by the real segment
// writer, documents deleted through a deletes file, segments merged by the index merger, and the merged segment
// read back (stored titles, postings with positions, field norms, fast values).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendra-common/src/bitset.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/fastfield/readers.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/merger/index_merger.hpp"
#include "fendra/src/indexer/segment_serializer.hpp"
#include "fendra/src/indexer/segment_writer.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace fendra::indexer::testing {

// title: text with positions, stored, norms; tag: raw text with basic records; score: u64 indexed, fast, stored.
inline Schema merge_schema() {
    // The order of the add calls fixes the field numbers, title 0, tag 1 and score 2, which the
    // constants below repeat by hand. Change both together.
    SchemaBuilder b;
    TextOptions title = TextOptions{}.set_indexing(TextFieldIndexing{IndexRecordOption::WithFreqsAndPositions, true, "default"});
    title.stored = true;
    b.add_text_field("title", title);
    b.add_text_field("tag", TextOptions{}.set_indexing(TextFieldIndexing{IndexRecordOption::Basic, false, "raw"}));
    b.add_field(FieldEntry::create("score", FieldType::u64({.indexed = true, .fast = true, .stored = true})));
    return std::move(b).build();
}
// write() and titles() use these numbers with whatever schema the fixture was given, so a custom
// schema has to keep compatible fields at the same positions.
inline constexpr Field kTitle{0};
inline constexpr Field kTag{1};
inline constexpr Field kScore{2};

// An empty tag or an absent score leaves that field out of the document altogether. The title is
// added even when it is empty.
struct Doc {
    std::string title;
    std::string tag;
    std::optional<std::uint64_t> score;
};

// One posting as read back: doc, term frequency (0 without), absolute positions.
struct Posting {
    std::uint32_t doc;
    std::uint32_t term_freq;
    std::vector<std::uint32_t> positions;
    friend bool operator==(const Posting&, const Posting&) = default;
};

class MergeFixture {
public:
    explicit MergeFixture(Schema schema = merge_schema(), IndexSettings settings = {})
        : MergeFixture(std::make_unique<directory::RamDirectory>(), std::move(schema), std::move(settings)) {}
    // Over another directory than memory (a folder on disk, whose files are read through maps).
    explicit MergeFixture(std::unique_ptr<directory::Directory> inner, Schema schema = merge_schema(),
                          IndexSettings settings = {})
        : m_directory(std::make_shared<directory::ManagedDirectory>(
              MUST(directory::ManagedDirectory::open_managed(std::move(inner))))),
          m_inventory(segment::SegmentMetaInventory::create()),
          m_schema(std::move(schema)),
          m_settings(std::move(settings)) {
        // This overrides whatever the caller passed in. A test that wants the other value has to
        // set it afterwards through settings().
        m_settings.docstore_compress_dedicated_thread = false;
    }

    // new_segment, delete_docs and try_merge read the settings when they are called, so a change
    // made here affects later calls only.
    IndexSettings& settings() { return m_settings; }
    const Schema& schema() const { return m_schema; }
    const directory::ManagedDirectory& directory() const { return *m_directory; }

    // The document count isn't known before the segment is written, so the record starts with 0.
    // write() and try_merge() replace it through with_max_doc once they have the count.
    Segment new_segment() const {
        return Segment(m_directory, m_schema, m_settings,
                       m_inventory->new_segment_meta(segment::SegmentId::generate_random(), 0));
    }

    Segment write(const std::vector<Doc>& docs) const {
        const Segment segment = new_segment();
        SegmentWriter writer = MUST(SegmentWriter::for_segment(15'000'000, segment, tokenizer_manager_default(),
                                                               tokenizer_manager_default()));
        // Stamps restart at 0 for each segment and follow the order of docs.
        std::uint64_t stamp = 0;
        for (const Doc& d : docs) {
            Document doc;
            doc.add_text(kTitle, d.title);
            if (!d.tag.empty()) doc.add_text(kTag, d.tag);
            if (d.score) doc.add(kScore, OwnedValue(*d.score));
            MUST(writer.add_document({stamp++, std::move(doc)}));
        }
        MUST(std::move(writer).finalize());
        // The local segment still says 0 documents, so the handle with the real count is returned
        // in its place.
        return segment.with_max_doc(static_cast<std::uint32_t>(docs.size()));
    }

    // The segment with these documents deleted (a deletes file written beside it).
    Segment delete_docs(const Segment& segment, const std::vector<std::uint32_t>& deleted) const {
        // Starts with all documents alive and clears the listed ones: with max_doc 5 and deleted
        // {1, 3}, documents 0, 2 and 4 remain. Earlier deletes of the segment are not carried
        // over, so the list must name them again. It must also hold no duplicates, because its
        // size is recorded as the number of deletes.
        BitSet alive = BitSet::with_max_value_and_full(segment.meta().max_doc());
        for (const std::uint32_t d : deleted) alive.remove(d);
        std::vector<std::uint8_t> bytes;
        alive.serialize(bytes);
        // Made before the file is opened, because the file's path is derived from this record. The
        // stamp grows with each call, so repeated deletes get distinct delete opstamps.
        const segment::SegmentMeta meta =
            segment.meta().with_delete_meta(static_cast<std::uint32_t>(deleted.size()), ++m_delete_stamp);
        // Written as the index writes its deletes files: through a write handle, which adds the file footer.
        directory::FileWriteHandle out = MUST(m_directory->open_write(meta.relative_path(segment::SegmentComponent::Delete)));
        MUST(out.write_all(bytes));
        MUST(out.terminate());
        // The argument keeps its old metadata; only the returned handle knows about these deletes.
        return Segment(m_directory, m_schema, m_settings, meta);
    }

    // The size from which merges stream a term's positions (IndexMerger::stream_positions_from).
    void stream_positions_from(std::uint64_t bytes) { m_stream_positions_bytes = bytes; }
    // Whether merges copy the terms of one input (IndexMerger::copy_terms), and how many the last merge copied.
    void copy_terms(bool copy) { m_copy_terms = copy; }
    // Updated at the end of a successful try_merge, so after a failed merge it still holds the
    // previous count.
    std::uint64_t terms_copied() const { return m_terms_copied; }

    // Both switches are set on the merger before write(), which does the merging. The count that
    // write() returns becomes the merged segment's max_doc.
    FendraResult<Segment> try_merge(std::vector<Segment> inputs) const {
        IndexMerger merger = TRY(IndexMerger::open(m_schema, m_settings, std::move(inputs)));
        merger.stream_positions_from(m_stream_positions_bytes);
        merger.copy_terms(m_copy_terms);
        const Segment merged = new_segment();
        SegmentSerializer serializer = TRY(SegmentSerializer::for_segment(merged, SerializerMode::Merge));
        const std::uint32_t count = TRY(merger.write(std::move(serializer)));
        m_terms_copied = merger.terms_copied();
        return merged.with_max_doc(count);
    }
    Segment merge(std::vector<Segment> inputs) const { return MUST(try_merge(std::move(inputs))); }

    // The handle's metadata decides what is seen: opening the handle from before delete_docs gives
    // a reader without those deletes.
    std::shared_ptr<SegmentReader> reader(const Segment& segment) const {
        return MUST(SegmentReader::open(*m_directory, segment.meta(), m_schema));
    }

    // Stored titles by doc id.
    std::vector<std::string> titles(const Segment& segment) const {
        const auto r = reader(segment);
        const store::StoreReader store = MUST(r->get_store_reader(10));
        std::vector<std::string> out;
        // Runs up to max_doc without checking for deletes, so the index in the result equals the
        // doc id. Each document must have a stored title, since the lookup is dereferenced
        // unchecked.
        for (std::uint32_t d = 0; d < r->max_doc(); ++d) out.push_back(*MUST(store.get(d)).get_first(kTitle)->as_str());
        return out;
    }

    std::vector<Posting> postings(const Segment& segment, Field field, std::string_view text) const {
        const auto r = reader(segment);
        const auto inverted = MUST(r->inverted_index(field));
        const auto info = MUST(inverted->get_term_info(Term::from_field_text(field, text)));
        std::vector<Posting> out;
        // A term missing from the dictionary gives an empty list, not a failure.
        if (!info) return out;
        // Positions are requested for any field, even one indexed with basic records such as tag.
        // The loop below then reports a frequency of 0 when no frequencies were read.
        SegmentPostings p = MUST(inverted->read_postings(*info, IndexRecordOption::WithFreqsAndPositions));
        // Checks on the side that the posting list and the term lookup agree on the document
        // frequency.
        EXPECT_EQ(p.doc_freq(), MUST(inverted->doc_freq(Term::from_field_text(field, text))));
        // The cursor already stands on the first document, so that one is read before any
        // advance().
        for (std::uint32_t d = p.doc(); d != kTerminated; d = p.advance()) {
            Posting posting{d, p.freq_block_is_empty() ? 0 : p.term_freq(), {}};
            p.positions(posting.positions);
            out.push_back(std::move(posting));
        }
        return out;
    }

    std::uint64_t total_tokens(const Segment& segment, Field field) const {
        return MUST(reader(segment)->inverted_index(field))->total_num_tokens();
    }

    std::vector<std::uint32_t> norms(const Segment& segment, Field field) const {
        const auto r = reader(segment);
        const FieldNormReader n = MUST(r->get_fieldnorms_reader(field));
        std::vector<std::uint32_t> out;
        for (std::uint32_t d = 0; d < r->max_doc(); ++d) out.push_back(n.fieldnorm(d));
        return out;
    }

    std::vector<std::optional<std::uint64_t>> scores(const Segment& segment) const {
        const auto r = reader(segment);
        const auto column = MUST(r->fast_fields()->column<std::uint64_t>("score"));
        std::vector<std::optional<std::uint64_t>> out;
        // A segment without a score column gives nullopt for each document, the same as a column
        // in which a document has no value.
        for (std::uint32_t d = 0; d < r->max_doc(); ++d) out.push_back(column ? column->first(d) : std::nullopt);
        return out;
    }

private:
    std::shared_ptr<directory::ManagedDirectory> m_directory;
    std::shared_ptr<segment::SegmentMetaInventory> m_inventory;
    Schema m_schema;
    IndexSettings m_settings;
    // Mutable, like m_terms_copied, because delete_docs and try_merge are const and still have to
    // record something. There is no lock, so a fixture belongs to one thread.
    mutable std::uint64_t m_delete_stamp = 0;
    std::uint64_t m_stream_positions_bytes = kStreamPositionsBytes;
    bool m_copy_terms = true;
    mutable std::uint64_t m_terms_copied = 0;
};

}  // namespace fendra::indexer::testing
