#pragma once
// NodeRegistry: a fixed-size cache of recently written nodes, so that a node equal to one written a moment ago is
// pointed at instead of written again. Which nodes it remembers decides the image bytes, so its hash, bucket count
// and replacement order are part of the format's reproducibility: the same keys always give the same image.
//
// 10,000 buckets of 2 slots; slot 0 of a bucket is the most recently used. A miss overwrites the bucket's last slot.
//
// Layout, chosen because a lookup is one dependent cache miss per compiled node: a bucket's slots are made the
// first time a node hashes to it in a build, one after another, so a small build (a commit's few terms) works in a
// few compact KiB rather than across the whole table. A slot is one 64-byte line holding the node's full hash,
// its address and, for the usual node of at most one transition, the whole node, so a miss or a hit on a small
// node reads nothing else. Larger nodes keep their transitions in a buffer owned by the slot (kept and reused
// when the slot is overwritten). A bucket's link to its slots carries the generation of the build that made it:
// a registry handed to the next builder (see RegistryPool) starts empty without clearing the table.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "fendra-common/src/mapped_allocator.hpp"
#include "fendra-fst/src/raw/node_encode.hpp"

namespace fendra::fst {

inline constexpr std::size_t kRegistryBuckets = 10'000;
inline constexpr std::size_t kRegistrySlotsPerBucket = 2;

class NodeRegistry {
public:
    struct Found {
        NodeAddress address;
    };
    // A slot that now holds a copy of the node; its address is filled in once the node is written.
    struct Reserved {
        std::size_t slot;
    };
    struct Nothing {};
    using Entry = std::variant<Found, Reserved, Nothing>;

    NodeRegistry(std::size_t buckets, std::size_t slots_per_bucket);
    ~NodeRegistry();
    NodeRegistry(const NodeRegistry&) = delete;
    NodeRegistry& operator=(const NodeRegistry&) = delete;

    // 64-bit FNV-1a over whole words: the final flag, the final output, then input, output and target of each
    // transition.
    [[nodiscard]] static std::uint64_t hash(const BuilderNode& node) noexcept;

    [[nodiscard]] Entry entry(const BuilderNode& node);
    void set_address(Reserved slot, NodeAddress address) { m_slots[slot.slot].address = address; }

    // Forgets every node, in constant time: the registry behaves as a new one of the same shape.
    void clear() noexcept;
    // Bytes the registry keeps resident for its next build: links, the slots its builds have used so far and the
    // larger nodes' buffers.
    [[nodiscard]] std::size_t retained_bytes() const noexcept;

    // The address held by a bucket's slot (kNoAddress when empty); for tests of the replacement order.
    [[nodiscard]] NodeAddress slot_address(std::size_t bucket, std::size_t slot) const {
        const BucketLink& link = m_links[bucket];
        return link.generation == m_generation ? m_slots[link.first + slot].address : kNoAddress;
    }
    [[nodiscard]] std::size_t bucket_count() const noexcept { return m_buckets; }
    [[nodiscard]] std::size_t slots_per_bucket() const noexcept { return m_per_bucket; }

private:
    // Trivially copyable, so moving a slot to the front of its bucket copies lines, never buffers. All zero bits
    // is a slot never used: the slots are mapped from the kernel untouched, so only the pages of the buckets a
    // build uses (and the rest of their chunk, see prepare_slots) become resident, and unmapping them gives the
    // memory back at once.
    struct alignas(64) Slot {
        std::uint64_t hash;
        NodeAddress address;
        Output final_output;
        std::uint32_t spill_plus_one;  // 1 + index into m_spills, owned by this slot once given; 0: none yet
        std::uint32_t transition_count;
        bool is_final;
        FstTransition only;  // the transition of a one-transition node
    };
    static_assert(sizeof(Slot) == 64);

    // Where a bucket's slots are, valid only in the generation that made it (0 is never a live generation).
    struct BucketLink {
        std::uint32_t generation = 0;
        std::uint32_t first = 0;
    };

    [[nodiscard]] Slot* bucket_slots(std::size_t bucket);
    [[nodiscard]] bool holds(const Slot& slot, std::uint64_t h, const BuilderNode& node) const noexcept;
    void fill(Slot& slot, std::uint64_t h, const BuilderNode& node);

    std::size_t m_buckets;
    std::size_t m_per_bucket;
    std::uint32_t m_generation = 1;
    std::vector<BucketLink> m_links;
    // Makes slots [0, needed) ready for use (see registry.cpp for why the pages are prepared ahead).
    void prepare_slots(std::size_t needed) noexcept;

    // buckets x slots_per_bucket slots; those of the buckets made in this generation are [0, m_slots_used), and
    // [0, m_slots_prepared) have been made resident (used by some build, or prepared for the next ones).
    Slot* m_slots = nullptr;
    std::size_t m_slots_used = 0;
    std::size_t m_slots_prepared = 0;
    void* m_mapping = nullptr;  // the table
    std::size_t m_mapped_bytes = 0;
    MappedVector<std::vector<FstTransition>> m_spills;
};

// Registries of the default shape kept between builds: a builder takes one and gives it back when it is done, so a
// term dictionary built per commit or per small segment neither allocates nor touches fresh pages for its
// registry. Safe from any thread; keeps at most two idle registries, and only those of small builds: a large
// build's registry (up to a few MB) is freed as before, since its allocation is small beside the build and idle
// ones would only raise the process's peak memory.
class RegistryPool {
public:
    struct GiveBack {
        void operator()(NodeRegistry* registry) const noexcept;
    };
    using Handle = std::unique_ptr<NodeRegistry, GiveBack>;

    // An empty registry of kRegistryBuckets x kRegistrySlotsPerBucket.
    [[nodiscard]] static Handle take();
    // Idle registries held now; for tests.
    [[nodiscard]] static std::size_t idle_count();
};

}  // namespace fendra::fst
