#include "fendra/src/query/phrase_query/phrase_scorer.hpp"

#include <algorithm>

namespace fendra {

// Both walks advance without a branch on the comparison (the outcome is a coin toss on real position lists): the
// smaller side moves on, both on a tie.
std::size_t intersect_positions_in_place(std::vector<std::uint32_t>& left, std::span<const std::uint32_t> right) {
    std::size_t i = 0, j = 0, kept = 0;
    while (i < left.size() && j < right.size()) {
        const std::uint32_t l = left[i], r = right[j];
        left[kept] = l;
        kept += l == r;
        i += l <= r;
        j += r <= l;
    }
    left.resize(kept);
    return kept;
}

namespace {

// When one list is much shorter (a rare word beside a frequent one), each of its values is looked up in the other.
constexpr std::size_t kGallopRatio = 16;

std::uint32_t count_by_search(std::span<const std::uint32_t> small, std::span<const std::uint32_t> big) {
    std::uint32_t count = 0;
    auto from = big.begin();
    for (const std::uint32_t v : small) {
        from = std::lower_bound(from, big.end(), v);
        if (from == big.end()) break;
        if (*from == v) {
            ++count;
            ++from;
        }
    }
    return count;
}

// Lists of positions inside a document of ordinary length: one list's values marked in a bitmap, the other's looked
// up in it, so no step waits for the comparison before it (a merge walk waits on every step: most of a phrase
// query's time went there, on lists of a few dozen positions).
constexpr std::uint32_t kBitmapMaxPosition = 1u << 18;

std::uint32_t count_by_bitmap(std::span<const std::uint32_t> left, std::span<const std::uint32_t> right) {
    thread_local std::vector<std::uint64_t> bits;
    const std::uint32_t last = left.back();
    const std::size_t words = last / 64 + 1;
    if (bits.size() < words) bits.resize(words, 0);
    for (const std::uint32_t v : left) bits[v / 64] |= std::uint64_t{1} << (v % 64);
    std::uint32_t count = 0;
    for (const std::uint32_t v : right) {
        if (v > last) break;
        count += static_cast<std::uint32_t>((bits[v / 64] >> (v % 64)) & 1);
    }
    for (const std::uint32_t v : left) bits[v / 64] = 0;
    return count;
}

}  // namespace

std::uint32_t count_equal_positions(std::span<const std::uint32_t> left, std::span<const std::uint32_t> right) {
    if (left.empty() || right.empty()) return 0;
    if (left.size() * kGallopRatio < right.size()) return count_by_search(left, right);
    if (right.size() * kGallopRatio < left.size()) return count_by_search(right, left);
    if (left.back() < kBitmapMaxPosition) return count_by_bitmap(left, right);
    std::size_t i = 0, j = 0;
    std::uint32_t count = 0;
    while (i < left.size() && j < right.size()) {
        const std::uint32_t l = left[i], r = right[j];
        count += l == r;
        i += l <= r;
        j += r <= l;
    }
    return count;
}

PhraseScorer PhraseScorer::create(std::vector<std::pair<std::uint32_t, SegmentPostings>> terms,
                                  std::optional<Bm25Weight> weight, FieldNormReader fieldnorms, std::uint32_t slop,
                                  std::uint32_t extra_offset) {
    std::uint32_t max_offset = 0;
    for (const auto& [offset, postings] : terms) max_offset = std::max(max_offset, offset);
    max_offset += extra_offset;
    const std::size_t num_terms = terms.size();
    std::vector<PostingsWithOffset> shifted;
    shifted.reserve(num_terms);
    for (auto& [offset, postings] : terms) shifted.emplace_back(std::move(postings), max_offset - offset);
    PhraseScorer scorer(Intersection<PostingsWithOffset>::create(std::move(shifted)), num_terms, std::move(weight),
                        std::move(fieldnorms), slop);
    if (scorer.doc() != kTerminated && !scorer.phrase_match()) scorer.advance();
    return scorer;
}

PhraseScorer::PhraseScorer(Intersection<PostingsWithOffset> intersection, std::size_t num_terms,
                           std::optional<Bm25Weight> weight, FieldNormReader fieldnorms, std::uint32_t slop)
    : m_intersection(std::move(intersection)),
      m_num_terms(num_terms),
      m_weight(std::move(weight)),
      m_fieldnorms(std::move(fieldnorms)),
      m_slop(slop) {
    for (auto* list : {&m_left_positions, &m_right_positions, &m_left_slops, &m_merged_positions, &m_merged_slops})
        list->reserve(kPhrasePositionsCapacity);
}

DocId PhraseScorer::advance() {
    for (;;) {
        const DocId d = m_intersection.advance();
        if (d == kTerminated || phrase_match()) return d;
    }
}

DocId PhraseScorer::seek(DocId target) {
    const DocId d = m_intersection.seek(target);
    if (d == kTerminated || phrase_match()) return d;
    return advance();
}

std::uint32_t PhraseScorer::max_phrase_count() {
    if (m_slop > 0 && m_num_terms > 2) return m_intersection.docset(m_num_terms - 1).term_freq();
    std::uint32_t least = m_intersection.docset(0).term_freq();
    for (std::size_t k = 1; k < m_num_terms; ++k) least = std::min(least, m_intersection.docset(k).term_freq());
    return least;
}

void PhraseScorer::for_each_pruning(Score threshold, const std::function<Score(DocId, Score)>& callback) {
    DocId d = doc();
    while (d != kTerminated) {
        const Score s = score();
        if (s > threshold) threshold = callback(d, s);
        // To the next document that holds the phrase and could pass the threshold. BM25 grows with the count, so
        // the score with the most occurrences the terms allow bounds the document's own.
        for (;;) {
            d = m_intersection.advance();
            if (d == kTerminated) break;
            if (m_weight && !(m_weight->score(m_fieldnorms.fieldnorm_id(d), max_phrase_count()) > threshold)) continue;
            if (phrase_match()) break;
        }
    }
}

Score PhraseScorer::score() {
    if (!m_weight) return 1.0f;
    return m_weight->score(m_fieldnorms.fieldnorm_id(doc()), m_phrase_count);
}

bool PhraseScorer::phrase_match() {
    m_intersection.docset(0).positions(m_left_positions);
    if (m_slop > 0) m_left_slops.clear();
    for (std::size_t k = 1; k + 1 < m_num_terms; ++k) {
        m_intersection.docset(k).positions(m_right_positions);
        if (m_slop == 0)
            intersect_positions_in_place(m_left_positions, m_right_positions);
        else
            sloppy_merge(MergeMode::Keep);
        if (m_left_positions.empty()) {
            // The remaining terms are not read: nothing can line up any more.
            m_phrase_count = 0;
            return false;
        }
    }
    m_intersection.docset(m_num_terms - 1).positions(m_right_positions);
    if (!m_weight) {
        if (m_slop == 0) return count_equal_positions(m_left_positions, m_right_positions) > 0;
        if (m_num_terms == 2) return exists_within_slop();
        // Three or more terms: the last merge weighs the slop the candidates have used so far, as the counting
        // does, so a count without scores and a scored search agree on which documents match.
        return sloppy_merge(MergeMode::Count) > 0;
    }
    if (m_slop == 0)
        m_phrase_count = count_equal_positions(m_left_positions, m_right_positions);
    else if (m_num_terms == 2)
        m_phrase_count = count_two_terms_within_slop();
    else
        m_phrase_count = sloppy_merge(MergeMode::Count);
    return m_phrase_count > 0;
}

std::span<const std::uint32_t> PhraseScorer::intersection_positions() {
    intersect_positions_in_place(m_left_positions, m_right_positions);
    return m_left_positions;
}

bool PhraseScorer::exists_within_slop() const {
    std::size_t i = 0, j = 0;
    const auto& left = m_left_positions;
    const auto& right = m_right_positions;
    while (i < left.size() && j < right.size()) {
        const std::uint32_t l = left[i], r = right[j];
        if (l < r ? r - l <= m_slop : l - r <= m_slop) return true;
        if (l < r)
            ++i;
        else
            ++j;
    }
    return false;
}

std::uint32_t PhraseScorer::count_two_terms_within_slop() const {
    std::size_t i = 0, j = 0;
    std::uint32_t count = 0;
    const auto& left = m_left_positions;
    const auto& right = m_right_positions;
    while (i < left.size() && j < right.size()) {
        const std::uint32_t l = left[i], r = right[j];
        if (l < r ? r - l <= m_slop : l - r <= m_slop) {
            ++count;
            // The left walk goes on at the first later position past the right one just used.
            ++i;
            while (i < left.size() && left[i] <= r) ++i;
            ++j;
        } else if (l < r) {
            ++i;
        } else {
            ++j;
        }
    }
    return count;
}

void PhraseScorer::push_merged(std::uint32_t position, std::uint32_t slop) {
    if (!m_merged_positions.empty() && m_merged_positions.back() == position) {
        if (slop < m_merged_slops.back()) m_merged_slops.back() = slop;
        return;
    }
    m_merged_positions.push_back(position);
    m_merged_slops.push_back(slop);
}

// Merges the candidate positions (with the slop each has used so far) with the next term's positions. A candidate
// and a position match when their distance plus the candidate's slop stays within the phrase's slop; in Keep mode
// the matches (and the positions between a match's two ends) become the new candidates with their accumulated slop.
// Sums are taken in 64 bits, so a large position or slop never wraps into a false match.
std::uint32_t PhraseScorer::sloppy_merge(MergeMode mode) {
    auto& left = m_left_positions;
    auto& slops = m_left_slops;
    const auto& right = m_right_positions;
    const bool keep = mode == MergeMode::Keep;
    if (left.empty() || right.empty()) {
        if (keep) {
            left.clear();
            slops.clear();
        }
        return 0;
    }
    m_merged_positions.clear();
    m_merged_slops.clear();
    const std::uint64_t s = m_slop;
    const auto slop_at = [&](std::size_t i) -> std::uint64_t { return i < slops.size() ? slops[i] : 0; };
    std::size_t i = 0, j = 0;
    std::uint32_t count = 0;
    while (i < left.size() && j < right.size()) {
        const std::uint32_t l = left[i], r = right[j];
        const std::uint64_t b = slop_at(i);
        std::uint64_t d;
        std::uint32_t smaller, larger;
        const std::vector<std::uint32_t>* smaller_list;
        std::size_t smaller_index;
        if (l < r) {
            d = std::uint64_t{r - l} + b;
            if (d > s) {
                ++i;
                continue;
            }
            smaller = l, larger = r, smaller_list = &left, smaller_index = i;
        } else {
            d = std::uint64_t{l - r} + b;
            if (d > s) {
                ++j;
                continue;
            }
            smaller = r, larger = l, smaller_list = &right, smaller_index = j;
        }
        if (keep) {
            // d <= s, and every slop pushed below is at most d, so each fits in 32 bits.
            push_merged(smaller, static_cast<std::uint32_t>(d));
            std::uint64_t last = d;
            for (std::size_t k = smaller_index + 1; k < smaller_list->size() && (*smaller_list)[k] <= larger; ++k) {
                const std::uint32_t v = (*smaller_list)[k];
                last = b + (larger - v);
                push_merged(v, static_cast<std::uint32_t>(last));
            }
            push_merged(larger, static_cast<std::uint32_t>(last));
        }
        ++count;
        ++i;
        ++j;
    }
    if (!keep) return count;
    if (i >= left.size() && j < right.size()) {
        const std::uint32_t g = left.back();
        const std::uint64_t h = slops.empty() ? 0 : slops.back();
        for (; j < right.size(); ++j) {
            const std::uint32_t r = right[j];
            const std::uint64_t v = h + (r > g ? r - g : g - r);
            if (v <= s) push_merged(r, static_cast<std::uint32_t>(v));
        }
    } else if (j >= right.size() && i < left.size()) {
        const std::uint32_t t = right.back();
        for (; i < left.size(); ++i) {
            const std::uint32_t l = left[i];
            const std::uint64_t v = (l > t ? l - t : t - l) + slop_at(i);
            if (v <= s) push_merged(l, static_cast<std::uint32_t>(v));
        }
    }
    std::swap(left, m_merged_positions);
    std::swap(slops, m_merged_slops);
    return count;
}

}  // namespace fendra
