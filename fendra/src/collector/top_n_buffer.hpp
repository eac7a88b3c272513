#pragma once
// TopNBuffer: the best `top_n` of a stream of (key, document) entries, without a heap and without allocating per
// entry. Entries are appended into a vector sized once at 2 × max(1, top_n); when it is full a linear-time selection
// keeps the best top_n and the best of the discarded ones becomes the threshold: from then on an entry whose key
// ranks strictly after the threshold cannot make the top and is dropped at once. So a selection costs O(top_n) and
// runs once every top_n accepted entries, and the threshold only ever improves.
//
// The order is given by KeyOrder's before(a, b) ("key a ranks strictly before key b"), which must be a strict weak
// order, NaN included: std::nth_element and std::sort are undefined on anything else. Entries with equivalent keys
// rank by ascending document, so the result is one total order and does not depend on the arrival order.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

namespace fendra {

// Scores, best first: higher before lower, and every NaN after every number (NaNs tie with each other). Ranking a
// NaN anywhere among numbers would make "cannot be compared" an equivalence that is not transitive.
struct ScoreDescending {
    template <typename F>
    [[nodiscard]] constexpr bool before(F a, F b) const noexcept {
        return a > b || (!std::isnan(a) && std::isnan(b));
    }
};

template <typename Key, typename Doc, typename KeyOrder>
class TopNBuffer {
public:
    struct Entry {
        Key key;
        Doc doc;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // a before b: its key ranks first, or the keys tie and its document is smaller.
    [[nodiscard]] bool entry_before(const Entry& a, const Entry& b) const noexcept {
        if (m_order.before(a.key, b.key)) return true;
        if (m_order.before(b.key, a.key)) return false;
        return a.doc < b.doc;
    }

    explicit TopNBuffer(std::size_t top_n, KeyOrder order = {})
        : m_top_n(top_n), m_capacity(2 * std::max<std::size_t>(1, top_n)), m_order(order) {
        m_entries.reserve(m_capacity);
    }

    [[nodiscard]] std::size_t top_n() const noexcept { return m_top_n; }
    [[nodiscard]] std::size_t size() const noexcept { return m_entries.size(); }
    [[nodiscard]] const std::optional<Key>& threshold() const noexcept { return m_threshold; }
    void set_threshold(Key key) noexcept { m_threshold = key; }

    // An entry whose key ties the threshold still goes in: it may win on its document.
    void push(Key key, Doc doc) {
        if (m_threshold && m_order.before(*m_threshold, key)) return;
        if (m_entries.size() == m_capacity) m_threshold = truncate_to_top_n();
        m_entries.push_back(Entry{key, doc});
    }

    // Requires more than top_n entries. Keeps the best top_n and returns the key of the best one dropped.
    Key truncate_to_top_n() {
        const auto nth = m_entries.begin() + static_cast<std::ptrdiff_t>(m_top_n);
        std::nth_element(m_entries.begin(), nth, m_entries.end(), by_rank());
        const Key threshold = nth->key;
        m_entries.erase(nth, m_entries.end());
        return threshold;
    }

    // The best top_n entries, best first.
    [[nodiscard]] std::vector<Entry> into_sorted() && {
        if (m_entries.size() > m_top_n) (void)truncate_to_top_n();
        std::sort(m_entries.begin(), m_entries.end(), by_rank());
        return std::move(m_entries);
    }

private:
    [[nodiscard]] auto by_rank() const noexcept {
        return [this](const Entry& a, const Entry& b) { return entry_before(a, b); };
    }

    std::size_t m_top_n;
    std::size_t m_capacity;
    KeyOrder m_order;
    std::vector<Entry> m_entries;
    std::optional<Key> m_threshold;
};

}  // namespace fendra
