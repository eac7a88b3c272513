#pragma once
// Segment component files, the in-memory metadata record of a segment and the inventory of living records that
// garbage collection consults before it deletes anything.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "fendra/src/segment/segment_id.hpp"

namespace fendra::segment {

// In this order everywhere components are listed.
enum class SegmentComponent { Postings, Positions, FastFields, FieldNorms, Terms, Store, TempStore, Delete };

inline constexpr SegmentComponent kAllSegmentComponents[] = {
    SegmentComponent::Postings, SegmentComponent::Positions, SegmentComponent::FastFields, SegmentComponent::FieldNorms,
    SegmentComponent::Terms,    SegmentComponent::Store,     SegmentComponent::TempStore,  SegmentComponent::Delete,
};

inline constexpr const char* META_FILEPATH = "meta.json";
inline constexpr const char* MANAGED_FILEPATH = ".managed.json";

struct DeleteMeta {
    std::uint32_t num_deleted_docs = 0;
    // Operation stamp of the delete pass that wrote the current deletes file.
    std::uint64_t opstamp = 0;
    friend bool operator==(const DeleteMeta&, const DeleteMeta&) = default;
};

struct InnerSegmentMeta {
    SegmentId segment_id;
    std::uint32_t max_doc = 0;
    std::optional<DeleteMeta> deletes;
    // While true, the temporary store file belongs to the segment's files. Not stored in meta.json.
    std::shared_ptr<std::atomic<bool>> include_temp_doc_store = std::make_shared<std::atomic<bool>>(false);

    [[nodiscard]] std::uint32_t num_deleted_docs() const { return deletes ? deletes->num_deleted_docs : 0; }
    [[nodiscard]] std::uint32_t num_docs() const { return max_doc - num_deleted_docs(); }
    [[nodiscard]] std::optional<std::uint64_t> delete_opstamp() const {
        return deletes ? std::optional(deletes->opstamp) : std::nullopt;
    }
    // "InnerSegmentMeta { segment_id: Seg(..), max_doc: .., deletes: .., include_temp_doc_store: .. }"
    [[nodiscard]] std::string debug() const;
};

class SegmentMetaInventory;

// A shared handle to one immutable record registered in an inventory; the record leaves the inventory's list
// when its last handle goes.
class SegmentMeta {
public:
    [[nodiscard]] const InnerSegmentMeta& inner() const { return *m_inner; }
    [[nodiscard]] const SegmentId& id() const { return m_inner->segment_id; }
    [[nodiscard]] std::uint32_t max_doc() const { return m_inner->max_doc; }
    [[nodiscard]] std::uint32_t num_docs() const { return m_inner->num_docs(); }
    [[nodiscard]] std::uint32_t num_deleted_docs() const { return m_inner->num_deleted_docs(); }
    [[nodiscard]] std::optional<std::uint64_t> delete_opstamp() const { return m_inner->delete_opstamp(); }
    [[nodiscard]] bool include_temp_doc_store() const { return m_inner->include_temp_doc_store->load(); }
    void untrack_temp_docstore() const { m_inner->include_temp_doc_store->store(false); }

    [[nodiscard]] std::string relative_path(SegmentComponent component) const;
    [[nodiscard]] std::unordered_set<std::string> list_files() const;

    // For a segment just written: the old record must have max_doc 0 and no deletes (programming faults).
    [[nodiscard]] SegmentMeta with_max_doc(std::uint32_t max_doc) const;
    // num_deleted_docs above max_doc is a programming fault.
    [[nodiscard]] SegmentMeta with_delete_meta(std::uint32_t num_deleted_docs, std::uint64_t opstamp) const;

private:
    friend class SegmentMetaInventory;
    SegmentMeta(std::shared_ptr<const InnerSegmentMeta> inner, std::shared_ptr<SegmentMetaInventory> inventory)
        : m_inner(std::move(inner)), m_inventory(std::move(inventory)) {}

    std::shared_ptr<const InnerSegmentMeta> m_inner;
    std::shared_ptr<SegmentMetaInventory> m_inventory;
};

// Weak references to every record still held by the segment manager, a searcher or a merge.
class SegmentMetaInventory : public std::enable_shared_from_this<SegmentMetaInventory> {
public:
    [[nodiscard]] static std::shared_ptr<SegmentMetaInventory> create();

    // The record of a segment about to be written: no deletes, and its temporary store counted among its files
    // (so garbage collection cannot take it while the segment is being built) until the writer untracks it.
    [[nodiscard]] SegmentMeta new_segment_meta(SegmentId id, std::uint32_t max_doc);
    // Registers a record read from meta.json or derived from another one.
    [[nodiscard]] SegmentMeta track(InnerSegmentMeta inner);
    [[nodiscard]] std::vector<SegmentMeta> list();

private:
    SegmentMetaInventory() = default;

    std::mutex m_mutex;
    std::vector<std::weak_ptr<const InnerSegmentMeta>> m_records;
};

// The files garbage collection must keep: every component of every living record, plus "meta.json".
[[nodiscard]] std::unordered_set<std::string> living_files(SegmentMetaInventory& inventory);

}  // namespace fendra::segment
