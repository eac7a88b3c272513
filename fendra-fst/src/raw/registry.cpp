#include "fendra-fst/src/raw/registry.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>

#include "fendra-common/src/fatal.hpp"

namespace fendra::fst {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::size_t slot_bytes(std::size_t slots) noexcept { return slots * 64; }

// Memory the kernel has not handed out yet costs a fault per page on first touch, and on a virtual machine such a
// fault costs as much as compiling a few hundred nodes: a build that fills the whole table faulted its 1.3 MB in
// page by page, a fifth of a merge. So the table is made resident just ahead of use, a chunk at a time (one call
// per chunk instead of a fault per page), and only as far as builds have reached: a huge page for the part past
// the first half megabyte would keep 2 MB resident for the 0.8 MB a full table uses there, in every large build
// at once (a segment's and each running merge's).
constexpr std::size_t kPrepareChunkBytes = 64 * 1024;
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it and the pages fault as before
#endif

std::size_t round_up(std::size_t n, std::size_t to) noexcept { return (n + to - 1) / to * to; }

}  // namespace

NodeRegistry::NodeRegistry(std::size_t buckets, std::size_t slots_per_bucket)
    : m_buckets(slots_per_bucket == 0 ? 0 : buckets),
      m_per_bucket(buckets == 0 ? 0 : slots_per_bucket),
      m_links(m_buckets) {
    if (m_buckets == 0) return;
    m_mapped_bytes = slot_bytes(m_buckets * m_per_bucket);
    void* memory = ::mmap(nullptr, m_mapped_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) fatal("memory allocation of a transducer node registry failed");
    m_mapping = memory;
    m_slots = static_cast<Slot*>(memory);
}

NodeRegistry::~NodeRegistry() {
    if (m_mapping != nullptr) ::munmap(m_mapping, m_mapped_bytes);
}

void NodeRegistry::prepare_slots(std::size_t needed) noexcept {
    const std::size_t end = std::min(m_buckets * m_per_bucket, round_up(needed, kPrepareChunkBytes / sizeof(Slot)));
    if (end > m_slots_prepared) {
        // Advice only: where it is refused the pages fault on first touch instead.
        (void)::madvise(m_slots + m_slots_prepared, slot_bytes(end - m_slots_prepared), MADV_POPULATE_WRITE);
    }
    m_slots_prepared = std::max(end, needed);
}

std::uint64_t NodeRegistry::hash(const BuilderNode& node) noexcept {
    std::uint64_t h = kFnvOffset;
    const auto mix = [&h](std::uint64_t w) { h = (h ^ w) * kFnvPrime; };
    mix(node.is_final ? 1 : 0);
    mix(node.final_output);
    for (const FstTransition& t : node.transitions) {
        mix(t.input);
        mix(t.output);
        mix(t.target);
    }
    return h;
}

void NodeRegistry::clear() noexcept {
    m_slots_used = 0;
    if (++m_generation != 0) return;
    // After 2^32 - 1 builds the stamps would come round again: start over from unmade buckets.
    for (BucketLink& link : m_links) link.generation = 0;
    m_generation = 1;
}

std::size_t NodeRegistry::retained_bytes() const noexcept {
    std::size_t bytes = m_links.capacity() * sizeof(BucketLink) + m_slots_prepared * sizeof(Slot) +
                        m_spills.capacity() * sizeof(std::vector<FstTransition>);
    for (const std::vector<FstTransition>& spill : m_spills) bytes += spill.capacity() * sizeof(FstTransition);
    return bytes;
}

NodeRegistry::Slot* NodeRegistry::bucket_slots(std::size_t bucket) {
    BucketLink& link = m_links[bucket];
    if (link.generation != m_generation) {
        link.generation = m_generation;
        link.first = static_cast<std::uint32_t>(m_slots_used);
        m_slots_used += m_per_bucket;
        if (m_slots_used > m_slots_prepared) prepare_slots(m_slots_used);
        for (std::size_t i = link.first; i < m_slots_used; ++i) m_slots[i].address = kNoAddress;
    }
    return m_slots + link.first;
}

