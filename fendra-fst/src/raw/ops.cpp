/*
 * Merges key-ordered streams through a heap holding the current item of each unexhausted stream. A
 * call to next first refills the stream whose key it returned last time, then takes the smallest
 * key and gathers the outputs of all slots with an equal key. The returned spans point into
 * members, which is why that first refill waits for the following call.
 */
#include "fendra-fst/src/raw/ops.hpp"

#include <algorithm>

namespace fendra::fst {

FstUnion::FstUnion(std::vector<std::unique_ptr<KeyOutputStream>> streams) : m_streams(std::move(streams)) {
    m_heap.reserve(m_streams.size());
    for (std::size_t i = 0; i < m_streams.size(); ++i) {
        Slot slot{i, {}, 0};
        slot.key.reserve(64);
        refill(std::move(slot));
    }
}

bool FstUnion::after(const Slot& a, const Slot& b) noexcept {
    // std heap algorithms keep the largest element first; ordering by "after" puts the smallest key there.
    if (std::ranges::lexicographical_compare(b.key, a.key)) return true;
    if (std::ranges::lexicographical_compare(a.key, b.key)) return false;
    return a.output > b.output;
}

void FstUnion::refill(Slot slot) {
    const auto item = m_streams[slot.index]->next();
    // An exhausted stream's slot is dropped here and never returns to the heap.
    if (!item) return;
    slot.key.assign(item->key.begin(), item->key.end());
    slot.output = item->output;
    m_heap.push_back(std::move(slot));
    std::ranges::push_heap(m_heap, after);
}

std::optional<UnionItem> FstUnion::next() {
    if (m_current) {
        // Moving the slot out and back hands its key buffer on for reuse.
        Slot slot = std::move(*m_current);
        m_current.reset();
        refill(std::move(slot));
    }
    if (m_heap.empty()) return std::nullopt;
    std::ranges::pop_heap(m_heap, after);
    m_current = std::move(m_heap.back());
    m_heap.pop_back();
    m_outputs.clear();
    m_outputs.push_back({m_current->index, m_current->output});
    while (!m_heap.empty() && std::ranges::equal(m_heap.front().key, m_current->key)) {
        std::ranges::pop_heap(m_heap, after);
        Slot same = std::move(m_heap.back());
        m_heap.pop_back();
        m_outputs.push_back({same.index, same.output});
        // Refilling at once is possible because the key reported is m_current's own copy; the
        // stream's next key is larger, so it cannot match again in this loop.
        refill(std::move(same));
    }
    return UnionItem{m_current->key, m_outputs};
}

}  // namespace fendra::fst
