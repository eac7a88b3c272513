/*
 * Tracks segments in two registers and moves them between states: a finished segment enters the
 * uncommitted register, and a commit replaces the contents of both with one committed list. A
 * merge calls start_merge to copy its input entries and, once it is done, end_merge to swap them
 * for the result. The lock is not held between the two calls, so end_merge looks the inputs up
 * again and reports an error if they are no longer together in one register.
 */
#include "fendra/src/indexer/segment_manager.hpp"

#include <algorithm>
#include <mutex>

#include "fendra/src/log/log.hpp"

namespace fendra::indexer {
namespace {

constexpr const char* kTarget = "fendra::indexer::segment_manager";

std::string ids_debug(const std::vector<segment::SegmentId>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ", ";
        out += ids[i].debug();
    }
    return out + "]";
}

std::vector<segment::SegmentMeta> metas_not_in(const SegmentRegister& reg, const std::vector<segment::SegmentId>& ids) {
    std::vector<segment::SegmentMeta> out;
    // metas() returns a fresh vector, so moving its elements out leaves the register untouched.
    for (segment::SegmentMeta& meta : reg.metas()) {
        if (std::find(ids.begin(), ids.end(), meta.id()) == ids.end()) out.push_back(std::move(meta));
    }
    return out;
}

}  // namespace

SegmentManager::SegmentManager(const std::vector<segment::SegmentMeta>& metas, const DeleteCursor& cursor) {
    for (const segment::SegmentMeta& meta : metas) m_committed.add(SegmentEntry(meta, cursor, std::nullopt));
}

void SegmentManager::add_segment(SegmentEntry entry) {
    std::unique_lock lock(m_lock);
    m_uncommitted.add(std::move(entry));
}

void SegmentManager::commit(std::vector<SegmentEntry> entries) {
    std::unique_lock lock(m_lock);
    // Both registers are emptied and refilled under one exclusive lock, so no reader sees a
    // half-made commit. A segment missing from the given entries is lost to the manager, so the
    // caller must pass the uncommitted and the committed ones it wants to keep.
    m_committed.clear();
    m_uncommitted.clear();
    for (SegmentEntry& entry : entries) m_committed.add(std::move(entry));
}

std::vector<SegmentEntry> SegmentManager::segment_entries() const {
    std::shared_lock lock(m_lock);
    std::vector<SegmentEntry> out = m_uncommitted.entries();
    for (SegmentEntry& entry : m_committed.entries()) out.push_back(std::move(entry));
    return out;
}

void SegmentManager::remove_all_segments() {
    std::unique_lock lock(m_lock);
    m_committed.clear();
    m_uncommitted.clear();
}

// Takes no lock itself: the caller must already hold m_lock and keep it while it uses the answer,
// or the ids could leave the register in between. Ids split between the two registers give no
// kind.
std::optional<RegisterKind> SegmentManager::status(const std::vector<segment::SegmentId>& ids) const {
    if (m_uncommitted.contains_all(ids)) return RegisterKind::Uncommitted;
    if (m_committed.contains_all(ids)) return RegisterKind::Committed;
    return std::nullopt;
}

FendraResult<std::vector<SegmentEntry>> SegmentManager::start_merge(const std::vector<segment::SegmentId>& ids) const {
    std::shared_lock lock(m_lock);
    const std::optional<RegisterKind> kind = status(ids);
    if (!kind) {
        return std::unexpected(FendraError::invalid_argument(
            "Merge operation sent for segments that are not all uncommitted or committed."));
    }
    const SegmentRegister& reg = *kind == RegisterKind::Uncommitted ? m_uncommitted : m_committed;
    std::vector<SegmentEntry> out;
    out.reserve(ids.size());
    // The pointer from get cannot be null here, because status found every id in this register
    // under the same lock.
    for (const segment::SegmentId& id : ids) out.push_back(*reg.get(id));
    return out;
}

FendraResult<RegisterKind> SegmentManager::end_merge(const std::vector<segment::SegmentId>& ids,
                                                     std::optional<SegmentEntry> merged) {
    std::unique_lock lock(m_lock);
    // The kind is worked out afresh because a commit may have run during the merge: inputs that
    // were uncommitted at start_merge can be committed by now, and the merged entry must then join
    // the committed register.
    const std::optional<RegisterKind> kind = status(ids);
    if (!kind) {
        log::emit(log::Level::Warn, kTarget, [&] {
            return "segment_ids: " + ids_debug(ids) + ", committed_ids: " + ids_debug(m_committed.ids()) +
                   ", uncommitted_ids " + ids_debug(m_uncommitted.ids());
        });
        log::emit(log::Level::Warn, kTarget, [] { return std::string("couldn't find segment in SegmentManager"); });
        return std::unexpected(FendraError::invalid_argument(
            "The segments that were merged could not be found in the SegmentManager. This is not necessarily a bug, "
            "and can happen after a rollback for instance."));
    }
    SegmentRegister& target = *kind == RegisterKind::Uncommitted ? m_uncommitted : m_committed;
    for (const segment::SegmentId& id : ids) target.remove(id);
    if (merged) target.add(std::move(*merged));
    return *kind;
}

std::vector<segment::SegmentMeta> SegmentManager::committed_segment_metas() {
    {
        std::unique_lock lock(m_lock);
        // Erasing needs the exclusive lock. The inner block ends before the shared lock is taken,
        // since std::shared_mutex cannot be downgraded or locked twice by one thread.
        m_committed.remove_empty();
    }
    std::shared_lock lock(m_lock);
    return m_committed.metas();
}

std::pair<std::vector<segment::SegmentMeta>, std::vector<segment::SegmentMeta>> SegmentManager::get_mergeable_segments(
    const std::vector<segment::SegmentId>& in_merge_ids) const {
    std::shared_lock lock(m_lock);
    return {metas_not_in(m_committed, in_merge_ids), metas_not_in(m_uncommitted, in_merge_ids)};
}

}  // namespace fendra::indexer
