#pragma once
// Open-addressing hash map from byte keys to fixed-size values, whose entries live in a MemoryArena.
//
// Table: a power-of-two number of 8-byte slots { key_value_addr: Addr (0xFFFFFFFF = empty), hash: u32 (0 when empty) }.
// In memory a slot keeps the address's bitwise complement, so an empty slot is all zero bits: a large table is
// taken straight from the kernel as untouched zero pages (a segment writer makes one of 4 MiB for every segment,
// however few terms it gets), and a bitmap of the 64-slot runs that ever held an entry lets a walk over the
// table skip the runs that never did.
// Entry, written once in the arena at key_value_addr and never moved:
//   key_len  u16 little-endian
//   key      key_len bytes (keys longer than 65,535 bytes are cut to their first 65,535 bytes: the cut key is what
//            is hashed, compared and stored, so two keys equal up to the cut are the same key)
//   value    sizeof(V) bytes, the raw bytes of a trivially copyable record (no alignment), read and written in place
//
// Probing is linear from one past the hash. The table is resized (doubled, at least 8 slots) before any
// mutate_or_create that finds it half full or more, so an empty slot always ends a probe; a resize reuses the
// stored hashes and never reads a key or moves an entry.
//
// The bare SharedArenaHashMap keeps its entries in an arena the caller passes to every operation (several maps may
// share one); ArenaHashMap owns its arena.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendra-stacker/src/memory_arena.hpp"
#include "fendra-stacker/src/murmurhash2.hpp"
#include "fendra-stacker/src/short_bytes.hpp"

namespace fendra::stacker {

constexpr std::size_t kMaxKeyLen = 65535;
constexpr std::size_t kKeyLenBytes = 2;

struct HashSlot {
    // ~key_value_addr: 0 for an empty slot.
    std::uint32_t stored_addr = 0;
    std::uint32_t hash = 0;
    HashSlot() = default;
    HashSlot(Addr key_value_addr, std::uint32_t h) noexcept : stored_addr(~key_value_addr), hash(h) {}
    [[nodiscard]] Addr key_value_addr() const noexcept { return ~stored_addr; }
    [[nodiscard]] bool is_empty() const noexcept { return stored_addr == 0; }
};
static_assert(sizeof(HashSlot) == 8);

// A zero-filled array of slots plus the bitmap of the 64-slot runs written so far.
class SlotTable {
public:
    SlotTable() = default;
    explicit SlotTable(std::size_t len);
    SlotTable(SlotTable&& other) noexcept { swap(other); }
    SlotTable& operator=(SlotTable&& other) noexcept {
        SlotTable gone(std::move(other));
        swap(gone);
        return *this;
    }
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;
    ~SlotTable();

    [[nodiscard]] std::size_t size() const noexcept { return m_len; }
    // Zeroes the 64-slot runs written so far and forgets them: the table is as new, at the cost of the runs used
    // rather than of the whole table (whose pages a new table would have the kernel zero again).
    void clear_used() noexcept;
    [[nodiscard]] const HashSlot& operator[](std::size_t i) const noexcept { return m_slots[i]; }
    void set(std::size_t i, HashSlot slot) noexcept {
        m_slots[i] = slot;
        m_runs[i >> 12] |= std::uint64_t{1} << ((i >> 6) & 63);
    }
    // Every occupied slot in table order.
    template <typename F>
    void for_each_occupied(F&& f) const {
        for (std::size_t word = 0; word < m_runs.size(); ++word) {
            for (std::uint64_t bits = m_runs[word]; bits != 0; bits &= bits - 1) {
                const std::size_t first = (word << 12) | (static_cast<std::size_t>(std::countr_zero(bits)) << 6);
                const std::size_t last = std::min(first + 64, m_len);
                for (std::size_t i = first; i < last; ++i)
                    if (!m_slots[i].is_empty()) f(m_slots[i]);
            }
        }
    }

private:
    void swap(SlotTable& other) noexcept {
        std::swap(m_slots, other.m_slots);
        std::swap(m_len, other.m_len);
        std::swap(m_mapped, other.m_mapped);
        std::swap(m_runs, other.m_runs);
    }

