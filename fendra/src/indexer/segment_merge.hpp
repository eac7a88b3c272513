#pragma once
// The merge of several segments into one new segment, run by the segment updater on its merge threads. The
// steps it drives (applying deletes, the index merger, the segment serializer) belong to the index writer's
// side and reach it through the index handle described by MergeIndex; this file fixes their order and what a
// failure leaves behind.
//
// A failed merge releases its metadata records on return (they are locals), so the merged segment leaves the
// segment-meta inventory; the files its serializer already created stay managed but belong to no living
// segment, and the next garbage collection deletes them. A merge never touches "meta.json": publishing the
// merged segment is the segment updater's end-of-merge step.
#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index_meta.hpp"
#include "fendra/src/indexer/segment_entry.hpp"

namespace fendra::indexer {

// How a segment serializer is opened: for a segment built from new documents, or for the output of a merge.
enum class SerializerMode { NewSegment, Merge };

// The index handle as a merge uses it, with its own Segment, IndexMerger and SegmentSerializer types:
//   inventory()                     the index's segment-meta inventory
//   schema(), settings()            the index's schema and settings
//   segment(meta)                   the segment of a record (its files through the index's managed directory)
//   advance_deletes(segment, entry, target_opstamp)
//                                   applies the queued deletes up to the stamp to the segment; may write a new
//                                   deletes file and update the entry's record and delete cursor
//   collect_merge_segments(entries) the segment of each entry's record, in entry order
//   open_index_merger(schema, settings, segments)
//   open_segment_serializer(segment, mode)
//                                   opens the segment's component writers (its files are created here)
//   merger.write(serializer)        writes the merged segment; gives its document count
template <typename Index>
concept MergeIndex = requires(Index& index, const segment::SegmentMeta& meta, const typename Index::Segment& one,
                              SegmentEntry& entry, const std::vector<SegmentEntry>& entries,
                              std::vector<typename Index::Segment> segments, std::uint64_t opstamp,
                              typename Index::IndexMerger& merger, typename Index::SegmentSerializer serializer) {
    { index.inventory() } -> std::same_as<segment::SegmentMetaInventory&>;
    { index.schema() } -> std::convertible_to<const Schema&>;
    { index.settings() } -> std::convertible_to<const IndexSettings&>;
    { index.segment(meta) } -> std::same_as<typename Index::Segment>;
    { index.advance_deletes(one, entry, opstamp) } -> std::same_as<FendraResult<void>>;
    { index.collect_merge_segments(entries) } -> std::same_as<std::vector<typename Index::Segment>>;
    {
        index.open_index_merger(index.schema(), index.settings(), std::move(segments))
    } -> std::same_as<FendraResult<typename Index::IndexMerger>>;
    {
        index.open_segment_serializer(one, SerializerMode::Merge)
    } -> std::same_as<FendraResult<typename Index::SegmentSerializer>>;
    { merger.write(std::move(serializer)) } -> std::same_as<FendraResult<std::uint32_t>>;
};

// Documents that survive the merge: max_doc minus the deleted ones, summed over the entries. A record whose
// deletes exceed its max_doc (meta.json is loaded unchecked) counts as empty rather than wrapping around.
[[nodiscard]] std::uint64_t merge_surviving_docs(const std::vector<SegmentEntry>& entries);

// Merges the entries' segments into one new segment after bringing their deletes up to `target_opstamp`.
// Gives no entry when no document survives (then nothing is created and no file written), the new segment's
// entry otherwise (its max_doc the merger's count, no deletes, no alive set, and the delete cursor of the first
// entry as it stands after its deletes were applied), or the error of the first step that failed.
template <MergeIndex Index>
[[nodiscard]] FendraResult<std::optional<SegmentEntry>> segment_updater_run_merge(Index& index,
                                                                                  std::vector<SegmentEntry> entries,
                                                                                  std::uint64_t target_opstamp) {
    if (merge_surviving_docs(entries) == 0) return std::nullopt;

    // A fresh id, max_doc 0, no deletes, the temporary document store counted among its files.
    const segment::SegmentMeta merged_meta =
        index.inventory().new_segment_meta(segment::SegmentId::generate_random(), 0);
    const typename Index::Segment merged_segment = index.segment(merged_meta);

    for (SegmentEntry& entry : entries) {
        const typename Index::Segment segment = index.segment(entry.meta());
        TRY(index.advance_deletes(segment, entry, target_opstamp));
    }
    // Every operation before this position is now applied to all the inputs, hence to the merged documents.
    const DeleteCursor delete_cursor = entries.front().delete_cursor();

    typename Index::IndexMerger merger =
        TRY(index.open_index_merger(index.schema(), index.settings(), index.collect_merge_segments(entries)));
    typename Index::SegmentSerializer serializer =
        TRY(index.open_segment_serializer(merged_segment, SerializerMode::Merge));
    const std::uint32_t num_docs = TRY(merger.write(std::move(serializer)));

    return SegmentEntry(merged_meta.with_max_doc(num_docs), delete_cursor, std::nullopt);
}

}  // namespace fendra::indexer
