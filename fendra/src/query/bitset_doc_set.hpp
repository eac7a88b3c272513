#pragma once
// BitSetDocSet: the documents of a filled bit set, in ascending order. The range and automaton queries collect the
// postings of many terms into one bit set of the segment's max_doc bits and walk it with this doc set, so a document
// held by several terms comes out once.
#include <cstdint>

#include "fendra-common/src/bitset.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/postings/block_segment_postings.hpp"
#include "fendra/src/query/doc_set.hpp"

namespace fendra {

class BitSetDocSet final : public DocSet {
public:
    // Positioned on the set's first document (kTerminated for an empty set).
    [[nodiscard]] static BitSetDocSet from_bitset(BitSet bits);

    DocId advance() override;
    DocId seek(DocId target) override;
    [[nodiscard]] DocId doc() const override { return m_doc; }
    // Exact: the number of documents in the whole set.
    [[nodiscard]] std::uint32_t size_hint() const override { return static_cast<std::uint32_t>(m_bits.len()); }

private:
    explicit BitSetDocSet(BitSet bits) : m_bits(std::move(bits)) {}

    BitSet m_bits;
    std::uint32_t m_word_index = 0;
    std::uint64_t m_word_bits = 0;  // the bits of the current word not yet given out
    DocId m_doc = 0;
};

// Inserts every document of a term's block postings, block after block until an empty one. A document at or past
// the set's max_value (postings that do not belong to the segment) is DataCorruption, not a write out of bounds.
[[nodiscard]] FendraResult<void> insert_postings_docs(BlockSegmentPostings& postings, BitSet& docs);

}  // namespace fendra
