/*
 * Runs queued delete operations over a segment and clears the matching documents in an alive set.
 * Both entry points share one loop: a new segment goes through it with an opstamp per document, a
 * registered one with a mapping that accepts every match. The cursor carries the progress, so an
 * operation above the target stays queued for a later call on the same cursor.
 */
#include "fendra/src/indexer/apply_deletes.hpp"

#include <algorithm>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"

namespace fendra::indexer {

FendraResult<bool> compute_deleted_bitset(BitSet& alive, const SegmentReader& reader, DeleteCursor& cursor,
                                          const DocToOpstampMapping& mapping, std::uint64_t target_opstamp) {
    bool changed = false;
    while (const DeleteOperation* op = cursor.get()) {
        if (op->opstamp > target_opstamp) break;
        const std::uint64_t opstamp = op->opstamp;
        TRY(op->target->for_each_no_score(reader, [&](std::span<const std::uint32_t> docs) {
            for (const std::uint32_t doc : docs) {
                // A document added at opstamp 5 falls to a delete at 7, while one added at 8
                // survives it. The bound is tested first because neither the mapping nor the
                // bitset should see an id outside the segment.
                if (doc >= alive.max_value() || !mapping.is_deleted(doc, opstamp)) continue;
                alive.remove(doc);
                changed = true;
            }
        }));
        cursor.advance();
    }
    return changed;
}

FendraResult<std::optional<BitSet>> apply_deletes(const Segment& segment, DeleteCursor& cursor,
                                                  std::span<const std::uint64_t> doc_opstamps) {
    if (cursor.get() == nullptr) return std::optional<BitSet>();
    const auto reader = TRY(SegmentReader::open(segment.directory(), segment.meta(), segment.schema()));
    FENDRA_CHECK(!doc_opstamps.empty(), "Empty DocOpstamp is forbidden");
    // With document opstamps 4, 9 and 6 the target is 9, so a delete at 12 stays on the cursor. It
    // is newer than every document here, so advance_deletes can later apply it without the
    // opstamps.
    const std::uint64_t target = *std::max_element(doc_opstamps.begin(), doc_opstamps.end());
    BitSet alive = BitSet::with_max_value_and_full(segment.meta().max_doc());
    const bool changed =
        TRY(compute_deleted_bitset(alive, *reader, cursor, DocToOpstampMapping::with_map(doc_opstamps), target));
    if (!changed) return std::optional<BitSet>();
    return std::optional<BitSet>(std::move(alive));
}

FendraResult<void> advance_deletes(const Segment& segment, SegmentEntry& entry, std::uint64_t target_opstamp) {
    const segment::SegmentMeta& meta = entry.meta();
    if (meta.delete_opstamp() == target_opstamp) return {};
    // With no alive set in memory and no operation waiting, there is nothing to apply, and opening
    // the segment is avoided.
    if (!entry.alive_bitset() && entry.delete_cursor().get() == nullptr) return {};

    const auto reader = TRY(SegmentReader::open(segment.directory(), meta, segment.schema()));
    BitSet alive = entry.alive_bitset() ? *entry.alive_bitset() : BitSet::with_max_value_and_full(reader->max_doc());
    const std::uint32_t before = meta.num_deleted_docs();
    // Work on a copy of the cursor so that a failure leaves the entry as it was.
    DeleteCursor cursor = entry.delete_cursor();
    TRY(compute_deleted_bitset(alive, *reader, cursor, DocToOpstampMapping::none(), target_opstamp));
    // The set in memory and the one on disk may each lack deletes the other has; after the
    // intersection a document stays alive only if both agree.
    if (const auto& on_disk = reader->alive_bitset()) alive.intersect_update(on_disk->bitset());

    const auto deleted = static_cast<std::uint32_t>(reader->max_doc() - alive.len());
    segment::SegmentMeta new_meta = meta;
    // With 100 documents and 93 alive, deleted is 7: a record that says 5 leads to a new file, one
    // that says 7 does not.
    if (deleted > before) {
        new_meta = meta.with_delete_meta(deleted, target_opstamp);
        // The deletes file's path comes from the metadata record, so it has to be opened through a
        // Segment that already holds the new one.
        const Segment updated(segment.shared_directory(), segment.schema(), segment.settings(), new_meta);
        directory::FileWriteHandle file = TRY(updated.open_write(segment::SegmentComponent::Delete));
        TRY(alive.serialize(file));
        TRY(file.terminate());
    }
    entry.set_meta(std::move(new_meta));
    entry.delete_cursor() = std::move(cursor);
    return {};
}

}  // namespace fendra::indexer
