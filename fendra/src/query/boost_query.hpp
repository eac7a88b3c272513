#pragma once
// BoostQuery: the scores of an inner query multiplied by a constant. Without scoring it adds no wrapper: its weight
// is the inner weight itself.
#include "fendra/src/query/query.hpp"

namespace fendra {

class BoostWeight final : public Weight {
public:
    BoostWeight(std::unique_ptr<Weight> weight, float boost) : m_weight(std::move(weight)), m_boost(boost) {}

    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                               float boost) const override {
        return m_weight->scorer(reader, boost * m_boost);
    }
    // "Boost x2 of ...", the inner value × boost, the inner explanation as the only detail.
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const override;
    [[nodiscard]] FendraResult<std::uint32_t> count(const SegmentReader& reader) const override {
        return m_weight->count(reader);
    }
    // The drivers run over the inner scorer built with this boost.
    [[nodiscard]] FendraResult<void> for_each(const SegmentReader& reader,
                                              const ScoredDocCallback& callback) const override;
    [[nodiscard]] FendraResult<void> for_each_no_score(const SegmentReader& reader,
                                                       const DocRunCallback& callback) const override;
    [[nodiscard]] FendraResult<void> for_each_pruning(Score threshold, const SegmentReader& reader,
                                                      const PruningCallback& callback) const override;

private:
    std::unique_ptr<Weight> m_weight;
    float m_boost;
};

class BoostQuery final : public Query {
public:
    BoostQuery(std::unique_ptr<Query> query, float boost) : m_query(std::move(query)), m_boost(boost) {}

    [[nodiscard]] const Query& query() const noexcept { return *m_query; }
    [[nodiscard]] float boost() const noexcept { return m_boost; }

    [[nodiscard]] std::unique_ptr<Query> box_clone() const override {
        return std::make_unique<BoostQuery>(m_query->box_clone(), m_boost);
    }
    // "Boost(query=AllQuery, boost=0.5)".
    [[nodiscard]] std::string debug() const override;
    [[nodiscard]] FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext& context) const override;
    void query_terms(const QueryTermVisitor& visitor) const override { m_query->query_terms(visitor); }

private:
    std::unique_ptr<Query> m_query;
    float m_boost;
};

}  // namespace fendra
