#pragma once
// RequiredWithOptionalScorer: the documents of `required`; where `optional` also matches, its score is added (the
// should clauses beside must clauses). `optional` moves only when a score is asked for, and only up to the
// current document; the score is computed at most once per document. In UnitScore every document scores 1.0.
#include <memory>
#include <optional>

#include "fendra/src/query/score_mode.hpp"
#include "fendra/src/query/scorer.hpp"

namespace fendra {

template <ScoreMode Mode>
class RequiredWithOptionalScorer final : public Scorer {
public:
    RequiredWithOptionalScorer(std::unique_ptr<Scorer> required, std::unique_ptr<Scorer> optional)
        : m_required(std::move(required)), m_optional(std::move(optional)) {}

    DocId advance() override {
        m_cached_score.reset();
        return m_required->advance();
    }
    DocId seek(DocId target) override {
        m_cached_score.reset();
        return m_required->seek(target);
    }
    [[nodiscard]] DocId doc() const override { return m_required->doc(); }
    [[nodiscard]] std::uint32_t size_hint() const override { return m_required->size_hint(); }

    [[nodiscard]] Score score() override {
        if (m_cached_score) return *m_cached_score;
        const DocId d = m_required->doc();
        Score s = 1.0f;
        if constexpr (Mode == ScoreMode::SumScore) {
            s = 0.0f + m_required->score();
            if (m_optional->doc() <= d && m_optional->seek(d) == d) s += m_optional->score();
        } else {
            if (m_optional->doc() <= d) m_optional->seek(d);
        }
        m_cached_score = s;
        return s;
    }

private:
    std::optional<Score> m_cached_score;
    std::unique_ptr<Scorer> m_required;
    std::unique_ptr<Scorer> m_optional;
};

}  // namespace fendra
