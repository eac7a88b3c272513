#include "fendra/src/query/phrase_query/phrase_scorer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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

// A phrase of two frequent words reads thousands of documents whose lists hold a few dozen positions each, nearly
// all of which must be counted (a term frequency hardly bounds the phrase's). So the lists are never copied: one
// term's positions are marked, straight from the block the codec summed them in, with a stamp in a byte map, and
// the other's looked up in it. Every mark and look-up stands alone (no step waits on a comparison before it, and
// no word of a bitmap is read, changed and written again behind the step before), and a new stamp clears the map:
// it is wiped only when the stamps come round again, over the stretch used since. For strictly increasing lists
// (what the index holds) the count is the number of equal pairs a walk of both meets; other lists are walked.
class PositionMarks {
public:
    static constexpr std::uint32_t kSize = kBitmapMaxPosition;
    static_assert((kSize & (kSize - 1)) == 0, "a position is masked into the map");

    static PositionMarks& of_this_thread() {
        thread_local PositionMarks marks;
        return marks;
    }
    // A stamp no mark of the map holds.
    std::uint8_t fresh_stamp() {
        if (++m_stamp == 0) {
            std::fill_n(m_marks.begin(), m_high, std::uint8_t{0});
            m_high = 0;
            m_stamp = 1;
        }
        return m_stamp;
    }
    [[nodiscard]] std::uint8_t* marks() noexcept { return m_marks.data(); }
    // Marks were written below `end`.
    void used_up_to(std::uint32_t end) noexcept { m_high = std::max(m_high, end); }

private:
    std::vector<std::uint8_t> m_marks = std::vector<std::uint8_t>(kSize);
    std::uint8_t m_stamp = 0;
    std::uint32_t m_high = 0;
};

namespace {

// One pass over a list of positions, stretch by stretch (PositionReader::visit_sums), that checks they increase
// strictly: each is above `last`, the one before (none before the list's first). Four positions a step, their checks
// on branches that such lists never take, so a step costs little beyond its loads and stores.
class OrderedWalk {
public:
    [[nodiscard]] bool ordered() const noexcept { return m_ordered; }
    [[nodiscard]] std::uint32_t last() const noexcept { return m_last; }

    // Marks every position of the stretch; stops at the first one out of order.
    void mark(const std::uint32_t* run, std::size_t n, std::uint32_t add, std::uint8_t* marks, std::uint8_t stamp) {
        std::size_t i = start(run, n, add);
        std::uint32_t previous = m_last;
        if (i == 1) marks[previous & kMask] = stamp;
        for (; i + 4 <= n; i += 4) {
            const std::uint32_t p0 = run[i] + add, p1 = run[i + 1] + add, p2 = run[i + 2] + add,
                                p3 = run[i + 3] + add;
            if (p0 <= previous || p1 <= p0 || p2 <= p1 || p3 <= p2) [[unlikely]]
                return out_of_order();
            marks[p0 & kMask] = stamp;
            marks[p1 & kMask] = stamp;
            marks[p2 & kMask] = stamp;
            marks[p3 & kMask] = stamp;
            previous = p3;
        }
        for (; i < n; ++i) {
            const std::uint32_t p = run[i] + add;
            if (p <= previous) [[unlikely]]
                return out_of_order();
            marks[p & kMask] = stamp;
            previous = p;
        }
        m_last = previous;
    }
    // Counts the positions of the stretch that hold the stamp; stops at the first one out of order, and once more
    // than `misses` of the list's positions (a budget over all its stretches) have missed.
    void count(const std::uint32_t* run, std::size_t n, std::uint32_t add, const std::uint8_t* marks,
               std::uint8_t stamp, std::uint32_t& found, std::int64_t& misses) {
        std::size_t i = start(run, n, add);
        std::uint32_t previous = m_last;
        std::uint32_t c = 0;
        std::int64_t left = misses;
        if (i == 1) {
            const bool hit = marks[previous & kMask] == stamp;
            c += hit;
            left -= !hit;
        }
        for (; i + 4 <= n; i += 4) {
            const std::uint32_t p0 = run[i] + add, p1 = run[i + 1] + add, p2 = run[i + 2] + add,
                                p3 = run[i + 3] + add;
            if (p0 <= previous || p1 <= p0 || p2 <= p1 || p3 <= p2) [[unlikely]]
                return out_of_order();
            const std::uint32_t hits = (marks[p0 & kMask] == stamp) + (marks[p1 & kMask] == stamp) +
                                       (marks[p2 & kMask] == stamp) + (marks[p3 & kMask] == stamp);
            c += hits;
            left -= 4 - hits;
            if (left < 0) break;
            previous = p3;
        }
        for (; i < n && left >= 0; ++i) {
            const std::uint32_t p = run[i] + add;
            if (p <= previous) [[unlikely]]
                return out_of_order();
            const bool hit = marks[p & kMask] == stamp;
            c += hit;
            left -= !hit;
            previous = p;
        }
        m_last = previous;
        found += c;
        misses = left;
    }

private:
    static constexpr std::uint32_t kMask = PositionMarks::kSize - 1;

