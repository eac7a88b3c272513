#pragma once
// What the index writer knows of one segment: its current metadata record, the alive set computed in memory when
// deletes queued while the segment was being built hit its documents, and where the segment stands in the queue
// of delete operations.
#include <cstdint>
#include <optional>
#include <utility>

#include "fendra-common/src/bitset.hpp"
#include "fendra/src/indexer/delete_queue.hpp"
#include "fendra/src/segment/segment_meta.hpp"

namespace fendra::indexer {

class SegmentEntry {
public:
    // delete_cursor: the first delete operation not yet applied to the segment.
    SegmentEntry(segment::SegmentMeta meta, DeleteCursor delete_cursor, std::optional<BitSet> alive_bitset)
        : m_meta(std::move(meta)), m_alive_bitset(std::move(alive_bitset)), m_delete_cursor(std::move(delete_cursor)) {}

    [[nodiscard]] const segment::SegmentMeta& meta() const noexcept { return m_meta; }
    // Applying deletes writes a new deletes file and replaces the record.
    void set_meta(segment::SegmentMeta meta) { m_meta = std::move(meta); }
    [[nodiscard]] const segment::SegmentId& segment_id() const noexcept { return m_meta.id(); }
    [[nodiscard]] const std::optional<BitSet>& alive_bitset() const noexcept { return m_alive_bitset; }
    [[nodiscard]] const DeleteCursor& delete_cursor() const noexcept { return m_delete_cursor; }
    [[nodiscard]] DeleteCursor& delete_cursor() noexcept { return m_delete_cursor; }

private:
    segment::SegmentMeta m_meta;
    std::optional<BitSet> m_alive_bitset;
    DeleteCursor m_delete_cursor;
};

}  // namespace fendra::indexer