    HashSlot* m_slots = nullptr;
    std::size_t m_len = 0;
    bool m_mapped = false;
    std::vector<std::uint64_t> m_runs;
};

class SharedArenaHashMap {
public:
    // 4 empty slots.
    SharedArenaHashMap();
    // A map over `table`, which must be empty (new, or given back by take_table).
    explicit SharedArenaHashMap(SlotTable table) noexcept;
    // The largest power of two not above n slots (n = 1000 gives 512); n = 0 ends the process.
    [[nodiscard]] static SharedArenaHashMap with_capacity(std::size_t n);

    // The map's only write: `update` receives the current value (std::optional<V>, empty for a new key) and returns
    // the value to store. Returns the address of the stored value in `arena`.
    template <typename V, typename F>
    Addr mutate_or_create(MemoryArena& arena, std::span<const std::uint8_t> key, F&& update) {
        key = cut_key(key);
        return mutate_or_create_hashed<V>(arena, key, murmurhash2(key), std::forward<F>(update));
    }
    // The same with the key's hash_key already computed (key no longer than kMaxKeyLen).
    template <typename V, typename F>
    Addr mutate_or_create_hashed(MemoryArena& arena, std::span<const std::uint8_t> key, std::uint32_t hash,
                                 F&& update) {
        bool created = false;
        const Addr value_addr =
            find_or_create_hashed<V>(arena, key, hash, [&] { return update(std::optional<V>{}); }, created);
        if (!created) arena.write<V>(value_addr, update(std::optional<V>{arena.read<V>(value_addr)}));
        return value_addr;
    }
    // The address of key's value (hash as hash_key gives it, key no longer than kMaxKeyLen). A new key gets the
    // value make() returns and `created` is set; an existing key's value is left as it is, for the caller to read
    // and change in place (a caller that changes a few fields of a larger record this way writes only those).
    template <typename V, typename Make>
    Addr find_or_create_hashed(MemoryArena& arena, std::span<const std::uint8_t> key, std::uint32_t hash,
                               Make&& make, bool& created) {
        static_assert(std::is_trivially_copyable_v<V>);
        if (m_len * 2 >= m_table.size()) resize();
        std::size_t bucket = hash;
        for (;;) {
            bucket = (bucket + 1) & m_mask;
            const HashSlot& slot = m_table[bucket];
            if (slot.is_empty()) {
                const V value = make();
                const Addr entry = arena.allocate_space(kKeyLenBytes + key.size() + sizeof(V));
                std::uint8_t* p = arena.data(entry);
                const auto len = static_cast<std::uint16_t>(key.size());
                p[0] = static_cast<std::uint8_t>(len);
                p[1] = static_cast<std::uint8_t>(len >> 8);
                copy_short(p + kKeyLenBytes, key.data(), key.size());
                std::memcpy(p + kKeyLenBytes + key.size(), &value, sizeof(V));
                m_table.set(bucket, HashSlot(entry, hash));
                ++m_len;
                created = true;
                return entry + static_cast<Addr>(kKeyLenBytes + key.size());
            }
            if (slot.hash == hash && key_matches(arena, slot.key_value_addr(), key)) {
                created = false;
                return slot.key_value_addr() + static_cast<Addr>(kKeyLenBytes + key.size());
            }
        }
    }

    [[nodiscard]] static std::uint32_t hash_key(std::span<const std::uint8_t> key) noexcept {
        return murmurhash2(cut_key(key));
    }