    // The list's first position has nothing to be above: it is taken as it is (1, the positions it used up).
    std::size_t start(const std::uint32_t* run, std::size_t n, std::uint32_t add) {
        if (m_started || n == 0) return 0;
        m_started = true;
        m_last = run[0] + add;
        return 1;
    }
    void out_of_order() { m_ordered = false; }

    bool m_started = false;
    bool m_ordered = true;
    std::uint32_t m_last = 0;
};

}  // namespace

namespace {

// No branch per value: the lists are a few dozen positions, and nearly always in order.
bool strictly_increasing(std::span<const std::uint32_t> list) {
    bool out_of_order = false;
    for (std::size_t i = 1; i < list.size(); ++i) out_of_order |= list[i] <= list[i - 1];
    return !out_of_order;
}

}  // namespace

// The count is the walk's. The look-up and the bitmap give it only for strictly increasing lists: a bitmap holds a
// repeated position once, and so counted each repeat of the other list's (a count above the shorter list's length,
// which the top-k loop's bound takes as the most a document holds), and a list that goes back breaks both the
// binary search and the bitmap's reach. Pre-tokenized text can give either, so such lists are walked.
std::uint32_t count_equal_positions(std::span<const std::uint32_t> left, std::span<const std::uint32_t> right) {
    if (left.empty() || right.empty()) return 0;
    if (strictly_increasing(left) && strictly_increasing(right)) {
        if (left.size() * kGallopRatio < right.size()) return count_by_search(left, right);
        if (right.size() * kGallopRatio < left.size()) return count_by_search(right, left);
        if (left.back() < kBitmapMaxPosition) return count_by_bitmap(left, right);
    }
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
    m_pass_threshold.fill(std::numeric_limits<Score>::quiet_NaN());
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
    if (m_num_terms == 2)
        return std::min(m_intersection.docset(0).term_freq(), m_intersection.docset(1).term_freq());
    if (m_slop > 0 && m_num_terms > 2) return m_intersection.docset(m_num_terms - 1).term_freq();
    std::uint32_t least = m_intersection.docset(0).term_freq();
    for (std::size_t k = 1; k < m_num_terms; ++k) least = std::min(least, m_intersection.docset(k).term_freq());
    return least;
}

void PhraseScorer::for_each_pruning(Score threshold, const std::function<Score(DocId, Score)>& callback) {
    PositionMarks& marks = PositionMarks::of_this_thread();
    DocId d = doc();
    while (d != kTerminated) {
        const Score s = score();
        if (s > threshold) threshold = callback(d, s);
        // To the next document that holds the phrase and could pass the threshold. BM25 grows with the count, so
        // the score with the most occurrences the terms allow bounds the document's own.
        for (;;) {
            d = m_intersection.advance();
            if (d == kTerminated) break;
            std::uint32_t need = 0;
            if (m_weight) {
                const std::uint8_t id = m_fieldnorms.fieldnorm_id(d);
                const std::uint32_t most = max_phrase_count();
                need = most <= kMonotoneCount ? pass_count(id, threshold) : kNoPassCount;
                if (need == kNoPassCount) {
                    if (!(m_weight->score(id, most) > threshold)) continue;
                    need = 0;
                } else if (most < need) {
                    continue;
                }
            }
            if (match_at_least(need, marks)) break;
        }
    }
}

std::uint32_t PhraseScorer::pass_count(std::uint8_t id, Score threshold) {
    if (m_pass_threshold[id] == threshold) return m_pass_count[id];
    m_pass_threshold[id] = threshold;
    return m_pass_count[id] = fewest_passing(id, threshold);
}

