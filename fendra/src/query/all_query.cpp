/*
 * Walks document ids 0 to max_doc - 1 without reading postings, so every id matches and scores the
 * boost. The scorer is a single cursor: filling a buffer or counting moves it on, and both counts
 * leave it at kTerminated.
 */
#include "fendra/src/query/all_query.hpp"

#include "fendra/src/core/segment_reader.hpp"

namespace fendra {

DocId AllDocsScorer::seek(DocId target) {
    while (m_doc < target) advance();
    return m_doc;
}

std::size_t AllDocsScorer::fill_buffer(DocBuffer buffer) {
    if (m_doc == kTerminated) return 0;
    // Strict, so that the cursor still stands on a valid id after the jump: with max_doc 64 from
    // id 0 the loop below runs instead, writes 0 to 63 and ends at kTerminated.
    if (m_doc + kDocBufferLen < m_max_doc) {
        for (std::size_t i = 0; i < kDocBufferLen; ++i) buffer[i] = m_doc + static_cast<DocId>(i);
        m_doc += kDocBufferLen;
        return kDocBufferLen;
    }
    for (std::size_t i = 0; i < kDocBufferLen; ++i) {
        buffer[i] = m_doc;
        if (advance() == kTerminated) return i + 1;
    }
    return kDocBufferLen;
}

std::uint32_t AllDocsScorer::count(const AliveBitSet& alive) {
    std::uint32_t n = 0;
    for (; m_doc != kTerminated; advance())
        if (alive.is_alive(m_doc)) ++n;
    return n;
}

std::uint32_t AllDocsScorer::count_including_deleted() {
    if (m_doc == kTerminated) return 0;
    // The current document is still uncounted: at id 3 of 10, ids 3 to 9 give 7.
    const std::uint32_t n = m_max_doc - m_doc;
    m_doc = kTerminated;
    return n;
}

FendraResult<std::unique_ptr<Scorer>> AllWeight::scorer(const SegmentReader& reader, float boost) const {
    return std::make_unique<AllDocsScorer>(reader.max_doc(), boost);
}

FendraResult<Explanation> AllWeight::explain(const SegmentReader& reader, DocId doc) const {
    if (doc >= reader.max_doc()) return std::unexpected(does_not_match(doc));
    return Explanation("AllQuery", 1.0f);
}

FendraResult<std::uint32_t> AllWeight::count(const SegmentReader& reader) const {
    if (const auto& alive = reader.alive_bitset()) {
        std::uint32_t n = 0;
        for (DocId d = 0; d < reader.max_doc(); ++d)
            if (alive->is_alive(d)) ++n;
        return n;
    }
    return reader.max_doc();
}

}  // namespace fendra
