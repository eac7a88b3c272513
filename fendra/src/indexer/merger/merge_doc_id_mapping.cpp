/*
 * Decides the order in which a merge writes the documents of its inputs, and records for each new
 * id the input and old id it came from. The choice falls to stacking when there is no sort field
 * or the inputs' value ranges already follow one another, and to a heap-driven merge by value
 * otherwise. Stacking whole inputs stores just their starting ids, from which addresses are
 * computed; the other cases fill a table by appending in new id order. An input's ordinal is its
 * index in `readers`, and the accessors and alive sets must keep that same order.
 */
#include "fendra/src/indexer/merger/merge_doc_id_mapping.hpp"

#include <utility>

#include "fendra-common/src/try.hpp"

namespace fendra::indexer {

namespace {

std::vector<std::optional<AliveBitSet>> alive_sets_of(std::span<const std::shared_ptr<SegmentReader>> readers) {
    std::vector<std::optional<AliveBitSet>> sets;
    sets.reserve(readers.size());
    for (const auto& reader : readers) sets.push_back(reader->alive_bitset());
    return sets;
}

std::size_t total_alive(std::span<const std::shared_ptr<SegmentReader>> readers) {
    std::size_t total = 0;
    for (const auto& reader : readers) total += reader->num_docs();
    return total;
}

// One input of the k-way merge: a reader's alive ids in increasing order and the position of its head.
struct Input {
    std::uint32_t ordinal;
    std::vector<std::uint32_t> docs;
    std::size_t head = 0;
    // Requires head < docs.size(); the merge drops an input as soon as its last id is taken.
    [[nodiscard]] std::uint32_t doc() const { return docs[head]; }
};

}  // namespace

NewToOldDocs::const_iterator::const_iterator(const NewToOldDocs* docs, std::uint32_t new_doc) noexcept
    : m_docs(docs), m_new_doc(new_doc) {
    // An end iterator has no address to look up, and comparison uses the new id alone. With a
    // table, the address is read on dereference instead.
    if (!docs->m_stacked || new_doc >= docs->size()) return;
    m_address = (*docs)[new_doc];
}

NewToOldDocs NewToOldDocs::stacked(std::span<const std::uint32_t> max_docs) {
    NewToOldDocs docs;
    docs.m_stacked = true;
    docs.m_starts.reserve(max_docs.size() + 1);
    std::uint32_t start = 0;
    for (const std::uint32_t n : max_docs) {
        // Counts {3, 0, 2} give the starts {0, 3, 3, 5}, the 5 being the total added after the
        // loop.
        docs.m_starts.push_back(start);
        start += n;
    }
    docs.m_starts.push_back(start);
    return docs;
}

DocAddress NewToOldDocs::operator[](std::uint32_t new_doc) const noexcept {
    if (!m_stacked) return m_table[new_doc];
    // The last input that starts at or before new_doc (inputs without documents share their start with the next).
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end() - 1, new_doc);
    // With starts {0, 3, 3, 5}, new id 3 finds no greater start once the total is left out, so the
    // ordinal is 3 - 1 = 2 and the old id 3 - 3 = 0.
    const auto ordinal = static_cast<std::uint32_t>(after - m_starts.begin() - 1);
    return {ordinal, new_doc - m_starts[ordinal]};
}

MergeDocIdMapping stacked_mapping(std::span<const std::shared_ptr<SegmentReader>> readers) {
    MergeDocIdMapping mapping;
    bool any_deletes = false;
    std::vector<std::uint32_t> max_docs;
    for (const auto& reader : readers) {
        // A single input with deletes moves the whole mapping to a table, since new ids are then
        // no longer a fixed shift of the old ones.
        if (reader->num_docs() != reader->max_doc()) any_deletes = true;
        max_docs.push_back(reader->max_doc());
    }
    if (any_deletes) {
        mapping.new_to_old.reserve(total_alive(readers));
        for (std::uint32_t ordinal = 0; ordinal < readers.size(); ++ordinal) {
            readers[ordinal]->for_each_alive([&](std::uint32_t doc) { mapping.new_to_old.push_back({ordinal, doc}); });
        }
    } else {
        mapping.new_to_old = NewToOldDocs::stacked(max_docs);
    }
    mapping.kind = any_deletes ? MappingKind::StackedAlive : MappingKind::Stacked;
    mapping.alive_sets = alive_sets_of(readers);
    return mapping;
}

