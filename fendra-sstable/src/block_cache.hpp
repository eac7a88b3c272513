#pragma once
// Decoded blocks kept for single lookups. A lookup by key or ordinal used to read, decompress and scan a whole
// block and keep nothing; a warm table now finds the block here, decoded once: its key records (decompressed), its
// values, and a restart point every kRestartInterval keys holding that key whole. A lookup binary-searches the
// restart keys and rebuilds at most kRestartInterval keys from there.
//
// The cache is bounded in bytes (least recently used blocks go first) and shared by the copies of a dictionary;
// a mutex guards it, so any number of threads may look up at once. Decoding checks every record once, so lookups
// on a decoded block read only bytes it holds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/block.hpp"
#include "fendra-sstable/src/block_reader.hpp"
#include "fendra-sstable/src/sstable_index.hpp"
#include "fendra-sstable/src/value.hpp"

namespace fendra::sstable {

constexpr std::size_t kRestartInterval = 16;
// Enough for the decoded blocks of a table of a few million short keys.
constexpr std::size_t kDefaultBlockCacheBytes = 32u << 20;

template <typename ValueReader>
class DecodedBlock {
public:
    // The block's bytes as stored (header, maybe compressed payload). Damage: the reader's errors.
    [[nodiscard]] static IoResult<std::shared_ptr<const DecodedBlock>> decode(SharedBytes stored) {
        auto block = std::make_shared<DecodedBlock>();
        BlockReader reader(std::move(stored));
        // A table of no key has only the end marker where its one block would be: nothing to find there.
        if (!TRY(reader.read_block())) return std::shared_ptr<const DecodedBlock>(std::move(block));
        const std::size_t used = TRY(block->m_values.load(reader.buffer()));
        const auto payload = reader.buffer().subspan(used);
        block->m_records.assign(payload.begin(), payload.end());
        std::vector<std::uint8_t> key;
        std::size_t pos = 0;
        while (pos < block->m_records.size()) {
            const auto record = block->parse(pos);
            if (!record) return std::unexpected(IoError::invalid_data("sstable block: damaged key record"));
            if (record->keep > key.size() || (block->m_num_keys == 0 && record->keep != 0))
                return std::unexpected(IoError::invalid_data("sstable block: key shares more than its previous key"));
            key.resize(record->keep);
            key.insert(key.end(), record->suffix.begin(), record->suffix.end());
            if (block->m_num_keys % kRestartInterval == 0) {
                block->m_restarts.push_back({static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(block->m_restart_keys.size()),
                                             static_cast<std::uint32_t>(key.size())});
                block->m_restart_keys.insert(block->m_restart_keys.end(), key.begin(), key.end());
            }
            ++block->m_num_keys;
        }
        if (block->m_num_keys == 0) return std::unexpected(IoError::invalid_data("sstable block holds no key record"));
        if (block->m_values.len() < block->m_num_keys)
            return std::unexpected(IoError::invalid_data("sstable block has more keys than values"));
        return std::shared_ptr<const DecodedBlock>(std::move(block));
    }

    [[nodiscard]] std::size_t num_keys() const noexcept { return m_num_keys; }
    [[nodiscard]] decltype(auto) value(std::size_t i) const noexcept { return m_values.value(i); }
    [[nodiscard]] std::size_t mem_usage() const noexcept {
        return sizeof(*this) + m_records.capacity() + m_restart_keys.capacity() + m_restarts.capacity() * sizeof(Restart);
    }

    // The position in the block of `key`; none when the block does not hold it.
    [[nodiscard]] std::optional<std::size_t> find(std::span<const std::uint8_t> key) const {
        // The last restart whose key is at most `key`.
        const auto it = std::upper_bound(m_restarts.begin(), m_restarts.end(), key, [&](auto k, const Restart& r) {
            return std::ranges::lexicographical_compare(k, restart_key(r));
        });
        if (it == m_restarts.begin()) return std::nullopt;
        const std::size_t r = static_cast<std::size_t>(it - m_restarts.begin()) - 1;
        std::vector<std::uint8_t> scratch;
        std::optional<std::size_t> found;
        walk(r, scratch, [&](std::size_t index, std::span<const std::uint8_t> k) {
            const auto order = std::lexicographical_compare_three_way(k.begin(), k.end(), key.begin(), key.end());
            if (order == std::strong_ordering::equal) found = index;
            return order == std::strong_ordering::less;  // go on while below
        });
        return found;
    }

    // The key at a position below num_keys() into out.
    void key_at(std::size_t index, std::vector<std::uint8_t>& out) const {
        walk(index / kRestartInterval, out, [&](std::size_t i, std::span<const std::uint8_t>) { return i < index; });
    }

private:
    struct Restart {
        std::uint32_t record_end;  // where the record after the restart key starts
        std::uint32_t key_start;   // in m_restart_keys
        std::uint32_t key_len;
    };
    struct Record {
        std::size_t keep;
        std::span<const std::uint8_t> suffix;
    };