    // Hints for a caller that knows its next keys ahead: each only asks the processor to fetch memory a coming
    // mutate_or_create_hashed will read, and changes nothing. The slot a key's probe starts at:
    void prefetch_slot(std::uint32_t hash) const noexcept { __builtin_prefetch(&m_table[(hash + 1) & m_mask]); }
    // Once that slot is cached, the entry it points to:
    void prefetch_entry(const MemoryArena& arena, std::uint32_t hash) const noexcept {
        const HashSlot& slot = m_table[(hash + 1) & m_mask];
        if (!slot.is_empty()) __builtin_prefetch(arena.data(slot.key_value_addr()));
    }
    // Once that entry is cached, the value's bytes if the first slot holds a key of this hash and length (a
    // 32-bit hash match: almost always the key itself, which only a full look-up would prove), else null.
    [[nodiscard]] const std::uint8_t* probable_value(const MemoryArena& arena, std::uint32_t hash,
                                                     std::size_t key_len) const noexcept {
        const HashSlot& slot = m_table[(hash + 1) & m_mask];
        if (slot.is_empty() || slot.hash != hash) return nullptr;
        const std::uint8_t* p = arena.data(slot.key_value_addr());
        const std::size_t len = static_cast<std::size_t>(p[0]) | (static_cast<std::size_t>(p[1]) << 8);
        return len == key_len ? p + kKeyLenBytes + len : nullptr;
    }

    // The value of `key`, or none. Never resizes.
    template <typename V>
    [[nodiscard]] std::optional<V> get(const MemoryArena& arena, std::span<const std::uint8_t> key) const {
        const std::optional<Addr> addr = value_addr(arena, key);
        if (!addr) return std::nullopt;
        return arena.read<V>(*addr);
    }
    // The address of `key`'s value, or none.
    [[nodiscard]] std::optional<Addr> value_addr(const MemoryArena& arena, std::span<const std::uint8_t> key) const;

    // Every occupied slot in table order: f(key bytes, value address). The entries lie in the arena in the order
    // they were made, not in table order, so each is asked from memory a few slots before f gets it.
    template <typename F>
    void for_each(const MemoryArena& arena, F&& f) const {
        constexpr std::size_t kAhead = 8;
        Addr ahead[kAhead];
        std::size_t seen = 0;
        auto visit = [&](Addr entry) {
            const std::uint8_t* p = arena.data(entry);
            const std::size_t len = static_cast<std::size_t>(p[0]) | (static_cast<std::size_t>(p[1]) << 8);
            f(std::span<const std::uint8_t>(p + kKeyLenBytes, len), static_cast<Addr>(entry + kKeyLenBytes + len));
        };
        m_table.for_each_occupied([&](const HashSlot& slot) {
            const Addr entry = slot.key_value_addr();
            __builtin_prefetch(arena.data(entry));
            if (seen >= kAhead) visit(ahead[seen % kAhead]);
            ahead[seen % kAhead] = entry;
            ++seen;
        });
        for (std::size_t i = seen > kAhead ? seen - kAhead : 0; i < seen; ++i) visit(ahead[i % kAhead]);
    }
    // The same pairs, collected.
    [[nodiscard]] std::vector<std::pair<std::span<const std::uint8_t>, Addr>> iter(const MemoryArena& arena) const;

    [[nodiscard]] std::size_t len() const noexcept { return m_len; }
    [[nodiscard]] bool is_empty() const noexcept { return m_len == 0; }
    [[nodiscard]] std::size_t capacity() const noexcept { return m_table.size(); }
    // Table slots × 8 bytes (the entries are counted with their arena).
    [[nodiscard]] std::size_t mem_usage() const noexcept { return m_table.size() * sizeof(HashSlot); }
    // The table, cleared, for another map to start from; this map is left empty with 4 slots.
    [[nodiscard]] SlotTable take_table();

private:
    explicit SharedArenaHashMap(std::size_t table_len);

