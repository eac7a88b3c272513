#pragma once
// The inverted index of one indexed field of a merged segment: the terms of every input in byte order (each once,
// terms left without an alive document dropped), each term's documents renumbered through the merge's mapping with
// deleted ones skipped, frequencies and positions carried over, and the field's total token count.
//
// With a trivial mapping documents stream from the old postings to the serializer in new-id order, with no buffer;
// a shuffled mapping buffers one term's documents and sorts them by new id.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"
#include "fendra/src/indexer/merger/merge_doc_id_mapping.hpp"
#include "fendra/src/postings/postings_serializer.hpp"
#include "fendra/src/schema/schema.hpp"

namespace fendra::indexer {

// Terms whose positions take at least this many bytes in the inputs are walked twice, first for the widths of their
// position blocks, so that the blocks are written as they come instead of held until the term ends (with a trivial
// mapping; a shuffled one holds the term's documents anyway). The other terms are walked once.
inline constexpr std::uint64_t kStreamPositionsBytes = 1u << 20;

// How a field's terms are merged; the bytes written are the same whatever the options (tests vary them to check
// that).
struct PostingsMergeOptions {
    // The size from which a term's positions are streamed (kStreamPositionsBytes, above).
    std::uint64_t stream_positions_bytes = kStreamPositionsBytes;
    // Whether a term of one input without deletes, in a stacked merge, is copied as that input stored it
    // (term_copy.hpp) instead of walked document by document.
    bool copy_terms = true;
};

// Writes the field through `serializer`; the number of terms copied whole from one input. `fieldnorms` are the
// merged segment's norms of the field, when it keeps them. Errors: the inputs' read errors (a damaged term stream as an I/O error),
// those of the scratch files that hold each input's term list (term_list.hpp), DataCorruption "Term freqs are
// inconsistent across segments" when one term has frequencies in one input and none in another, DataCorruption
// for postings that name a document the input does not have or positions that do not match a frequency.
[[nodiscard]] FendraResult<std::uint64_t> merge_field_postings(Field field, const FieldType& field_type,
                                                               InvertedIndexSerializer& serializer,
                                                               std::optional<FieldNormReader> fieldnorms,
                                                               std::span<const std::shared_ptr<SegmentReader>> readers,
                                                               const MergeDocIdMapping& mapping,
                                                               const PostingsMergeOptions& options = {});

// The field's token count in the merged segment: exact when no input has deletes; with deletes recomputed from the
// alive documents' norms, or, without norms, the input's count scaled by its alive ratio.
[[nodiscard]] FendraResult<std::uint64_t> estimate_total_num_tokens(
    Field field, std::span<const std::shared_ptr<SegmentReader>> readers,
    std::span<const std::shared_ptr<const InvertedIndexReader>> inverted);

// stored × alive ÷ max_doc in double precision, truncated (0 for max_doc 0).
[[nodiscard]] std::uint64_t scale_token_count(std::uint64_t stored, std::uint32_t alive, std::uint32_t max_doc);

}  // namespace fendra::indexer
