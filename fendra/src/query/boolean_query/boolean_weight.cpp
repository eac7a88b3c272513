/*
 * Builds one segment's scorer from the clause weights and drives it for collection, counting or
 * explanation. Clause scorers are first sorted by role, then each role is merged into one, and the
 * merged parts are combined with the exclusion outermost. The combined result travels as a
 * UnionPlan, which stays a list of term scorers as long as possible, so the pruning driver can
 * pick a faster loop; the other paths box it into a single scorer.
 */
#include "fendra/src/query/boolean_query/boolean_weight.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/query/boolean_query/block_wand.hpp"
#include "fendra/src/query/boolean_query/conjunction_pruning.hpp"
#include "fendra/src/query/exclusion.hpp"
#include "fendra/src/query/intersection.hpp"
#include "fendra/src/query/required_optional.hpp"
#include "fendra/src/query/term_scorer.hpp"
#include "fendra/src/query/term_weight.hpp"
#include "fendra/src/query/union.hpp"

namespace fendra {

namespace {

// One segment's clause scorers sorted by role, each list in clause order. The lists are moved out
// as the tree is built, so each is used once.
struct PerOccur {
    std::vector<std::unique_ptr<Scorer>> should;
    std::vector<std::unique_ptr<Scorer>> must;
    std::vector<std::unique_ptr<Scorer>> must_not;
};

FendraResult<PerOccur> per_occur_scorers(const std::vector<WeightClause>& weights, const SegmentReader& reader,
                                         float boost) {
    PerOccur out;
    for (const auto& [occur, weight] : weights) {
        // The first clause that fails ends the build with its error, and the scorers already
        // opened are released with the local lists.
        std::unique_ptr<Scorer> s = TRY(weight->scorer(reader, boost));
        switch (occur) {
            case Occur::Should: out.should.push_back(std::move(s)); break;
            case Occur::Must: out.must.push_back(std::move(s)); break;
            case Occur::MustNot: out.must_not.push_back(std::move(s)); break;
        }
    }
    return out;
}

// A must clause on a word the segment does not hold: then nothing in the segment matches, and the other clauses'
// postings need not be opened (for a rare word beside frequent ones, they were most of the segment's cost). The
// words' dictionary entries come from the statistics pass, so asking costs no look-up.
FendraResult<bool> lacks_a_required_word(const std::vector<WeightClause>& weights, const SegmentReader& reader) {
    for (const auto& [occur, weight] : weights) {
        if (occur != Occur::Must) continue;
        // Only direct term weights are recognised. A required term inside another weight, such as
        // a boosted one, is passed over, so false does not prove that every required word is
        // present.
        if (const auto* term = dynamic_cast<const TermWeight*>(weight.get()))
            if (!TRY(term->term_info(reader))) return true;
    }
    return false;
}

// The score mode is a template argument of the scorer, so the runtime value is turned into one of
// two concrete types here.
std::unique_ptr<Scorer> required_with_optional(std::unique_ptr<Scorer> required, std::unique_ptr<Scorer> optional,
                                               ScoreMode mode) {
    if (mode == ScoreMode::SumScore)
        return std::make_unique<RequiredWithOptionalScorer<ScoreMode::SumScore>>(std::move(required),
                                                                                 std::move(optional));
    return std::make_unique<RequiredWithOptionalScorer<ScoreMode::UnitScore>>(std::move(required),
                                                                              std::move(optional));
}

}  // namespace

UnionPlan scorer_union(std::vector<std::unique_ptr<Scorer>> scorers, ScoreMode mode) {
    FENDRA_CHECK(!scorers.empty(), "assertion failed: !scorers.is_empty()");
    if (scorers.size() == 1) return UnionPlan::single(std::move(scorers.front()));
    bool all_terms = true;
    // The types of all scorers are checked before any is unwrapped: the loop below moves the term
    // scorers out of their boxes, after which the boxed list could no longer be handed to the
    // general union.
    for (const auto& s : scorers) all_terms = all_terms && s->as<TermScorer>() != nullptr;
    if (!all_terms) return UnionPlan::single(make_buffered_union(std::move(scorers), mode));
    std::vector<TermScorer> terms;
    terms.reserve(scorers.size());
    bool all_read = true;
    for (auto& s : scorers) {
        terms.push_back(std::move(*s->as<TermScorer>()));
        // One term scorer without frequencies is enough to rule out the list form for all. The
        // scorers are already unwrapped by then, so the union takes them by value.
        all_read = all_read && terms.back().frequency_mode() == FreqReadingOption::ReadFreq;
    }
    if (all_read) return UnionPlan::term_list(std::move(terms));
    return UnionPlan::single(make_buffered_union(std::move(terms), mode));
}

// A single scorer is handed back unchanged, so the mode has an effect only when the plan is still
// a list.
std::unique_ptr<Scorer> box_union_plan(UnionPlan plan, ScoreMode mode) {
    if (auto* single = std::get_if<std::unique_ptr<Scorer>>(&plan.plan)) return std::move(*single);
    return make_buffered_union(std::move(std::get<std::vector<TermScorer>>(plan.plan)), mode);
}

FendraResult<UnionPlan> BooleanWeight::complex_scorer(const SegmentReader& reader, float boost,
                                                      ScoreMode mode) const {
    if (TRY(lacks_a_required_word(m_weights, reader))) return UnionPlan::single(std::make_unique<EmptyScorer>());
    PerOccur scorers = TRY(per_occur_scorers(m_weights, reader, boost));
    std::optional<UnionPlan> should;
    // The list is tested first because scorer_union treats an empty one as a fatal fault; an unset
    // optional stands for no should clauses.
    if (!scorers.should.empty()) should = scorer_union(std::move(scorers.should), mode);
    // Exclusion never scores.
    std::unique_ptr<Scorer> excluded;
    if (!scorers.must_not.empty())
        excluded = box_union_plan(scorer_union(std::move(scorers.must_not), ScoreMode::UnitScore),
                                  ScoreMode::UnitScore);
    std::unique_ptr<Scorer> must;
    if (!scorers.must.empty()) must = intersect_scorers(std::move(scorers.must));

    // Starts as an empty term list, but every branch below either assigns it or returns.
    UnionPlan positive;
    if (should && must) {
        // Without scoring the should clauses cannot change which documents match: they are dropped unread.
        positive = m_scoring_enabled
                       ? UnionPlan::single(required_with_optional(std::move(must),
                                                                  box_union_plan(std::move(*should), mode), mode))
                       : UnionPlan::single(std::move(must));
    } else if (must) {
        positive = UnionPlan::single(std::move(must));
    } else if (should) {
        positive = std::move(*should);
    } else {
        // With neither should nor must clauses there is nothing to exclude from, so must-not
        // clauses alone match no document.
        return UnionPlan::single(std::make_unique<EmptyScorer>());
    }
    if (excluded)
        return UnionPlan::single(
            std::make_unique<ExclusionScorer>(box_union_plan(std::move(positive), mode), std::move(excluded)));
    // A term list can leave only from here, and only for should clauses alone: two should words
    // give a list, while the same two with a must or must-not clause give a single scorer.
    return positive;
}

FendraResult<std::unique_ptr<Scorer>> BooleanWeight::scorer(const SegmentReader& reader, float boost) const {
    if (m_weights.empty()) return std::make_unique<EmptyScorer>();
    if (m_weights.size() == 1) {
        const auto& [occur, weight] = m_weights.front();
        if (occur == Occur::MustNot) return std::make_unique<EmptyScorer>();
        return weight->scorer(reader, boost);
    }
    // With scoring off, UnitScore replaces the weight's own mode.
    const ScoreMode mode = m_scoring_enabled ? m_mode : ScoreMode::UnitScore;
    return box_union_plan(TRY(complex_scorer(reader, boost, mode)), mode);
}

FendraResult<Explanation> BooleanWeight::explain(const SegmentReader& reader, DocId doc) const {
    std::unique_ptr<Scorer> s = TRY(scorer(reader, 1.0f));
    // The seek must come before score() below, which reads the score of the document the scorer
    // stands on. Landing on a later document means this one does not match.
    if (s->seek(doc) != doc) return std::unexpected(does_not_match(doc));
    if (!m_scoring_enabled) return Explanation("BooleanQuery with no scoring", 1.0f);
    // The total comes from the scorer itself and is not added up from the details, so it is the
    // value a search through this scorer gives.
    Explanation root("BooleanClause. sum of ...", s->score());
    for (const auto& [occur, weight] : m_weights) {
        if (occur == Occur::MustNot) continue;
        // A should clause that does not match this document explains nothing; its error is not the query's.
        if (FendraResult<Explanation> child = weight->explain(reader, doc)) root.add_detail(std::move(*child));
    }
    return root;
}

FendraResult<void> BooleanWeight::for_each(const SegmentReader& reader, const ScoredDocCallback& callback) const {
    // Goes to complex_scorer even for one clause; a lone should clause still comes back as its own
    // scorer, since a union of one is not wrapped.
    std::unique_ptr<Scorer> s = box_union_plan(TRY(complex_scorer(reader, 1.0f, m_mode)), m_mode);
    run_for_each(*s, callback);
    return {};
}

FendraResult<void> BooleanWeight::for_each_no_score(const SegmentReader& reader,
                                                    const DocRunCallback& callback) const {
    std::unique_ptr<Scorer> s =
        box_union_plan(TRY(complex_scorer(reader, 1.0f, ScoreMode::UnitScore)), ScoreMode::UnitScore);
    run_for_each_no_score(*s, callback);
    return {};
}

FendraResult<void> BooleanWeight::for_each_pruning(Score threshold, const SegmentReader& reader,
                                                   const PruningCallback& callback) const {
    UnionPlan plan = TRY(complex_scorer(reader, 1.0f, m_mode));
    // The list form is tested first, since block_wand consumes the term scorers by value and needs
    // no tree.
    if (auto* terms = std::get_if<std::vector<TermScorer>>(&plan.plan)) {
        block_wand(std::move(*terms), threshold, callback);
        return {};
    }
    // Borrowed from the plan, which keeps ownership and must outlive the loops below.
    Scorer& scorer = *std::get<std::unique_ptr<Scorer>>(plan.plan);
    // A conjunction of words runs its loop on the concrete type (no virtual call per document), passing over the
    // rarest word's documents that cannot beat the threshold.
    if (auto* conjunction = scorer.as<TermIntersection>()) {
        // Both loops are given the caller's starting threshold and raise it themselves from the
        // callback's answers.
        conjunction_pruning(*conjunction, threshold, callback);
        return {};
    }
    run_for_each_pruning(scorer, threshold, callback);
    return {};
}

}  // namespace fendra
