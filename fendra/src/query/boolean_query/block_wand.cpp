#include "fendra/src/query/boolean_query/block_wand.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace fendra {

namespace {

// One entry of the working list: the scorers themselves never move, only these small entries do.
struct Entry {
    TermScorer* scorer;
    Score max_score;  // fixed when the list is built
    [[nodiscard]] DocId doc() const { return scorer->doc(); }
};

// Lists this short are sorted by insertion (each new entry moves left past every strictly greater doc), longer
// ones by a stable merge sort; both keep equal docs in their order.
constexpr std::size_t kInsertionSortMax = 20;

void sort_by_doc(std::vector<Entry>& list) {
    if (list.size() <= kInsertionSortMax) {
        for (std::size_t i = 1; i < list.size(); ++i) {
            const Entry e = list[i];
            const DocId d = e.doc();
            std::size_t j = i;
            while (j > 0 && list[j - 1].doc() > d) {
                list[j] = list[j - 1];
                --j;
            }
            list[j] = e;
        }
    } else {
        std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.doc() < b.doc(); });
    }
}

// The entry at `pos` moved forward: swap it towards the end while its right neighbour stands strictly lower.
void restore_order(std::vector<Entry>& list, std::size_t pos) {
    while (pos + 1 < list.size() && list[pos + 1].doc() < list[pos].doc()) {
        std::swap(list[pos], list[pos + 1]);
        ++pos;
    }
}

struct Pivot {
    std::size_t before_pivot_len;
    std::size_t pivot_len;
    DocId pivot_doc;
};

// The lowest document whose max-score prefix sum can exceed the threshold, or none.
std::optional<Pivot> find_pivot(const std::vector<Entry>& list, Score threshold) {
    Score sum = 0.0f;
    for (std::size_t i = 0; i < list.size(); ++i) {
        sum += list[i].max_score;
        if (sum > threshold) {
            const DocId pivot_doc = list[i].doc();
            if (pivot_doc == kTerminated) return std::nullopt;
            std::size_t pivot_len = i + 1;
            while (pivot_len < list.size() && list[pivot_len].doc() == pivot_doc) ++pivot_len;
            return Pivot{i, pivot_len, pivot_doc};
        }
    }
    return std::nullopt;
}

// The blocks in view cannot beat the threshold: move the scorer with the largest bound past them.
void skip_past_blocks(std::vector<Entry>& list, const Pivot& p) {
    std::size_t candidate = p.pivot_len - 1;
    for (std::size_t j = p.pivot_len - 1; j-- > 0;)
        if (list[j].max_score > list[candidate].max_score) candidate = j;
    DocId target = kTerminated;
    for (std::size_t j = 0; j < p.pivot_len; ++j) target = std::min(target, list[j].scorer->last_doc_in_block());
    if (target != kTerminated) target += 1;
    for (std::size_t j = p.pivot_len; j < list.size(); ++j) target = std::min(target, list[j].doc());
    list[candidate].scorer->seek(target);
    restore_order(list, candidate);
}

// Seeks the entries before the pivot onto it; false when one did not land there (it was moved on or removed).
bool align_on_pivot(std::vector<Entry>& list, const Pivot& p) {
    for (std::size_t j = p.before_pivot_len; j-- > 0;) {
        const DocId d = list[j].scorer->seek(p.pivot_doc);
        if (d == p.pivot_doc) continue;
        if (d == kTerminated) {
            list[j] = list.back();
            list.pop_back();
        }
        if (j < list.size()) restore_order(list, j);
        return false;
    }
    return true;
}

}  // namespace

void block_wand(std::vector<TermScorer> scorers, Score threshold, const PruningCallback& callback) {
    std::vector<Entry> list;
    list.reserve(scorers.size());
    for (TermScorer& s : scorers) list.push_back(Entry{&s, s.max_score()});
    sort_by_doc(list);
    for (;;) {
        const std::optional<Pivot> pivot = find_pivot(list, threshold);
        if (!pivot) return;
        Score block_max_sum = -0.0f;
        for (std::size_t j = 0; j < pivot->pivot_len; ++j) {
            list[j].scorer->skip_to_block(pivot->pivot_doc);
            block_max_sum += list[j].scorer->block_max_score();
        }
        if (block_max_sum <= threshold) {
            skip_past_blocks(list, *pivot);
            continue;
        }
        if (!align_on_pivot(list, *pivot)) continue;
        Score score = -0.0f;
        for (std::size_t j = 0; j < pivot->pivot_len; ++j) score += list[j].scorer->score();
        if (score > threshold) threshold = callback(pivot->pivot_doc, score);
        for (std::size_t j = 0; j < pivot->pivot_len; ++j) list[j].scorer->advance();
        for (std::size_t i = 0; i < list.size();) {
            if (list[i].doc() == kTerminated) {
                list[i] = list.back();
                list.pop_back();
            } else {
                ++i;
            }
        }
        sort_by_doc(list);
    }
}

void block_wand_single(TermScorer scorer, Score threshold, const PruningCallback& callback) {
    DocId d = scorer.doc();
    for (;;) {
        while (scorer.block_max_score() < threshold) {
            const DocId last = scorer.last_doc_in_block();
            if (last == kTerminated) return;
            d = last + 1;
            scorer.skip_to_block(d);
        }
        d = scorer.seek(d);
        if (d == kTerminated) return;
        for (;;) {
            const Score s = scorer.score();
            if (s > threshold) threshold = callback(d, s);
            if (d == scorer.last_doc_in_block()) {
                d += 1;
                scorer.skip_to_block(d);
                break;
            }
            d = scorer.advance();
            if (d == kTerminated) return;
        }
    }
}

}  // namespace fendra
