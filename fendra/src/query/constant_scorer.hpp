#pragma once
// ConstantScorer: an owned doc set whose every document scores one constant (the boost). The range queries and the
// automaton weight of the fuzzy and term-set queries answer with it: their documents match or not, with no degree.
#include <cstdint>
#include <utility>

#include "fendra/src/query/scorer.hpp"

namespace fendra {

template <typename D>
class ConstantScorer final : public Scorer {
public:
    ConstantScorer(D docs, Score score) : m_docs(std::move(docs)), m_score(score) {}

    DocId advance() override { return m_docs.advance(); }
    DocId seek(DocId target) override { return m_docs.seek(target); }
    std::size_t fill_buffer(DocBuffer buffer) override { return m_docs.fill_buffer(buffer); }
    [[nodiscard]] DocId doc() const override { return m_docs.doc(); }
    [[nodiscard]] std::uint32_t size_hint() const override { return m_docs.size_hint(); }
    std::uint32_t count(const AliveBitSet& alive) override { return m_docs.count(alive); }
    std::uint32_t count_including_deleted() override { return m_docs.count_including_deleted(); }
    [[nodiscard]] Score score() override { return m_score; }

    [[nodiscard]] D& doc_set() noexcept { return m_docs; }

private:
    D m_docs;
    Score m_score;
};

}  // namespace fendra
