/*
 * Turns an automaton into matching documents: the terms it accepts are streamed from the field's
 * dictionary, their postings gathered in one bit set, and the set walked by a constant scorer. The
 * whole set is built before the first document comes out, and each scorer or explain call builds
 * it again.
 */
#include "fendra/src/query/automaton_weight.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra-fst/src/levenshtein.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/bitset_doc_set.hpp"
#include "fendra/src/query/constant_scorer.hpp"
#include "fendra/src/query/prefix_end.hpp"

namespace fendra {

template <fst::Automaton A>
FendraResult<BitSet> AutomatonWeight<A>::collect_docs(const SegmentReader& reader) const {
    BitSet docs = BitSet::with_max_value(reader.max_doc());
    const auto inverted_index = TRY(reader.inverted_index(m_field));
    auto builder = inverted_index->terms().search(m_automaton);
    if (m_json_path_bytes) {
        // Terms that begin with the path form one contiguous range of the sorted dictionary; when
        // prefix_end gives no bound, the range stays open above.
        builder.ge(std::span<const std::uint8_t>(*m_json_path_bytes));
        if (const auto end = prefix_end(*m_json_path_bytes)) builder.lt(std::span<const std::uint8_t>(*end));
    }
    auto terms = builder.into_stream();
    while (TRY(terms.advance())) {
        // Documents only: neither frequencies nor positions are decoded.
        auto block = TRY(inverted_index->read_block_postings(terms.value(), IndexRecordOption::Basic));
        TRY(insert_postings_docs(block, docs));
    }
    return docs;
}

template <fst::Automaton A>
FendraResult<std::unique_ptr<Scorer>> AutomatonWeight<A>::scorer(const SegmentReader& reader, float boost) const {
    BitSet docs = TRY(collect_docs(reader));
    return std::make_unique<ConstantScorer<BitSetDocSet>>(BitSetDocSet::from_bitset(std::move(docs)), boost);
}

template <fst::Automaton A>
FendraResult<Explanation> AutomatonWeight<A>::explain(const SegmentReader& reader, DocId doc) const {
    // The boost is irrelevant here, as only the document position is looked at.
    std::unique_ptr<Scorer> s = TRY(scorer(reader, 1.0f));
    if (s->seek(doc) != doc) return std::unexpected(FendraError::invalid_argument("Document does not exist"));
    return Explanation("AutomatonScorer", 1.0f);
}

// The member bodies are visible only in this file, so a further automaton type needs its own line
// here to link.
template class AutomatonWeight<fst::LevenshteinAutomaton>;
template class AutomatonWeight<fst::FstSetAutomaton>;

}  // namespace fendra
