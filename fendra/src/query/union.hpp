#pragma once
// BufferedUnionScorer: the documents that match at least one child. Instead of comparing children document by
// document, it drains every child over a window of 4096 consecutive ids into a bitmap (and, when summing scores,
// into one accumulator per id), then pops the set bits in order. Each refill starts at the lowest child document,
// so a refill always sets at least bit 0.
//
// Children are general scorers (std::unique_ptr<Scorer>) or term scorers held by value; with the two score modes
// that makes four kinds, which behave the same. A child is dropped the moment it runs out; the order of the
// remaining children is not kept (a dropped child's slot takes the last child).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "fendra/src/query/child_doc_set.hpp"
#include "fendra/src/query/score_mode.hpp"
#include "fendra/src/query/scorer.hpp"

namespace fendra {

// The window: 64 words of 64 bits; bit b of word w stands for document offset + w * 64 + b.
inline constexpr std::uint32_t kWindowWords = 64;
inline constexpr std::uint32_t kWindowDocs = kWindowWords * 64;

template <typename Child, ScoreMode Mode>
class BufferedUnionScorer final : public Scorer {
public:
    // Any number of children, none included; those already exhausted are dropped. Positioned on the first document.
    static BufferedUnionScorer build(std::vector<Child> children) {
        return BufferedUnionScorer(std::move(children));
    }

    DocId advance() override {
        if (pop_window()) return m_doc;
        if (!fill_window()) {
            m_doc = kTerminated;
            return kTerminated;
        }
        pop_window();  // a refill always sets bit 0
        return m_doc;
    }

    DocId seek(DocId target) override {
        if (m_doc >= target) return m_doc;
        const std::uint32_t gap = target - m_offset;
        if (gap < kWindowDocs) {
            // Inside the buffered window: the children are already past it and are not touched.
            const std::uint32_t new_cursor = gap / 64;
            if (new_cursor > m_cursor) {
                for (std::uint32_t w = m_cursor; w < new_cursor; ++w) m_window[w] = 0;
                if constexpr (Mode == ScoreMode::SumScore)
                    for (std::uint32_t d = m_cursor * 64; d < new_cursor * 64; ++d) m_accumulators[d] = 0.0f;
            }
            m_cursor = new_cursor;
            DocId d = advance();
            while (d < target) d = advance();
            return d;
        }
        clear_window();
        for (std::size_t j = 0; j < m_children.size();) {
            auto& c = detail::child(m_children[j]);
            if (c.doc() < target && c.seek(target) == kTerminated) {
                remove_child(j);
                continue;
            }
            ++j;
        }
        if (!fill_window()) {
            m_doc = kTerminated;
            return kTerminated;
        }
        return advance();
    }

    [[nodiscard]] DocId doc() const override { return m_doc; }

    // The largest hint of the children left; 0 when none is.
    [[nodiscard]] std::uint32_t size_hint() const override {
        std::uint32_t hint = 0;
        for (const Child& c : m_children) hint = std::max(hint, detail::child(c).size_hint());
        return hint;
    }

    // Counts whole windows by population count, without popping documents one by one; consumes the union.
    std::uint32_t count_including_deleted() override {
        if (m_doc == kTerminated) return 0;
        std::uint32_t count = 1;  // the current document, already popped
        for (std::uint32_t w = m_cursor; w < kWindowWords; ++w) count += std::popcount(m_window[w]);
        clear_words();
        while (fill_window()) {
            for (std::uint64_t word : m_window) count += std::popcount(word);
            clear_words();
        }
        m_cursor = kWindowWords;
        m_doc = kTerminated;
        return count;
    }

    [[nodiscard]] Score score() override { return m_score; }

    [[nodiscard]] std::size_t num_children() const noexcept { return m_children.size(); }

private:
    explicit BufferedUnionScorer(std::vector<Child> children) : m_children(std::move(children)) {
        std::erase_if(m_children, [](const Child& c) { return detail::child(c).doc() == kTerminated; });
        if constexpr (Mode == ScoreMode::SumScore) m_accumulators.assign(kWindowDocs, 0.0f);
        if (fill_window()) {
            advance();
        } else {
            m_doc = kTerminated;
        }
    }

    void remove_child(std::size_t j) {
        if (j + 1 != m_children.size()) m_children[j] = std::move(m_children.back());
        m_children.pop_back();
    }

    void clear_words() { m_window.fill(0); }

    void clear_window() {
        clear_words();
        if constexpr (Mode == ScoreMode::SumScore) std::fill(m_accumulators.begin(), m_accumulators.end(), 0.0f);
    }

    // Buffers the next window, from the lowest child document on; false when no child is left.
    bool fill_window() {
        if (m_children.empty()) return false;
        DocId min_doc = kTerminated;
        for (const Child& c : m_children) min_doc = std::min(min_doc, detail::child(c).doc());
        m_offset = min_doc;
        m_cursor = 0;
        m_doc = min_doc;
        // Every live document is below kTerminated = 2^31 - 1, so the end of the window fits in 32 bits.
        const DocId end = min_doc + kWindowDocs;
        for (std::size_t j = 0; j < m_children.size();) {
            auto& c = detail::child(m_children[j]);
            bool exhausted = false;
            for (DocId d = c.doc(); d < end;) {
                const std::uint32_t delta = d - min_doc;
                m_window[delta / 64] |= std::uint64_t{1} << (delta % 64);
                if constexpr (Mode == ScoreMode::SumScore) m_accumulators[delta] += c.score();
                d = c.advance();
                if (d == kTerminated) {
                    exhausted = true;
                    break;
                }
            }
            if (exhausted) {
                remove_child(j);  // the child now in slot j is examined next
            } else {
                ++j;
            }
        }
        return true;
    }

    // The next buffered document, or false when the window is used up.
    bool pop_window() {
        while (m_cursor < kWindowWords) {
            std::uint64_t& word = m_window[m_cursor];
            if (word != 0) {
                const auto bit = static_cast<std::uint32_t>(std::countr_zero(word));
                word &= word - 1;
                const std::uint32_t delta = m_cursor * 64 + bit;
                m_doc = m_offset + delta;
                if constexpr (Mode == ScoreMode::SumScore) {
                    m_score = m_accumulators[delta];
                    m_accumulators[delta] = 0.0f;
                } else {
                    m_score = 1.0f;
                }
                return true;
            }
            ++m_cursor;
        }
        return false;
    }

    std::vector<Child> m_children;
    std::array<std::uint64_t, kWindowWords> m_window{};
    std::vector<Score> m_accumulators;  // kWindowDocs sums in SumScore, empty in UnitScore
    std::uint32_t m_cursor = kWindowWords;
    DocId m_offset = 0;
    DocId m_doc = 0;
    Score m_score = 0.0f;
};

class TermScorer;

// The union as an owned scorer, of the kind the mode asks for.
[[nodiscard]] std::unique_ptr<Scorer> make_buffered_union(std::vector<std::unique_ptr<Scorer>> children,
                                                          ScoreMode mode);
[[nodiscard]] std::unique_ptr<Scorer> make_buffered_union(std::vector<TermScorer> children, ScoreMode mode);

}  // namespace fendra