bool NodeRegistry::holds(const Slot& slot, std::uint64_t h, const BuilderNode& node) const noexcept {
    if (slot.hash != h || slot.address == kNoAddress) return false;
    if (slot.is_final != node.is_final || slot.final_output != node.final_output ||
        slot.transition_count != node.transitions.size()) {
        return false;
    }
    if (slot.transition_count == 1) return slot.only == node.transitions[0];
    if (slot.transition_count == 0) return true;
    const std::vector<FstTransition>& spilled = m_spills[slot.spill_plus_one - 1];
    return std::equal(node.transitions.begin(), node.transitions.end(), spilled.begin());
}

void NodeRegistry::fill(Slot& slot, std::uint64_t h, const BuilderNode& node) {
    slot.hash = h;
    slot.address = kNoAddress;
    slot.final_output = node.final_output;
    slot.transition_count = static_cast<std::uint32_t>(node.transitions.size());
    slot.is_final = node.is_final;
    if (node.transitions.size() == 1) {
        slot.only = node.transitions[0];
        return;
    }
    if (node.transitions.empty()) return;
    if (slot.spill_plus_one == 0) {
        m_spills.emplace_back();
        slot.spill_plus_one = static_cast<std::uint32_t>(m_spills.size());
    }
    m_spills[slot.spill_plus_one - 1].assign(node.transitions.begin(), node.transitions.end());
}

NodeRegistry::Entry NodeRegistry::entry(const BuilderNode& node) {
    if (m_buckets == 0) return Nothing{};
    const std::uint64_t h = hash(node);
    // A division by a constant is a multiply; by a run-time count it is the slowest step of a lookup.
    const std::size_t bucket_index = m_buckets == kRegistryBuckets ? h % kRegistryBuckets : h % m_buckets;
    Slot* const bucket = bucket_slots(bucket_index);
    const auto first = static_cast<std::size_t>(bucket - m_slots);
    for (std::size_t i = 0; i < m_per_bucket; ++i) {
        if (holds(bucket[i], h, node)) {
            const NodeAddress address = bucket[i].address;
            std::rotate(bucket, bucket + i, bucket + i + 1);
            return Found{address};
        }
    }
    Slot* const victim = bucket + m_per_bucket - 1;
    fill(*victim, h, node);
    std::rotate(bucket, victim, victim + 1);
    return Reserved{first};
}

// ---- pool ----

namespace {

// One for the indexing thread and one for a merge building at the same time.
constexpr std::size_t kMaxIdleRegistries = 2;
// A registry that kept more than this after its build is freed rather than kept (a commit's dictionary of a few
// thousand terms stays well below it; a segment's of 100,000 terms is several times above).
constexpr std::size_t kMaxIdleRegistryBytes = 512 * 1024;

struct Idle {
    std::mutex mutex;
    std::vector<std::unique_ptr<NodeRegistry>> registries;
};

Idle& idle() {
    // Never destroyed: builders may give registries back while static objects are being torn down.
    static Idle* const instance = new Idle();
    return *instance;
}

}  // namespace

void RegistryPool::GiveBack::operator()(NodeRegistry* registry) const noexcept {
    std::unique_ptr<NodeRegistry> owned(registry);
    if (owned->retained_bytes() > kMaxIdleRegistryBytes) return;
    Idle& pool = idle();
    std::lock_guard lock(pool.mutex);
    if (pool.registries.size() < kMaxIdleRegistries) pool.registries.push_back(std::move(owned));
}

RegistryPool::Handle RegistryPool::take() {
    {
        Idle& pool = idle();
        std::lock_guard lock(pool.mutex);
        if (!pool.registries.empty()) {
            std::unique_ptr<NodeRegistry> r = std::move(pool.registries.back());
            pool.registries.pop_back();
            r->clear();
            return Handle(r.release());
        }
    }
    return Handle(new NodeRegistry(kRegistryBuckets, kRegistrySlotsPerBucket));
}

std::size_t RegistryPool::idle_count() {
    Idle& pool = idle();
    std::lock_guard lock(pool.mutex);
    return pool.registries.size();
}

}  // namespace fendra::fst
