#pragma once
// IndexMerger: turns several segments of one index into one new segment, written through a SegmentSerializer
// opened in merge mode. Deleted documents are dropped on the way (the merged segment has none); an index sorted by
// a field gets a merged segment sorted again by that field.
//
// Stages of `write`, always in this order: the document-id mapping, field norms (copied, not recomputed), postings
// (per field, postings_merge.hpp), stored documents (whole compressed blocks stacked where an input allows it),
// fast fields (the columnar merge), closing the serializer. The first error ends the write; the serializer is then
// dropped unclosed and its files are left for garbage collection: the caller does not register the segment, and
// its inputs are untouched.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fendra-common/src/alive_bitset.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index_meta.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/merger/merge_doc_id_mapping.hpp"
#include "fendra/src/indexer/merger/postings_merge.hpp"
#include "fendra/src/indexer/segment_serializer.hpp"

namespace fendra::indexer {

// A merged segment holds fewer documents than this.
constexpr std::uint64_t kMaxMergedDocs = 2147483648ULL;
// An input's store is stacked block by block only when it holds at least this many blocks; shorter stores are
// re-encoded so the merged store does not collect many small blocks. Only this many checkpoints plus one are read.
constexpr std::size_t kMinStoreBlocksToStack = 6;
// A merge writes its field norms (a byte a document) in pieces of this size.
constexpr std::size_t kFieldNormPieceBytes = 16 * 1024;

class IndexMerger {
public:
    // Opens a reader for every segment with an alive document, in the given order (sorted by the sort field's
    // minimum when the index has one).
    [[nodiscard]] static FendraResult<IndexMerger> open(Schema schema, IndexSettings settings,
                                                        std::vector<Segment> segments);
    // The same, entry i of `alive_sets` replacing segment i's deletes (both lists have the same length).
    [[nodiscard]] static FendraResult<IndexMerger> open_with_alive_sets(
        Schema schema, IndexSettings settings, std::vector<Segment> segments,
        std::vector<std::optional<AliveBitSet>> alive_sets);

    // Writes the merged segment and closes the serializer; the merged document count.
    [[nodiscard]] FendraResult<std::uint32_t> write(SegmentSerializer serializer);

    // The size from which a term's positions are streamed (postings_merge.hpp); tests lower it so that every term
    // goes that way, which must write the same bytes.
    void stream_positions_from(std::uint64_t bytes) noexcept { m_postings_options.stream_positions_bytes = bytes; }
    // Whether terms of one input are copied (PostingsMergeOptions::copy_terms); tests turn it off to compare.
    void copy_terms(bool copy) noexcept { m_postings_options.copy_terms = copy; }
    // After write: the terms copied whole from one input, over every field.
    [[nodiscard]] std::uint64_t terms_copied() const noexcept { return m_terms_copied; }

    [[nodiscard]] std::uint32_t max_doc() const noexcept { return m_max_doc; }
    [[nodiscard]] const std::vector<std::shared_ptr<SegmentReader>>& readers() const noexcept { return m_readers; }

private:
    IndexMerger(Schema schema, IndexSettings settings, std::vector<std::shared_ptr<SegmentReader>> readers,
                std::uint32_t max_doc)
        : m_schema(std::move(schema)), m_settings(std::move(settings)), m_readers(std::move(readers)), m_max_doc(max_doc) {}

    [[nodiscard]] FendraResult<void> write_fieldnorms(SegmentSerializer& serializer, const MergeDocIdMapping& mapping);
    [[nodiscard]] FendraResult<void> write_postings(SegmentSerializer& serializer, const MergeDocIdMapping& mapping);
    [[nodiscard]] FendraResult<void> write_storable_fields(store::StoreWriter& store, const MergeDocIdMapping& mapping);
    [[nodiscard]] FendraResult<void> write_fast_fields(SegmentSerializer& serializer, const MergeDocIdMapping& mapping);

    Schema m_schema;
    IndexSettings m_settings;
    std::vector<std::shared_ptr<SegmentReader>> m_readers;
    std::uint32_t m_max_doc;
    PostingsMergeOptions m_postings_options;
    std::uint64_t m_terms_copied = 0;
};

// The invalid-argument error for a merge of that many documents, none below the limit.
[[nodiscard]] FendraResult<std::uint32_t> check_merged_doc_count(std::uint64_t total);

// Whether an input's store may be appended block by block: no deletes, at least six blocks (counted over the
// first seven checkpoints only) and the writer's compressor.
[[nodiscard]] bool store_can_be_stacked(const store::StoreReader& store, bool has_deletes,
                                        DocStoreCompressor writer_compressor);

}  // namespace fendra::indexer