    [[nodiscard]] std::span<const std::uint8_t> restart_key(const Restart& r) const noexcept {
        return {m_restart_keys.data() + r.key_start, r.key_len};
    }

    static std::optional<std::uint64_t> leb128(std::span<const std::uint8_t> bytes, std::size_t& pos) {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64 && pos < bytes.size(); shift += 7) {
            const std::uint8_t b = bytes[pos++];
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return v;
        }
        return std::nullopt;
    }

    [[nodiscard]] std::optional<Record> parse(std::size_t& pos) const {
        const std::span<const std::uint8_t> bytes(m_records);
        if (pos >= bytes.size()) return std::nullopt;
        const std::uint8_t header = bytes[pos++];
        std::uint64_t keep = header % 16, add = header / 16;
        if (header == kVIntMode) {
            const auto k = leb128(bytes, pos);
            const auto a = k ? leb128(bytes, pos) : std::nullopt;
            if (!a) return std::nullopt;
            keep = *k;
            add = *a;
        }
        if (add > bytes.size() - pos) return std::nullopt;
        Record record{static_cast<std::size_t>(keep), bytes.subspan(pos, static_cast<std::size_t>(add))};
        pos += static_cast<std::size_t>(add);
        return record;
    }

    // From restart r on, hands each (index, key) to go_on until it answers false or the block ends. Records were
    // checked by decode.
    template <typename GoOn>
    void walk(std::size_t r, std::vector<std::uint8_t>& key, GoOn&& go_on) const {
        const Restart& restart = m_restarts[r];
        const auto k = restart_key(restart);
        key.assign(k.begin(), k.end());
        std::size_t index = r * kRestartInterval;
        std::size_t pos = restart.record_end;
        if (!go_on(index, std::span<const std::uint8_t>(key))) return;
        while (++index < m_num_keys) {
            const auto record = parse(pos);
            key.resize(record->keep);
            key.insert(key.end(), record->suffix.begin(), record->suffix.end());
            if (!go_on(index, std::span<const std::uint8_t>(key))) return;
        }
    }

    ValueReader m_values;
    std::vector<std::uint8_t> m_records;
    std::vector<std::uint8_t> m_restart_keys;
    std::vector<Restart> m_restarts;
    std::size_t m_num_keys = 0;
};

template <typename ValueReader>
class BlockCache {
public:
    using Block = std::shared_ptr<const DecodedBlock<ValueReader>>;

    explicit BlockCache(std::size_t capacity_bytes = kDefaultBlockCacheBytes) noexcept : m_capacity(capacity_bytes) {}

    // The decoded block at a table offset, decoding (outside the lock) and keeping it on a miss.
    template <typename Read>
    [[nodiscard]] IoResult<Block> get(std::uint64_t offset, Read&& read_stored) {
        {
            std::lock_guard lock(m_mutex);
            if (const auto it = m_map.find(offset); it != m_map.end()) {
                m_lru.splice(m_lru.begin(), m_lru, it->second);
                return it->second->block;
            }
        }
        Block block = TRY(DecodedBlock<ValueReader>::decode(TRY(read_stored())));
        std::lock_guard lock(m_mutex);
        if (m_map.contains(offset)) return block;  // another thread decoded it meanwhile
        const std::size_t size = block->mem_usage();
        if (size > m_capacity) return block;
        m_lru.push_front({offset, block, size});
        m_map.emplace(offset, m_lru.begin());
        m_bytes += size;
        while (m_bytes > m_capacity) {
            m_bytes -= m_lru.back().size;
            m_map.erase(m_lru.back().offset);
            m_lru.pop_back();
        }
        return block;
    }

    [[nodiscard]] std::size_t bytes() const {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

    // The table's block keys, read from its index at the first call and kept (not counted in the bound: one key per
    // block).
    [[nodiscard]] IoResult<const BlockKeyTable*> block_keys(const SSTableIndex& index) {
        std::lock_guard lock(m_mutex);
        if (!m_block_keys) m_block_keys = TRY(index.block_key_table());
        return &*m_block_keys;
    }

private:
    struct Entry {
        std::uint64_t offset;
        Block block;
        std::size_t size;
    };

    mutable std::mutex m_mutex;
    std::optional<BlockKeyTable> m_block_keys;
    std::list<Entry> m_lru;
    std::unordered_map<std::uint64_t, typename std::list<Entry>::iterator> m_map;
    std::size_t m_bytes = 0;
    std::size_t m_capacity;
};

}  // namespace fendra::sstable
