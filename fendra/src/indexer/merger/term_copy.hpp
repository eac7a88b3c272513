#pragma once
// Copying a term of one input into a merged segment: most terms of a merge (the rare words of a skewed vocabulary)
// occur in only one of its inputs, and when that input has no deletes and the mapping stacks the inputs, the term
// keeps its documents in their order, each id the same distance higher. Its full blocks of doc ids are deltas from
// the block before and its positions do not depend on doc ids at all, so both go out as the input stored them
// (FieldSerializer::copy_block, copy_tail): only the first value of the term's ids is encoded anew, and the skip
// entries are rebuilt (their last docs are absolute, and each block's best document is chosen by the merged
// segment's field lengths). The merged bytes are those the document-by-document walk writes.
//
// The input's blocks are still decoded, to check them as the walk does and for the skip entries; what is saved is
// decoding and encoding the positions and the per-document work.
#include <cstdint>
#include <span>
#include <string>

#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/postings/block_segment_postings.hpp"
#include "fendra/src/postings/postings_serializer.hpp"
#include "fendra/src/postings/segment_postings.hpp"

namespace fendra::indexer {

// The input side of one term to copy: the input's reader and field, the term's info, and the field's two sections
// (read whole for the merge).
struct TermCopySource {
    const SegmentReader& reader;
    const InvertedIndexReader& index;
    const TermInfo& info;
    std::span<const std::uint8_t> postings_section;
    std::span<const std::uint8_t> positions_section;
};

// A list of fewer than 128 documents: decodes and checks it (into `scratch`), and copies it as one whole term when
// it is sound, its frequencies are stored when `has_freqs` asks for them, and its position stream holds exactly as
// many values as its frequencies add up to: new_term, copy_tail, close_term. Gives false, having written nothing,
// when any of that fails; the caller then walks the term document by document, which reports the damage or writes
// what the walk makes of it. Errors: those of the serializer.
[[nodiscard]] FendraResult<bool> copy_short_term(FieldSerializer& out, std::span<const std::uint8_t> key,
                                                 const TermCopySource& source, IndexRecordOption record_option,
                                                 bool has_freqs, std::uint32_t shift,
                                                 BlockSegmentPostings::ShortList& scratch);

// A list of 128 documents or more, from `cursor` (opened on its first document, not moved): opens the term and
// copies it block by block. The blocks are checked as they are decoded, so damage found part-way is an error
// (DataCorruption naming the segment, as the walk's), as is a position stream whose length is not the sum of the
// frequencies (the walk would have to drop or invent positions). The caller closes the term.
[[nodiscard]] FendraResult<void> copy_long_term(FieldSerializer& out, std::span<const std::uint8_t> key,
                                                const TermCopySource& source, SegmentPostings& cursor,
                                                bool has_freqs, bool with_positions, std::uint32_t shift);

// "300 positions for frequencies adding up to 364": what a merge reports when a term's position stream is not as
// long as its documents' frequencies say, whichever way the term is merged.
[[nodiscard]] std::string position_count_damage(std::uint64_t positions, std::uint64_t freq_sum);

}  // namespace fendra::indexer
