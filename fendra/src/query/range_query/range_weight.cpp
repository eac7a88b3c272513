/*
 * Collects the matches of a term range up front and serves them from a bit set. scorer() streams
 * the terms between the bounds and adds each one's documents to the set before it returns, so the
 * postings are read there and not while documents are iterated. explain_constant_match, used by
 * the column weights too, tests a single document against a newly made scorer.
 */
#include "fendra/src/query/range_query/range_weight.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/bitset_doc_set.hpp"
#include "fendra/src/query/constant_scorer.hpp"

namespace fendra {

namespace {

fst::KeyBound key_bound(const ByteBound& b) {
    switch (b.kind) {
        case BoundKind::Included: return fst::KeyBound::included(std::span<const std::uint8_t>(b.value));
        case BoundKind::Excluded: return fst::KeyBound::excluded(std::span<const std::uint8_t>(b.value));
        case BoundKind::Unbounded: break;
    }
    return fst::KeyBound::unbounded();
}

}  // namespace

FendraResult<std::unique_ptr<Scorer>> RangeWeight::scorer(const SegmentReader& reader, float boost) const {
    BitSet docs = BitSet::with_max_value(reader.max_doc());
    const std::optional<Field> field = reader.schema().field_by_name(m_field);
    if (!field) return std::unexpected(FendraError::field_not_found(m_field));
    const auto inverted_index = TRY(reader.inverted_index(*field));
    auto terms = inverted_index->terms().range().lower(key_bound(m_lower)).upper(key_bound(m_upper)).into_stream();
    std::uint64_t processed = 0;
    while (TRY(terms.advance())) {
        // Tested before the postings are read: with a limit of 2 the third term ends the loop
        // unread, and a limit of 0 matches nothing.
        if (m_limit && processed >= *m_limit) break;
        auto block = TRY(inverted_index->read_block_postings(terms.value(), IndexRecordOption::Basic));
        ++processed;
        TRY(insert_postings_docs(block, docs));
    }
    return std::make_unique<ConstantScorer<BitSetDocSet>>(BitSetDocSet::from_bitset(std::move(docs)), boost);
}

FendraResult<Explanation> RangeWeight::explain(const SegmentReader& reader, DocId doc) const {
    return explain_constant_match(*this, reader, doc, "RangeQuery");
}

FendraResult<Explanation> explain_constant_match(const Weight& weight, const SegmentReader& reader, DocId doc,
                                                 const char* description) {
    std::unique_ptr<Scorer> s = TRY(weight.scorer(reader, 1.0f));
    // seek stops at the first match at or after doc, so any other id, or the end, means that doc
    // does not match.
    if (s->seek(doc) != doc) return std::unexpected(does_not_match(doc));
    return Explanation(description, s->score());
}

}  // namespace fendra
