#pragma once
// SegmentRegister: one set of segment entries keyed by segment id (at most one entry per id; adding an id again
// replaces its entry). Its iteration order is unspecified; meta.json orders its segment list itself.
#include <unordered_map>
#include <vector>

#include "fendra/src/indexer/segment_entry.hpp"
#include "fendra/src/segment/segment_id.hpp"

namespace fendra::indexer {

class SegmentRegister {
public:
    void add(SegmentEntry entry) { m_entries.insert_or_assign(entry.segment_id(), std::move(entry)); }
    void remove(const segment::SegmentId& id) { m_entries.erase(id); }
    void clear() noexcept { m_entries.clear(); }
    [[nodiscard]] bool contains(const segment::SegmentId& id) const { return m_entries.contains(id); }
    [[nodiscard]] bool contains_all(const std::vector<segment::SegmentId>& ids) const;
    [[nodiscard]] const SegmentEntry* get(const segment::SegmentId& id) const;
    [[nodiscard]] std::size_t size() const noexcept { return m_entries.size(); }

    // Copies of the entries.
    [[nodiscard]] std::vector<SegmentEntry> entries() const;
    [[nodiscard]] std::vector<segment::SegmentMeta> metas() const;
    [[nodiscard]] std::vector<segment::SegmentId> ids() const;
    // Drops the entries whose segment holds no live document (max_doc 0, or every document deleted).
    void remove_empty();

private:
    std::unordered_map<segment::SegmentId, SegmentEntry, segment::SegmentIdHash> m_entries;
};

}  // namespace fendra::indexer