bool sort_ranges_in_order(std::span<const SortAccessor> accessors, Order order) {
    for (std::size_t i = 0; i + 1 < accessors.size(); ++i) {
        const SortAccessor& a = accessors[i];
        const SortAccessor& b = accessors[i + 1];
        // Touching ranges count as in order: ascending, [1, 5] then [5, 9] passes.
        const bool in_order = order == Order::Asc ? a.max_key() <= b.min_key() : a.min_key() >= b.max_key();
        if (!in_order) return false;
    }
    return true;
}

MergeDocIdMapping shuffled_mapping(std::span<const std::shared_ptr<SegmentReader>> readers,
                                   std::span<const SortAccessor> accessors, Order order) {
    std::vector<Input> heap;
    heap.reserve(readers.size());
    for (std::uint32_t ordinal = 0; ordinal < readers.size(); ++ordinal) {
        std::vector<std::uint32_t> docs = readers[ordinal]->doc_ids_alive();
        // An input without alive documents has no head to compare. Skipping it shifts heap
        // positions, so each entry carries its own ordinal.
        if (!docs.empty()) heap.push_back({ordinal, std::move(docs)});
    }
    const auto less = [&](const Input& a, const Input& b) {
        const std::uint64_t va = accessors[a.ordinal].get(a.doc());
        const std::uint64_t vb = accessors[b.ordinal].get(b.doc());
        return order == Order::Asc ? va < vb : va > vb;
    };
    // A binary min-heap on `less`, spelled out so the order of equal values is the same on every platform.
    const auto sift_down = [&](std::size_t p) {
        const std::size_t len = heap.size();
        std::size_t child = 2 * p + 1;
        while (child + 1 < len) {
            // On a tie the left child is taken, and a parent equal to its child stays put.
            if (less(heap[child + 1], heap[child])) ++child;
            if (!less(heap[child], heap[p])) return;
            std::swap(heap[p], heap[child]);
            p = child;
            child = 2 * p + 1;
        }
        // The loop needs two children; this handles a last parent with only a left one.
        if (child + 1 == len && less(heap[child], heap[p])) std::swap(heap[p], heap[child]);
    };
    // Leaves are heaps already, so building starts at the last parent: with 5 inputs, p takes 1,
    // then 0.
    for (std::size_t p = heap.size() / 2; p-- > 0;) sift_down(p);

    MergeDocIdMapping mapping;
    mapping.kind = MappingKind::Shuffled;
    mapping.new_to_old.reserve(total_alive(readers));
    // Ascending, inputs with values {1, 4} and {2, 3} yield the addresses (0,0), (1,0), (1,1),
    // (0,1).
    while (!heap.empty()) {
        Input& root = heap.front();
        mapping.new_to_old.push_back({root.ordinal, root.doc()});
        if (++root.head == root.docs.size()) {
            // The guard avoids moving the sole remaining input onto itself.
            if (heap.size() > 1) heap.front() = std::move(heap.back());
            heap.pop_back();
        }
        // The root now shows a later document or another input, so it must sink to its place
        // before the next take.
        if (!heap.empty()) sift_down(0);
    }
    mapping.alive_sets = alive_sets_of(readers);
    return mapping;
}

FendraResult<MergeDocIdMapping> compute_merge_doc_id_mapping(std::span<const std::shared_ptr<SegmentReader>> readers,
                                                             const std::optional<IndexSortByField>& sort_by_field) {
    if (!sort_by_field) return stacked_mapping(readers);
    std::vector<SortAccessor> accessors;
    accessors.reserve(readers.size());
    for (const auto& reader : readers) accessors.push_back(TRY(SortAccessor::open(*reader, sort_by_field->field)));
    if (sort_ranges_in_order(accessors, sort_by_field->order)) return stacked_mapping(readers);
    return shuffled_mapping(readers, accessors, sort_by_field->order);
}

}  // namespace fendra::indexer
