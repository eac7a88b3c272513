/*
 * Answers lookups and hands out copies of a register's contents, so callers can go on using a list
 * after the register has changed. The lookup by id is the exception: it points into the map.
 */
#include "fendra/src/indexer/segment_register.hpp"

#include <algorithm>

namespace fendra::indexer {

// An empty list gives true, as std::all_of does.
bool SegmentRegister::contains_all(const std::vector<segment::SegmentId>& ids) const {
    return std::all_of(ids.begin(), ids.end(), [&](const segment::SegmentId& id) { return contains(id); });
}

const SegmentEntry* SegmentRegister::get(const segment::SegmentId& id) const {
    const auto it = m_entries.find(id);
    // The pointer stays valid until that entry is erased or the register is cleared or destroyed;
    // adding other entries does not move it.
    return it == m_entries.end() ? nullptr : &it->second;
}

std::vector<SegmentEntry> SegmentRegister::entries() const {
    std::vector<SegmentEntry> out;
    out.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries) out.push_back(entry);
    return out;
}

std::vector<segment::SegmentMeta> SegmentRegister::metas() const {
    std::vector<segment::SegmentMeta> out;
    out.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries) out.push_back(entry.meta());
    return out;
}

std::vector<segment::SegmentId> SegmentRegister::ids() const {
    std::vector<segment::SegmentId> out;
    out.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries) out.push_back(id);
    return out;
}

void SegmentRegister::remove_empty() {
    std::erase_if(m_entries, [](const auto& item) {
        const segment::SegmentMeta& meta = item.second.meta();
        // The >= also catches a segment with max_doc 0 (0 >= 0).
        return meta.num_deleted_docs() >= meta.max_doc();
    });
}

}  // namespace fendra::indexer
