#pragma once
// LruCache: a fixed-capacity map that evicts its least recently used entry when a new key arrives while full.
// Not synchronised: callers that share one guard it with their own lock (the document store holds its lock only
// around `get` and `put`, never while it reads or decompresses).
//
//   LruCache<std::uint64_t, SharedBytes> cache(100);
//   if (const SharedBytes* hit = cache.get(offset)) return *hit;   // marks the entry most recently used
//   cache.put(offset, block);                                       // replaces an equal key, evicts when full
//
// A capacity of 0 keeps nothing: `put` is a no-op and every `get` misses.
#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace fendra {

template <typename K, typename V, typename Hash = std::hash<K>>
class LruCache {
public:
    explicit LruCache(std::size_t capacity) : m_capacity(capacity) { m_index.reserve(capacity); }

    [[nodiscard]] std::size_t capacity() const noexcept { return m_capacity; }
    [[nodiscard]] std::size_t size() const noexcept { return m_order.size(); }

    // The value under `key` (now the most recently used entry), or nullptr. The pointer stays valid until the
    // next `put`.
    [[nodiscard]] const V* get(const K& key) {
        auto it = m_index.find(key);
        if (it == m_index.end()) return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second);
        return &it->second->second;
    }

    [[nodiscard]] bool contains(const K& key) const { return m_index.contains(key); }

    void put(K key, V value) {
        if (m_capacity == 0) return;
        if (auto it = m_index.find(key); it != m_index.end()) {
            it->second->second = std::move(value);
            m_order.splice(m_order.begin(), m_order, it->second);
            return;
        }
        if (m_order.size() == m_capacity) {
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
        m_order.emplace_front(key, std::move(value));
        m_index.emplace(std::move(key), m_order.begin());
    }

private:
    using Entry = std::pair<K, V>;
    std::size_t m_capacity;
    std::list<Entry> m_order;  // most recently used first
    std::unordered_map<K, typename std::list<Entry>::iterator, Hash> m_index;
};

}  // namespace fendra
