#pragma once
// Intersection: the documents every child matches. It leapfrogs from its two rarest children (smallest size
// hints): the rarest advances, the second rarest is sought to it and back until both agree, and only then are the
// other children asked, so the number of seeks follows the shortest posting list.
//
// The children are any doc-set-like type with doc, advance, seek and size_hint (a Scorer through an owning
// pointer, a term scorer or a postings cursor by value): the two rarest are of type Rare, the rest of type Other.
// The phrase scorers intersect their postings cursors with Intersection<T>::create and then read each child's
// positions through docset(ord).
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fendra-common/src/fatal.hpp"
#include "fendra/src/query/child_doc_set.hpp"
#include "fendra/src/query/scorer.hpp"

namespace fendra {

// Positions every doc set on their first common document and gives it (kTerminated when there is none): seeks
// each in turn to the largest current document and starts the walk again whenever one lands beyond it.
template <typename T>
DocId align_to_common_doc(std::span<T> docsets) {
    FENDRA_CHECK(!docsets.empty(), "assertion failed: !docsets.is_empty()");
    DocId candidate = 0;
    for (T& d : docsets) candidate = std::max(candidate, detail::child(d).doc());
    for (std::size_t i = 0; i < docsets.size();) {
        const DocId landed = detail::child(docsets[i]).seek(candidate);
        if (landed > candidate) {
            candidate = landed;
            i = 0;
        } else {
            ++i;
        }
    }
    return candidate;
}

// Sorts by ascending size hint; equal hints keep their input order.
template <typename T>
void sort_by_size_hint(std::vector<T>& docsets) {
    std::stable_sort(docsets.begin(), docsets.end(), [](const T& a, const T& b) {
        return detail::child(a).size_hint() < detail::child(b).size_hint();
    });
}

template <typename Rare, typename Other = Rare>
class Intersection final : public Scorer {
public:
    // At least two doc sets, of one type: sorted by size hint (stably) and aligned on their first common document.
    static Intersection create(std::vector<Rare> docsets)
        requires std::same_as<Rare, Other>
    {
        FENDRA_CHECK(docsets.size() >= 2, "assertion failed: num_docsets >= 2");
        sort_by_size_hint(docsets);
        align_to_common_doc(std::span<Rare>(docsets));
        Rare rarest = std::move(docsets[0]);
        Rare second = std::move(docsets[1]);
        docsets.erase(docsets.begin(), docsets.begin() + 2);
        return Intersection(std::move(rarest), std::move(second), std::move(docsets));
    }

    // Children already ordered by size hint and standing on one common document.
    static Intersection from_aligned(Rare rarest, Rare second_rarest, std::vector<Other> rest) {
        return Intersection(std::move(rarest), std::move(second_rarest), std::move(rest));
    }
    // The same, built in its box: each child is moved once (a term scorer is over a kilobyte of slots).
    static std::unique_ptr<Intersection> boxed_from_aligned(Rare&& rarest, Rare&& second_rarest,
                                                            std::vector<Other>&& rest) {
        return std::unique_ptr<Intersection>(
            new Intersection(std::move(rarest), std::move(second_rarest), std::move(rest)));
    }

    DocId advance() override {
        DocId candidate = rare(m_rarest).advance();
        for (;;) {
            for (;;) {
                const DocId second_doc = rare(m_second_rarest).seek(candidate);
                candidate = rare(m_rarest).seek(second_doc);
                if (candidate == second_doc) break;
            }
            bool agreed = true;
            for (Other& other : m_rest) {
                const DocId seek_doc = detail::child(other).seek(candidate);
                if (seek_doc > candidate) {
                    candidate = rare(m_rarest).seek(seek_doc);
                    agreed = false;
                    break;
                }
            }
            if (agreed) return candidate;
        }
    }

    DocId seek(DocId target) override {
        rare(m_rarest).seek(target);
        DocId candidate = std::max(rare(m_rarest).doc(), rare(m_second_rarest).doc());
        for (Other& other : m_rest) candidate = std::max(candidate, detail::child(other).doc());
        const std::size_t n = 2 + m_rest.size();
        for (std::size_t i = 0; i < n;) {
            const DocId landed = seek_child(i, candidate);
            if (landed > candidate) {
                candidate = landed;
                i = 0;
            } else {
                ++i;
            }
        }
        return candidate;
    }

    [[nodiscard]] DocId doc() const override { return rare(m_rarest).doc(); }
    [[nodiscard]] std::uint32_t size_hint() const override { return rare(m_rarest).size_hint(); }

    // (rarest + second rarest) + the others in order, summed from -0.0; 0 for children without scores.
    [[nodiscard]] Score score() override {
        if constexpr (requires { detail::child(m_rarest).score(); }) {
            Score rest = -0.0f;
            for (Other& other : m_rest) rest += detail::child(other).score();
            return (rare(m_rarest).score() + rare(m_second_rarest).score()) + rest;
        } else {
            return 0.0f;
        }
    }

    [[nodiscard]] std::size_t num_docsets() const noexcept { return 2 + m_rest.size(); }
    // Child `ord` in size-hint order: 0 the rarest, 1 the second rarest, then the others.
    [[nodiscard]] auto& docset(std::size_t ord) noexcept
        requires std::same_as<Rare, Other>
    {
        if (ord == 0) return rare(m_rarest);
        if (ord == 1) return rare(m_second_rarest);
        return detail::child(m_rest[ord - 2]);
    }

private:
    Intersection(Rare&& rarest, Rare&& second_rarest, std::vector<Other>&& rest)
        : m_rarest(std::move(rarest)), m_second_rarest(std::move(second_rarest)), m_rest(std::move(rest)) {}

    static auto& rare(Rare& r) noexcept { return detail::child(r); }
    static const auto& rare(const Rare& r) noexcept { return detail::child(r); }

    DocId seek_child(std::size_t i, DocId target) {
        if (i == 0) return rare(m_rarest).seek(target);
        if (i == 1) return rare(m_second_rarest).seek(target);
        return detail::child(m_rest[i - 2]).seek(target);
    }

    Rare m_rarest;
    Rare m_second_rarest;
    std::vector<Other> m_rest;
};

class TermScorer;
// The conjunction of term scorers only, each held by value.
using TermIntersection = Intersection<TermScorer, TermScorer>;

// The intersection of any number of scorers: none matches nothing (the empty scorer), one is given back
// unchanged. Otherwise sorted by size hint and aligned; without a common document, the empty scorer. When the two
// rarest are term scorers they are taken out of their wrappers and held by value (all of them, when all are:
// a TermIntersection).
[[nodiscard]] std::unique_ptr<Scorer> intersect_scorers(std::vector<std::unique_ptr<Scorer>> scorers);

}  // namespace fendra
