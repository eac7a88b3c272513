#pragma once
// ExclusionScorer: the documents of `source` that `excluded` does not hold (the must-not clauses of a boolean
// query). `excluded` is never walked on its own: it is probed with one seek per document `source` reports, and
// only moves forward.
#include <memory>

#include "fendra/src/query/scorer.hpp"

namespace fendra {

class ExclusionScorer final : public Scorer {
public:
    // Positioned on the first document of `source` that `excluded` does not hold.
    ExclusionScorer(std::unique_ptr<Scorer> source, std::unique_ptr<DocSet> excluded);

    DocId advance() override;
    DocId seek(DocId target) override;
    [[nodiscard]] DocId doc() const override { return m_source->doc(); }
    [[nodiscard]] std::uint32_t size_hint() const override { return m_source->size_hint(); }
    [[nodiscard]] Score score() override { return m_source->score(); }

private:
    [[nodiscard]] bool is_excluded(DocId d) {
        return m_excluded->doc() <= d && m_excluded->seek(d) == d;
    }

    std::unique_ptr<Scorer> m_source;
    std::unique_ptr<DocSet> m_excluded;
};

}  // namespace fendra
