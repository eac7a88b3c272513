#pragma once
// MergeDocIdMapping: where each document of a merged segment comes from. `new_to_old` holds one address per new doc
// id (the input's ordinal and its old doc id); within one input the old ids appear in increasing order, whatever
// the kind, which lets the stored documents be read with one forward walk per input.
//
//   Stacked       inputs one after another, every document kept (no input has deletes)
//   StackedAlive  inputs one after another, alive documents only
//   Shuffled      documents interleaved by the sort field's value (an index sorted by a field)
#include <cstdint>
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

struct MergeDocIdMapping {
    MappedVector<DocAddress> new_to_old;  // 8 bytes a document: megabytes in a large merge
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
