#pragma once
// Scorer: a DocSet that also scores its current document, and the empty scorer a weight gives when nothing can
// match. Scorers are told apart by their run-time type: a holder of a Scorer recovers a concrete kind (a term
// scorer inside a union, say) with as<T>().
#include "fendra/src/query/doc_set.hpp"
#include "fendra/src/query/explanation.hpp"

namespace fendra {

class Scorer : public DocSet {
public:
    // Meaningful only while doc() is not kTerminated.
    [[nodiscard]] virtual Score score() = 0;

    // This scorer as a T, or null when it is another kind.
    template <typename T>
    [[nodiscard]] T* as() noexcept {
        return dynamic_cast<T*>(this);
    }
};

class EmptyScorer final : public Scorer {
public:
    DocId advance() override { return kTerminated; }
    DocId seek(DocId) override { return kTerminated; }
    std::size_t fill_buffer(DocBuffer) override { return 0; }
    [[nodiscard]] DocId doc() const override { return kTerminated; }
    [[nodiscard]] std::uint32_t size_hint() const override { return 0; }
    std::uint32_t count(const AliveBitSet&) override { return 0; }
    std::uint32_t count_including_deleted() override { return 0; }
    [[nodiscard]] Score score() override { return 0.0f; }
};

}  // namespace fendra
