#include "fendra-stacker/src/shared_arena_hashmap.hpp"

#include <algorithm>

#include "fendra-common/src/fatal.hpp"

namespace fendra::stacker {

SharedArenaHashMap::SharedArenaHashMap() : SharedArenaHashMap(4) {}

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
        if (slot.hash == hash && key_matches(arena, slot.key_value_addr, key))
            return slot.key_value_addr + static_cast<Addr>(kKeyLenBytes + key.size());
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
    std::vector<HashSlot> table(new_len);
    const std::size_t mask = new_len - 1;
    for (const HashSlot& slot : m_table) {
        if (slot.is_empty()) continue;
        std::size_t bucket = slot.hash;
        do {
            bucket = (bucket + 1) & mask;
        } while (!table[bucket].is_empty());
        table[bucket] = slot;
    }
    m_table = std::move(table);
    m_mask = mask;
}

}  // namespace fendra::stacker
