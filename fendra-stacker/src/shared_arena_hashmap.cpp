#include "fendra-stacker/src/shared_arena_hashmap.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fendra-common/src/fatal.hpp"

namespace fendra::stacker {

namespace {
// From this size on a table is mapped from the kernel, whose pages are zero until first written; a smaller one
// comes from the heap and is cleared there.
constexpr std::size_t kMappedTableBytes = 256 * 1024;
}  // namespace

SlotTable::SlotTable(std::size_t len) : m_len(len), m_runs((len + 4095) / 4096, 0) {
    const std::size_t bytes = len * sizeof(HashSlot);
    void* memory = nullptr;
    if (bytes >= kMappedTableBytes) {
        memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) fatal("memory allocation of a hash table failed");
        // Probes land anywhere in the table: with 4 KiB pages nearly each one also misses the address cache.
        // Huge pages are only a hint; without them the table works the same.
        (void)::madvise(memory, bytes, MADV_HUGEPAGE);
        m_mapped = true;
    } else {
        memory = std::calloc(len, sizeof(HashSlot));
        if (memory == nullptr) fatal("memory allocation of a hash table failed");
    }
    m_slots = static_cast<HashSlot*>(memory);
}

SlotTable::~SlotTable() {
    if (m_slots == nullptr) return;
    if (m_mapped) ::munmap(m_slots, m_len * sizeof(HashSlot));
    else std::free(m_slots);
}

void SlotTable::clear_used() noexcept {
    for (std::size_t word = 0; word < m_runs.size(); ++word) {
        for (std::uint64_t bits = m_runs[word]; bits != 0; bits &= bits - 1) {
            const std::size_t first = (word << 12) | (static_cast<std::size_t>(std::countr_zero(bits)) << 6);
            const std::size_t last = std::min(first + 64, m_len);
            std::memset(static_cast<void*>(m_slots + first), 0, (last - first) * sizeof(HashSlot));
        }
        m_runs[word] = 0;
    }
}

SharedArenaHashMap::SharedArenaHashMap() : SharedArenaHashMap(4) {}

SharedArenaHashMap::SharedArenaHashMap(SlotTable table) noexcept : m_table(std::move(table)), m_mask(m_table.size() - 1) {}

SlotTable SharedArenaHashMap::take_table() {
    SlotTable table = std::exchange(m_table, SlotTable(4));
    m_mask = 3;
    m_len = 0;
    table.clear_used();
    return table;
}

SharedArenaHashMap::SharedArenaHashMap(std::size_t table_len) : m_table(table_len), m_mask(table_len - 1) {}

SharedArenaHashMap SharedArenaHashMap::with_capacity(std::size_t n) {
    FENDRA_CHECK(n > 0, "assertion failed: n > 0");
    return SharedArenaHashMap(std::bit_floor(n));
}

std::optional<Addr> SharedArenaHashMap::value_addr(const MemoryArena& arena, std::span<const std::uint8_t> key) const {
    key = cut_key(key);
    const std::uint32_t hash = murmurhash2(key);
    std::size_t bucket = hash;
    // A map made with_capacity(1) is full after its first insertion until the next write resizes it, so the probe
    // is bounded by the table length as well as by the first empty slot.
    for (std::size_t probes = 0; probes < m_table.size(); ++probes) {
        bucket = (bucket + 1) & m_mask;
        const HashSlot& slot = m_table[bucket];
        if (slot.is_empty()) return std::nullopt;
        if (slot.hash == hash && key_matches(arena, slot.key_value_addr(), key))
            return slot.key_value_addr() + static_cast<Addr>(kKeyLenBytes + key.size());
    }
    return std::nullopt;
}

std::vector<std::pair<std::span<const std::uint8_t>, Addr>> SharedArenaHashMap::iter(const MemoryArena& arena) const {
    std::vector<std::pair<std::span<const std::uint8_t>, Addr>> out;
    out.reserve(m_len);
    for_each(arena, [&](std::span<const std::uint8_t> key, Addr addr) { out.emplace_back(key, addr); });
    return out;
}

void SharedArenaHashMap::resize() {
    const std::size_t new_len = std::max<std::size_t>(8, m_table.size() * 2);
    SlotTable table(new_len);
    const std::size_t mask = new_len - 1;
    m_table.for_each_occupied([&](const HashSlot& slot) {
        std::size_t bucket = slot.hash;
        do {
            bucket = (bucket + 1) & mask;
        } while (!table[bucket].is_empty());
        table.set(bucket, slot);
    });
    m_table = std::move(table);
    m_mask = mask;
}

}  // namespace fendra::stacker
