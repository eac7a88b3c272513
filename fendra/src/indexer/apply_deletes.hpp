#pragma once
// Applying queued deletes to segments, in the two places they are applied:
//   apply_deletes    when a worker has just finalised a new segment: each operation removes only the documents
//                    added before it, which gives the segment's first alive set (kept in memory, no file);
//   advance_deletes  at each commit (and around merges), for every segment, up to a target opstamp: whatever the
//                    operations newly remove is written to a new deletes file "<segment id>.<target>.del".
#include <cstdint>
#include <optional>
#include <span>

#include "fendra-common/src/bitset.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/delete_queue.hpp"
#include "fendra/src/indexer/doc_opstamp_mapping.hpp"
#include "fendra/src/indexer/segment_entry.hpp"

namespace fendra {
class SegmentReader;
}

namespace fendra::indexer {

// Runs the cursor's operations up to `target_opstamp` (inclusive) over the segment, clearing in `alive` every
// reported document the mapping says the operation removes. True when some bit was cleared by this call or an
// earlier match (a match on an already deleted document counts, as it did when the delete was made). A failing
// operation leaves the cursor on it.
[[nodiscard]] FendraResult<bool> compute_deleted_bitset(BitSet& alive, const SegmentReader& reader,
                                                        DeleteCursor& cursor, const DocToOpstampMapping& mapping,
                                                        std::uint64_t target_opstamp);

// The alive set of a freshly finalised segment after the operations queued up to its newest document, or none
// when they removed nothing. With no operation pending the segment is not even opened. `doc_opstamps` holds one
// opstamp per document id and is never empty.
[[nodiscard]] FendraResult<std::optional<BitSet>> apply_deletes(const Segment& segment, DeleteCursor& cursor,
                                                                std::span<const std::uint64_t> doc_opstamps);

// Brings the entry's segment up to `target_opstamp`. Writes a new deletes file, and records it in the entry's
// meta, only when more documents are deleted than the meta says; otherwise only the cursor moves on. On error the
// entry keeps its meta.
[[nodiscard]] FendraResult<void> advance_deletes(const Segment& segment, SegmentEntry& entry,
                                                 std::uint64_t target_opstamp);

}  // namespace fendra::indexer
