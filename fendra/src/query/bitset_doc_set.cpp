#include "fendra/src/query/bitset_doc_set.hpp"

#include <bit>
#include <string>

namespace fendra {

BitSetDocSet BitSetDocSet::from_bitset(BitSet bits) {
    BitSetDocSet set(std::move(bits));
    if (set.m_bits.max_value() > 0 && set.m_bits.num_words() > 0) set.m_word_bits = set.m_bits.word(0);
    set.advance();
    return set;
}

DocId BitSetDocSet::advance() {
    if (m_word_bits == 0) {
        const auto next = m_bits.first_non_empty_word(m_word_index + 1);
        if (!next) return m_doc = kTerminated;
        m_word_index = *next;
        m_word_bits = m_bits.word(*next);
    }
    const auto b = static_cast<std::uint32_t>(std::countr_zero(m_word_bits));
    m_word_bits &= m_word_bits - 1;
    return m_doc = m_word_index * 64 + b;
}

DocId BitSetDocSet::seek(DocId target) {
    if (m_doc >= target) return m_doc;  // kTerminated included: an exhausted set stays so
    if (target >= m_bits.max_value()) return m_doc = kTerminated;
    const std::uint32_t word = target / 64;
    if (word > m_word_index) {
        m_word_index = word;
        // Bits below the target's own are dropped; what is left of the word is searched by advance.
        m_word_bits = m_bits.word(word) & (~std::uint64_t{0} << (target % 64));
        return advance();
    }
    while (m_doc < target) advance();
    return m_doc;
}

FendraResult<void> insert_postings_docs(BlockSegmentPostings& postings, BitSet& docs) {
    for (; !postings.docs().empty(); postings.advance()) {
        for (const DocId d : postings.docs()) {
            if (d >= docs.max_value())
                return std::unexpected(FendraError::data_corruption(
                    "postings name document " + std::to_string(d) + " of a segment of " +
                    std::to_string(docs.max_value()) + " documents"));
            docs.insert(d);
        }
    }
    // A damaged block ended the list early: the set would lack the documents after it.
    if (const auto& damage = postings.damage())
        return std::unexpected(FendraError::data_corruption("postings: " + damage->describe()));
    return {};
}

}  // namespace fendra
