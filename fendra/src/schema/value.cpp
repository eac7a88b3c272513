/*
 * Keeps an object's entries in one vector sorted by key, so that insert and get can both use
 * binary search, and defines equality and first-match lookup for values and documents.
 */
#include "fendra/src/schema/value.hpp"

#include <algorithm>
#include <bit>

namespace fendra {

void ObjectValue::insert(std::string key, OwnedValue value) {
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const Entry& e, const std::string& k) { return e.first < k; });
    if (it != m_entries.end() && it->first == key) {
        it->second = std::move(value);
    } else {
        // Inserting at the lower bound keeps the order; it may move other entries, so pointers
        // from get do not outlive it.
        m_entries.emplace(it, std::move(key), std::move(value));
    }
}

const OwnedValue* ObjectValue::get(std::string_view key) const {
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const Entry& e, std::string_view k) { return e.first < k; });
    return it != m_entries.end() && it->first == key ? &it->second : nullptr;
}

bool operator==(const ObjectValue& a, const ObjectValue& b) {
    // Sorted unique keys make this independent of insertion order.
    return a.m_entries == b.m_entries;
}

bool operator==(const OwnedValue& a, const OwnedValue& b) {
    if (a.value.index() != b.value.index()) return false;
    if (const auto* x = std::get_if<double>(&a.value)) {
        // By bits, 0.0 and -0.0 differ, while a NaN equals itself.
        return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(std::get<double>(b.value));
    }
    return a.value == b.value;
}

const OwnedValue* Document::get_first(Field field) const {
    for (const auto& [f, v] : m_pairs) {
        if (f == field) return &v;
    }
    return nullptr;
}

}  // namespace fendra
