#pragma once
// AllQuery: every document of every segment, each scoring the boost it was built with. Deleted documents are
// left to the collector, as for every scorer.
#include "fendra/src/query/query.hpp"

namespace fendra {

class AllDocsScorer final : public Scorer {
public:
    AllDocsScorer(std::uint32_t max_doc, Score score)
        : m_doc(max_doc == 0 ? kTerminated : 0), m_max_doc(max_doc), m_score(score) {}

    DocId advance() override {
        m_doc = m_doc + 1 < m_max_doc ? m_doc + 1 : kTerminated;
        return m_doc;
    }
    DocId seek(DocId target) override;
    // Whole runs of 64 consecutive ids without testing each one.
    std::size_t fill_buffer(DocBuffer buffer) override;
    [[nodiscard]] DocId doc() const override { return m_doc; }
    [[nodiscard]] std::uint32_t size_hint() const override { return m_max_doc; }
    std::uint32_t count(const AliveBitSet& alive) override;
    std::uint32_t count_including_deleted() override;
    [[nodiscard]] Score score() override { return m_score; }

private:
    DocId m_doc;
    std::uint32_t m_max_doc;
    Score m_score;
};

class AllWeight final : public Weight {
public:
    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                               float boost) const override;
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const override;
    [[nodiscard]] FendraResult<std::uint32_t> count(const SegmentReader& reader) const override;
};

class AllQuery final : public Query {
public:
    [[nodiscard]] std::unique_ptr<Query> box_clone() const override { return std::make_unique<AllQuery>(); }
    [[nodiscard]] std::string debug() const override { return "AllQuery"; }
    [[nodiscard]] FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext&) const override {
        return std::make_unique<AllWeight>();
    }
};

}  // namespace fendra
