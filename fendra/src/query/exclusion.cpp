/*
 * Keeps the source on documents the excluded set lacks: the constructor, advance and seek each
 * step past excluded ones before returning.
 */
#include "fendra/src/query/exclusion.hpp"

namespace fendra {

ExclusionScorer::ExclusionScorer(std::unique_ptr<Scorer> source, std::unique_ptr<DocSet> excluded)
    : m_source(std::move(source)), m_excluded(std::move(excluded)) {
    // The end test comes first, so the excluded set is never probed with kTerminated.
    for (DocId d = m_source->doc(); d != kTerminated && is_excluded(d);) d = m_source->advance();
}

DocId ExclusionScorer::advance() {
    for (;;) {
        const DocId d = m_source->advance();
        if (d == kTerminated || !is_excluded(d)) return d;
    }
}

DocId ExclusionScorer::seek(DocId target) {
    const DocId d = m_source->seek(target);
    if (d == kTerminated || !is_excluded(d)) return d;
    // The landing document is excluded, so the answer is the next one that is not.
    return advance();
}

}  // namespace fendra
