#pragma once
// MergeDocIdMapping: where each document of a merged segment comes from. `new_to_old` gives one address per new doc
// id (the input's ordinal and its old doc id); within one input the old ids appear in increasing order, whatever
// the kind, which lets the stored documents be read with one forward walk per input.
//
//   Stacked       inputs one after another, every document kept (no input has deletes)
//   StackedAlive  inputs one after another, alive documents only
//   Shuffled      documents interleaved by the sort field's value (an index sorted by a field)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/alive_bitset.hpp"
#include "fendra-common/src/mapped_allocator.hpp"
#include "fendra/src/core/doc_address.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index_meta.hpp"
#include "fendra/src/indexer/merger/sort_accessor.hpp"

namespace fendra::indexer {

enum class MappingKind { Stacked, StackedAlive, Shuffled };

// The address of each new doc id, in order. Inputs stacked whole need no table (the new ids of input k are its old
// ones after the documents of the inputs before it); otherwise a table of 8 bytes a document, which grows with the
// merge.
class NewToOldDocs {
public:
    // Forward iteration in new doc id order.
    class const_iterator {
    public:
        using value_type = DocAddress;
        using difference_type = std::ptrdiff_t;
        using reference = DocAddress;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        [[nodiscard]] DocAddress operator*() const noexcept {
            return m_docs->m_stacked ? m_address : m_docs->m_table[m_new_doc];
        }
        const_iterator& operator++() noexcept {
            ++m_new_doc;
            if (m_docs->m_stacked) {
                ++m_address.doc_id;
                // Past an input's last document: the first of the next input with any.
                while (m_address.segment_ord + 1 < m_docs->m_starts.size() &&
                       m_new_doc >= m_docs->m_starts[m_address.segment_ord + 1]) {
                    ++m_address.segment_ord;
                    m_address.doc_id = 0;
                }
            }
            return *this;
        }
        const_iterator operator++(int) noexcept {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
            return a.m_new_doc == b.m_new_doc;
        }

    private:
        friend class NewToOldDocs;
        const_iterator(const NewToOldDocs* docs, std::uint32_t new_doc) noexcept;

        const NewToOldDocs* m_docs = nullptr;
        std::uint32_t m_new_doc = 0;
        DocAddress m_address;  // stacked only
    };
    using iterator = const_iterator;
    using value_type = DocAddress;

    // A table, filled with push_back.
    NewToOldDocs() = default;
    // Inputs of these document counts, stacked whole.
    [[nodiscard]] static NewToOldDocs stacked(std::span<const std::uint32_t> max_docs);

    void reserve(std::size_t n) { m_table.reserve(n); }
    void push_back(const DocAddress& address) { m_table.push_back(address); }

    [[nodiscard]] std::size_t size() const noexcept { return m_stacked ? m_starts.back() : m_table.size(); }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    // Requires new_doc < size().
    [[nodiscard]] DocAddress operator[](std::uint32_t new_doc) const noexcept;
    [[nodiscard]] const_iterator begin() const noexcept { return {this, 0}; }
    [[nodiscard]] const_iterator end() const noexcept { return {this, static_cast<std::uint32_t>(size())}; }
    // The bytes of the table: none for inputs stacked whole.
    [[nodiscard]] std::size_t table_bytes() const noexcept { return m_table.capacity() * sizeof(DocAddress); }

    friend bool operator==(const NewToOldDocs& docs, const std::vector<DocAddress>& addresses) noexcept {
        return docs.size() == addresses.size() && std::equal(docs.begin(), docs.end(), addresses.begin());
    }

private:
    bool m_stacked = false;
    std::vector<std::uint32_t> m_starts;  // stacked: each input's first new id, then the total
    MappedVector<DocAddress> m_table;
};

struct MergeDocIdMapping {
    NewToOldDocs new_to_old;
    std::vector<std::optional<AliveBitSet>> alive_sets;  // one per input, none for an input without deletes
    MappingKind kind = MappingKind::Stacked;

    // In a trivial mapping every new id of input k lies above those of every input before it.
    [[nodiscard]] bool is_trivial() const noexcept { return kind != MappingKind::Shuffled; }
};

// The inputs one after another, alive documents only.
[[nodiscard]] MergeDocIdMapping stacked_mapping(std::span<const std::shared_ptr<SegmentReader>> readers);

// Whether neighbouring inputs' value ranges already follow the order (then the merge is a concatenation); zero or
// one input counts as in order.
[[nodiscard]] bool sort_ranges_in_order(std::span<const SortAccessor> accessors, Order order);

// The k-way merge of the inputs' alive documents by sort value (each input already sorted). Equal values from
// different inputs are ordered by the heap's shape, not by ordinal.
[[nodiscard]] MergeDocIdMapping shuffled_mapping(std::span<const std::shared_ptr<SegmentReader>> readers,
                                                 std::span<const SortAccessor> accessors, Order order);

// The mapping of a merge: stacked without a sort field or when the inputs' ranges are in order, shuffled otherwise.
// The sort accessors' errors end it.
[[nodiscard]] FendraResult<MergeDocIdMapping> compute_merge_doc_id_mapping(
    std::span<const std::shared_ptr<SegmentReader>> readers, const std::optional<IndexSortByField>& sort_by_field);

}  // namespace fendra::indexer
