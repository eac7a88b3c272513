#pragma once
// A scorer over a fixed list of (document, score) pairs, for the combinator tests: it counts its seeks and
// advances, so a test can tell whether a combinator touched a child.
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "fendra/src/query/scorer.hpp"

namespace fendra::testing {

struct Moves {
    int advances = 0;
    int seeks = 0;
};

class VecScorer final : public Scorer {
public:
    // Documents ascending and distinct; every one scores `score` unless `scores` gives its own.
    explicit VecScorer(std::vector<DocId> docs, Score score = 1.0f, std::shared_ptr<Moves> moves = nullptr)
        : m_docs(std::move(docs)), m_scores(m_docs.size(), score), m_moves(std::move(moves)) {}
    VecScorer(std::vector<DocId> docs, std::vector<Score> scores, std::shared_ptr<Moves> moves = nullptr)
        : m_docs(std::move(docs)), m_scores(std::move(scores)), m_moves(std::move(moves)) {}

    DocId advance() override {
        if (m_moves) ++m_moves->advances;
        if (m_pos < m_docs.size()) ++m_pos;
        return doc();
    }
    DocId seek(DocId target) override {
        if (m_moves) ++m_moves->seeks;
        while (m_pos < m_docs.size() && m_docs[m_pos] < target) ++m_pos;
        return doc();
    }
    [[nodiscard]] DocId doc() const override { return m_pos < m_docs.size() ? m_docs[m_pos] : kTerminated; }
    [[nodiscard]] std::uint32_t size_hint() const override { return static_cast<std::uint32_t>(m_docs.size()); }
    [[nodiscard]] Score score() override { return m_scores[m_pos]; }

private:
    std::vector<DocId> m_docs;
    std::vector<Score> m_scores;
    std::shared_ptr<Moves> m_moves;
    std::size_t m_pos = 0;
};

inline std::unique_ptr<Scorer> vec(std::vector<DocId> docs, Score score = 1.0f,
                                   std::shared_ptr<Moves> moves = nullptr) {
    return std::make_unique<VecScorer>(std::move(docs), score, std::move(moves));
}

// Every document of a doc set from where it stands, with its score.
inline std::vector<std::pair<DocId, Score>> drain(Scorer& s) {
    std::vector<std::pair<DocId, Score>> out;
    for (DocId d = s.doc(); d != kTerminated; d = s.advance()) out.emplace_back(d, s.score());
    return out;
}

inline std::vector<DocId> drain_docs(DocSet& s) {
    std::vector<DocId> out;
    for (DocId d = s.doc(); d != kTerminated; d = s.advance()) out.push_back(d);
    return out;
}

}  // namespace fendra::testing
