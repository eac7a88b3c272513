/*
 * Merges sorted term streams through a heap of the streams waiting on their current term. The
 * streams standing on the last returned term are kept in m_current, outside the heap, so advancing
 * them cannot break its order. At construction every present stream is put there, so the first
 * call moves each to its first term.
 */
#include "fendra-columnar/src/columnar/merge/term_merger.hpp"

#include <algorithm>

namespace fendra::columnar {

ColumnTermMerger::ColumnTermMerger(std::vector<std::optional<TermStream>> streams) : m_streams(std::move(streams)) {
    for (std::size_t s = 0; s < m_streams.size(); ++s)
        if (m_streams[s]) m_current.push_back(s);
}

// The source ordinal breaks ties, so equal terms leave the heap by increasing source and
// m_matching needs no sort.
bool ColumnTermMerger::before(std::size_t a, std::size_t b) const {
    const auto ka = m_streams[a]->key(), kb = m_streams[b]->key();
    if (std::ranges::lexicographical_compare(ka, kb)) return true;
    if (std::ranges::lexicographical_compare(kb, ka)) return false;
    return a < b;
}

bool ColumnTermMerger::advance() {
    // std heap functions keep the largest on top: invert the order.
    const auto heap_less = [this](std::size_t a, std::size_t b) { return before(b, a); };
    for (const std::size_t s : m_current) {
        TermStream& stream = *m_streams[s];
        if (stream.advance()) {
            m_heap.push_back(s);
            std::push_heap(m_heap.begin(), m_heap.end(), heap_less);
        } else if (stream.error() && !m_error) {
            m_error = stream.error();
        }
    }
    m_current.clear();
    m_matching.clear();
    // A failure ends the merge even if other streams still have terms, and m_error keeps later
    // calls false.
    if (m_error || m_heap.empty()) return false;
    std::pop_heap(m_heap.begin(), m_heap.end(), heap_less);
    m_current.push_back(m_heap.back());
    m_heap.pop_back();
    const auto first = m_streams[m_current.front()]->key();
    while (!m_heap.empty() && std::ranges::equal(m_streams[m_heap.front()]->key(), first)) {
        std::pop_heap(m_heap.begin(), m_heap.end(), heap_less);
        m_current.push_back(m_heap.back());
        m_heap.pop_back();
    }
    for (const std::size_t s : m_current) m_matching.emplace_back(s, m_streams[s]->term_ordinal());
    return true;
}

std::span<const std::uint8_t> ColumnTermMerger::key() const { return m_streams[m_current.front()]->key(); }

}  // namespace fendra::columnar