// score(id, c) = c / (K + c) × w in f32 (Bm25Weight). For c up to kMonotoneCount and K ≥ 0.25 it never falls as c
// grows: from c to c + 1 the exact quotient of the rounded operands moves by K + e + c(e − e') over a positive
// denominator, where e, e' are the roundings of K + c and K + c + 1, each at most (K + c + 1) × 2^-24; with
// c ≤ 1000 the numerator stays above K × (1 − 2^-12) − 0.13 > 0, and rounding the quotient and multiplying by
// w > 0 keep the order. (The loop's bound, the score of the most occurrences, rests on the same growth.) So the
// counts that pass are exactly those from the one found here on; the search starts from the real solution of
// c / (K + c) × w = threshold.
std::uint32_t PhraseScorer::fewest_passing(std::uint8_t id, Score threshold) const {
    const float w = m_weight->weight();
    const float k = m_weight->cache()[id];
    if (!(w > 0.0f) || !std::isfinite(w) || !(k >= 0.25f) || !std::isfinite(k)) return kNoPassCount;
    const auto passes = [&](std::uint32_t c) { return m_weight->score(id, c) > threshold; };
    if (passes(0)) return 0;
    // Here threshold >= 0 (score 0 does not pass it).
    double guess = threshold < w ? static_cast<double>(k) * threshold / (static_cast<double>(w) - threshold)
                                 : kMonotoneCount + 1.0;
    if (!(guess >= 1.0)) guess = 1.0;
    if (guess > kMonotoneCount + 1.0) guess = kMonotoneCount + 1.0;
    auto c = static_cast<std::uint32_t>(std::ceil(guess));
    while (c > 1 && passes(c - 1)) --c;
    while (c <= kMonotoneCount && !passes(c)) ++c;
    return c;
}

Score PhraseScorer::score() {
    if (!m_weight) return 1.0f;
    return m_weight->score(m_fieldnorms.fieldnorm_id(doc()), m_phrase_count);
}

std::optional<std::uint32_t> PhraseScorer::count_two_exact_marked(std::uint32_t need, PositionMarks& map) {
    const std::uint8_t stamp = map.fresh_stamp();
    std::uint8_t* const marks = map.marks();
    // The longer list is marked and the shorter one looked up: a mark costs less than a look-up.
    PostingsWithOffset* marked = &m_intersection.docset(0);
    PostingsWithOffset* probed = &m_intersection.docset(1);
    if (probed->term_freq() > marked->term_freq()) std::swap(marked, probed);
    OrderedWalk marking;
    marked->visit_positions([&](const std::uint32_t* run, std::size_t n, std::uint32_t add) {
        if (marking.ordered()) marking.mark(run, n, add, marks, stamp);
    });
    // In order, every mark lies at or below the last position; out of order, anywhere (masked into the map).
    const bool in_map = marking.ordered() && marking.last() < PositionMarks::kSize;
    map.used_up_to(in_map ? marking.last() + 1 : PositionMarks::kSize);
    if (!in_map) return std::nullopt;
    // Each occurrence takes one looked-up position, so once more of them have missed than the list can spare
    // for `need` occurrences, the count cannot reach it; nor can the walk of these lists, whatever the order of
    // the rest of this one (the marked list holds each position once, and a position without a mark pairs with
    // nothing), so the rest need not be read.
    std::uint32_t count = 0;
    std::int64_t misses = static_cast<std::int64_t>(probed->term_freq()) - need;
    OrderedWalk probing;
    probed->visit_positions([&](const std::uint32_t* run, std::size_t n, std::uint32_t add) {
        if (probing.ordered() && misses >= 0) probing.count(run, n, add, marks, stamp, count, misses);
    });
    // A looked-up position past the map is masked onto another one: such lists are walked instead.
    if (!probing.ordered()) return std::nullopt;
    if (misses < 0) return 0;
    if (probing.last() >= PositionMarks::kSize) return std::nullopt;
    return count;
}

void PhraseScorer::fill_position_lists() {
    if (m_lists_filled) return;
    m_intersection.docset(0).positions(m_left_positions);
    m_intersection.docset(1).positions(m_right_positions);
    m_lists_filled = true;
}

bool PhraseScorer::phrase_match() { return match_at_least(0, PositionMarks::of_this_thread()); }

bool PhraseScorer::match_at_least(std::uint32_t need, PositionMarks& marks) {
    if (m_slop == 0 && m_num_terms == 2) {
        if (const std::optional<std::uint32_t> count = count_two_exact_marked(need, marks)) {
            m_lists_filled = false;
            if (m_weight) m_phrase_count = *count;
            return *count > 0;
        }
    }
    m_lists_filled = true;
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
    fill_position_lists();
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
