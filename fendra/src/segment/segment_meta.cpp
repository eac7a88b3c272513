/*
 * Names a segment's files and keeps track of the metadata records that are still in use. Records
 * are not changed in place, apart from the shared temporary-store flag: with_max_doc and
 * with_delete_meta build a new record for the same id and register it through track. The inventory
 * holds weak references while each handle holds the inventory strongly, so there is no ownership
 * cycle and a record dies with its last handle. living_files joins the file names of the records
 * alive at that moment.
 */
#include "fendra/src/segment/segment_meta.hpp"

#include <cstdio>
#include <cstdlib>

namespace fendra::segment {
namespace {

[[noreturn]] void fault(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

const char* suffix(SegmentComponent component) {
    switch (component) {
    case SegmentComponent::Postings: return ".idx";
    case SegmentComponent::Positions: return ".pos";
    case SegmentComponent::FastFields: return ".fast";
    case SegmentComponent::FieldNorms: return ".fieldnorm";
    case SegmentComponent::Terms: return ".term";
    case SegmentComponent::Store: return ".store";
    case SegmentComponent::TempStore: return ".store.temp";
    case SegmentComponent::Delete: return ".del";
    }
    return "";
}

}  // namespace

std::string InnerSegmentMeta::debug() const {
    std::string deletes_form = "None";
    if (deletes) {
        deletes_form = "Some(DeleteMeta { num_deleted_docs: " + std::to_string(deletes->num_deleted_docs) +
                       ", opstamp: " + std::to_string(deletes->opstamp) + " })";
    }
    return "InnerSegmentMeta { segment_id: " + segment_id.debug() + ", max_doc: " + std::to_string(max_doc) +
           ", deletes: " + deletes_form + ", include_temp_doc_store: " +
           (include_temp_doc_store->load() ? "true" : "false") + " }";
}

std::string SegmentMeta::relative_path(SegmentComponent component) const {
    std::string path = m_inner->segment_id.uuid_string();
    // The stamp is part of the name, so a new delete pass gets a new file: stamp 7 gives
    // "<id>.7.del". Without deletes the name is "<id>.0.del".
    if (component == SegmentComponent::Delete) path += "." + std::to_string(delete_opstamp().value_or(0));
    return path + suffix(component);
}

// Lists names without looking at the disk, so a name may have no file behind it, such as the
// delete file of a segment without deletes.
std::unordered_set<std::string> SegmentMeta::list_files() const {
    std::unordered_set<std::string> files;
    const bool with_temp_store = include_temp_doc_store();
    for (SegmentComponent component : kAllSegmentComponents) {
        if (component == SegmentComponent::TempStore && !with_temp_store) continue;
        files.insert(relative_path(component));
    }
    return files;
}

// The old record stays as it is for those who hold it. The new one gets its own flag, set to true,
// so untracking the temporary store through the old handle does not carry over.
SegmentMeta SegmentMeta::with_max_doc(std::uint32_t max_doc) const {
    if (m_inner->max_doc != 0) {
        fault("assertion `left == right` failed\n  left: " + std::to_string(m_inner->max_doc) + "\n right: 0");
    }
    if (m_inner->deletes) fault("assertion failed: self.tracked.deletes.is_none()");
    InnerSegmentMeta inner{m_inner->segment_id, max_doc, std::nullopt, std::make_shared<std::atomic<bool>>(true)};
    return m_inventory->track(std::move(inner));
}

SegmentMeta SegmentMeta::with_delete_meta(std::uint32_t num_deleted_docs, std::uint64_t opstamp) const {
    // Keeps num_docs, which is max_doc minus the deleted count, from wrapping below zero.
    if (num_deleted_docs > m_inner->max_doc) fault("There cannot be more deleted docs than there are docs.");
    InnerSegmentMeta inner{m_inner->segment_id, m_inner->max_doc, DeleteMeta{num_deleted_docs, opstamp},
                           std::make_shared<std::atomic<bool>>(true)};
    return m_inventory->track(std::move(inner));
}

std::shared_ptr<SegmentMetaInventory> SegmentMetaInventory::create() {
    // The constructor is private, so make_shared cannot reach it; shared ownership is required
    // because track and list call shared_from_this.
    return std::shared_ptr<SegmentMetaInventory>(new SegmentMetaInventory());
}

SegmentMeta SegmentMetaInventory::new_segment_meta(SegmentId id, std::uint32_t max_doc) {
    return track(InnerSegmentMeta{id, max_doc, std::nullopt, std::make_shared<std::atomic<bool>>(true)});
}

SegmentMeta SegmentMetaInventory::track(InnerSegmentMeta inner) {
    auto shared = std::make_shared<const InnerSegmentMeta>(std::move(inner));
    std::lock_guard lock(m_mutex);
    // Purge dead entries once the list has doubled since the last purge, so tracking stays amortised O(1).
    if (m_records.size() >= 64 && m_records.size() == m_records.capacity()) {
        // Erasing keeps the capacity, so the freed slots are used before the vector has to grow
        // again.
        std::erase_if(m_records, [](const auto& weak) { return weak.expired(); });
    }
    m_records.push_back(shared);
    return SegmentMeta(std::move(shared), shared_from_this());
}

std::vector<SegmentMeta> SegmentMetaInventory::list() {
    std::vector<SegmentMeta> living;
    std::lock_guard lock(m_mutex);
    for (const auto& weak : m_records) {
        // lock fails for a record whose last handle has gone; on success the returned handle keeps
        // the record alive for the caller.
        if (auto strong = weak.lock()) living.push_back(SegmentMeta(std::move(strong), shared_from_this()));
    }
    return living;
}

std::unordered_set<std::string> living_files(SegmentMetaInventory& inventory) {
    std::unordered_set<std::string> files{META_FILEPATH};
    // Two records of one segment share most names, which the set keeps once, but their delete
    // files with different stamps are both kept.
    for (const SegmentMeta& meta : inventory.list()) files.merge(meta.list_files());
    return files;
}

}  // namespace fendra::segment