    [[nodiscard]] static std::span<const std::uint8_t> cut_key(std::span<const std::uint8_t> key) noexcept {
        return key.size() > kMaxKeyLen ? key.first(kMaxKeyLen) : key;
    }
    [[nodiscard]] static bool key_matches(const MemoryArena& arena, Addr entry,
                                          std::span<const std::uint8_t> key) noexcept {
        const std::uint8_t* p = arena.data(entry);
        const std::size_t len = static_cast<std::size_t>(p[0]) | (static_cast<std::size_t>(p[1]) << 8);
        return len == key.size() && equal_short(p + kKeyLenBytes, key.data(), len);
    }
    void resize();

    SlotTable m_table;
    std::size_t m_mask;
    std::size_t m_len = 0;
};

// A SharedArenaHashMap with its own arena for its entries: every map of the indexing path.
class ArenaHashMap {
public:
    ArenaHashMap() = default;
    [[nodiscard]] static ArenaHashMap with_capacity(std::size_t n) {
        return ArenaHashMap(SharedArenaHashMap::with_capacity(n));
    }
    // Over an empty table (see SharedArenaHashMap::take_table).
    [[nodiscard]] static ArenaHashMap with_table(SlotTable table) {
        return ArenaHashMap(SharedArenaHashMap(std::move(table)));
    }

    template <typename V, typename F>
    Addr mutate_or_create(std::span<const std::uint8_t> key, F&& update) {
        return m_map.mutate_or_create<V>(m_arena, key, std::forward<F>(update));
    }
    template <typename V, typename F>
    Addr mutate_or_create_hashed(std::span<const std::uint8_t> key, std::uint32_t hash, F&& update) {
        return m_map.mutate_or_create_hashed<V>(m_arena, key, hash, std::forward<F>(update));
    }
    template <typename V, typename Make>
    Addr find_or_create_hashed(std::span<const std::uint8_t> key, std::uint32_t hash, Make&& make, bool& created) {
        return m_map.find_or_create_hashed<V>(m_arena, key, hash, std::forward<Make>(make), created);
    }
    void prefetch_slot(std::uint32_t hash) const noexcept { m_map.prefetch_slot(hash); }
    void prefetch_entry(std::uint32_t hash) const noexcept { m_map.prefetch_entry(m_arena, hash); }
    [[nodiscard]] const std::uint8_t* probable_value(std::uint32_t hash, std::size_t key_len) const noexcept {
        return m_map.probable_value(m_arena, hash, key_len);
    }
    template <typename V>
    [[nodiscard]] std::optional<V> get(std::span<const std::uint8_t> key) const {
        return m_map.get<V>(m_arena, key);
    }
    [[nodiscard]] std::optional<Addr> value_addr(std::span<const std::uint8_t> key) const {
        return m_map.value_addr(m_arena, key);
    }
    template <typename F>
    void for_each(F&& f) const {
        m_map.for_each(m_arena, std::forward<F>(f));
    }
    [[nodiscard]] std::vector<std::pair<std::span<const std::uint8_t>, Addr>> iter() const {
        return m_map.iter(m_arena);
    }
    // Values are read and written through the arena at the addresses iter() gives.
    template <typename V>
    [[nodiscard]] V read(Addr value_addr) const noexcept {
        return m_arena.read<V>(value_addr);
    }
    [[nodiscard]] const MemoryArena& arena() const noexcept { return m_arena; }
    [[nodiscard]] MemoryArena& arena() noexcept { return m_arena; }

    [[nodiscard]] std::size_t len() const noexcept { return m_map.len(); }
    [[nodiscard]] bool is_empty() const noexcept { return m_map.is_empty(); }
    [[nodiscard]] std::size_t capacity() const noexcept { return m_map.capacity(); }
    [[nodiscard]] std::size_t mem_usage() const noexcept { return m_map.mem_usage() + m_arena.mem_usage(); }
    // The map's table, cleared; the map keeps its arena and is left with 4 empty slots.
    [[nodiscard]] SlotTable take_table() { return m_map.take_table(); }

private:
    explicit ArenaHashMap(SharedArenaHashMap map) : m_map(std::move(map)) {}

    SharedArenaHashMap m_map;
    MemoryArena m_arena;
};

}  // namespace fendra::stacker
