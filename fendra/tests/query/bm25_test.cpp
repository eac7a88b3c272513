// BM25: scores, bounds, idf sums and explanations against a reference computed here with the same f32 operations in
// the same order, so any reordering or widening in the engine shows as a bit difference.
#include "fendra/src/query/bm25.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>

#include "fendra-common/src/try.hpp"
#include "fendra/src/query/corpus_statistics.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra {
namespace {

// The subtraction is done in integers before the cast, so n must not exceed big_n or it wraps. For
// n = 1 and big_n = 10 the result is ln(9.5 / 1.5 + 1), about 1.992.
float ref_idf(std::uint64_t n, std::uint64_t big_n) {
    const auto x = static_cast<float>(big_n - n);
    return std::log((x + 0.5f) / (static_cast<float>(n) + 0.5f) + 1.0f);
}
// Keep the grouping as written: regrouping the products can change the last bit. With length 7,
// average 5 and tf 3, norm is (1.05 + 0.25) * 1.2 = 1.56 and the frequency factor 3 / 4.56, about
// 0.658, which then scales 2.2 * idf.
float ref_score(float idf, float average, std::uint8_t id, std::uint32_t tf) {
    const auto f = static_cast<float>(id_to_fieldnorm(id));
    const float norm = ((f * 0.75f) / average + 0.25f) * 1.2f;
    const auto t = static_cast<float>(tf);
    return (t / (norm + t)) * (2.2f * idf);
}

TEST(Bm25, ScoresAreBitIdenticalToTheReference) {
    struct Case {
        std::uint64_t n, big_n;
        float average;
        std::uint8_t id;
        std::uint32_t tf;
    };
    // The rows include a term found in no document, terms found in all of them, a corpus of one
    // document, both ends of the id range and a very high frequency.
    const Case cases[] = {
        {1, 10, 3.5f, 3, 1},       {7, 1000, 455.3f, 160, 12},  {999, 1000, 455.3f, 40, 3},
        {0, 10, 2.0f, 0, 1},       {5, 5, 1.7f, 255, 100000},   {3, 100000, 12.25f, 41, 2},
        {50'000, 100'000, 400.0f, 200, 7},                       {1, 1, 1.0f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.big_n));
        const Bm25Weight w = Bm25Weight::for_one_term(c.n, c.big_n, c.average);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(w.idf_explanation()->value()),
                  std::bit_cast<std::uint32_t>(ref_idf(c.n, c.big_n)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(w.score(c.id, c.tf)),
                  std::bit_cast<std::uint32_t>(ref_score(ref_idf(c.n, c.big_n), c.average, c.id, c.tf)));
        // The frequency factor tf / (norm + tf) cannot exceed 1 while norm is positive, so the
        // weight itself bounds every score.
        EXPECT_EQ(w.max_score(), w.weight());
        const Bm25Weight boosted = w.boost_by(2.5f);
        // The boost goes into the weight before the factor is applied; multiplying a finished
        // score by 2.5 could round differently.
        EXPECT_EQ(boosted.score(c.id, c.tf), w.tf_factor(c.id, c.tf) * (w.weight() * 2.5f));
    }
}

TEST(Bm25, LengthFactorsAreSharedPerAverageAndAlwaysThoseOfTheFormula) {
    // More distinct averages than the engine keeps at once, visited twice in two orders, with the two zeros and a
    // NaN among them: whether a table is fresh or reused, it must hold the formula's bits for its own average.
    std::vector<float> averages{1.0f, 0.0f, -0.0f, std::nanf(""), 455.3f, 3.5f};
    for (int i = 1; i <= 40; ++i) averages.push_back(400.0f + 0.37f * static_cast<float>(i));
    // The list runs forward, backward and forward again, so the latest averages return at once and
    // the earliest only after all the others have been used.
    std::vector<float> order = averages;
    order.insert(order.end(), averages.rbegin(), averages.rend());
    order.insert(order.end(), averages.begin(), averages.end());
    for (const float average : order) {
        SCOPED_TRACE(average);
        const Bm25Weight w = Bm25Weight::for_idf(1.0f, average);
        for (unsigned id = 0; id < 256; ++id) {
            const auto f = static_cast<float>(id_to_fieldnorm(static_cast<std::uint8_t>(id)));
            const float expected = average == 1.0f ? (f * 0.75f + 0.25f) * 1.2f : ((f * 0.75f) / average + 0.25f) * 1.2f;
            // Comparing bits is essential here. NaN never equals itself, while 0.0 equals -0.0
            // although a positive length divided by them gives plus and minus infinity, so the two
            // zeros must not share a table.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(w.cache()[id]), std::bit_cast<std::uint32_t>(expected)) << id;
        }
    }
    // Weights of one average share one table; another average has its own.
    const Bm25Weight a = Bm25Weight::for_one_term(3, 100, 12.5f);
    const Bm25Weight b = Bm25Weight::for_idf(2.0f, 12.5f);
    const Bm25Weight c = Bm25Weight::for_idf(2.0f, 12.75f);
    // The idfs differ, 2.0 for `b` against a computed one for `a`, so only the average decides
    // sharing. Both weights are alive, so equal addresses mean one table.
    EXPECT_EQ(&a.cache(), &b.cache());
    EXPECT_NE(&a.cache(), &c.cache());
}

TEST(Bm25, IdfEdges) {
    // 10.5 / 0.5 + 1 = 22.
    EXPECT_NEAR(bm25_idf(0, 10), std::log(22.0), 1e-6);
    // A term in every document gives ln(0.5 / 10.5 + 1), about 0.047. Without the added 1 the
    // logarithm would be negative and a match would lower the score.
    const float all = bm25_idf(10, 10);
    EXPECT_GT(all, 0.0f);
    EXPECT_LT(all, 0.05f);
    EXPECT_DEATH((void)bm25_idf(5, 3), "3 >= 5");
}

TEST(Bm25, NoScoreWeightGivesOneForASingleTokenDocument) {
    const Bm25Weight w = Bm25Weight::create(Explanation("<no score>", 1.0f), 1.0f);
    EXPECT_EQ(w.weight(), 2.2f);
    // Length 1 at average 1 gives (0.75 + 0.25) * 1.2 = 1.2, so one occurrence scores 1 / 2.2 *
    // 2.2 = 1.
    EXPECT_EQ(w.cache()[1], 1.2f);
    EXPECT_EQ(w.score(1, 1), 1.0f);
    // Neighbouring floats of this size are 128 apart, so the added 0.25 is lost and the exact
    // value depends on how each step rounds.
    EXPECT_EQ(w.cache()[255], 1811939456.0f);
}

TEST(Bm25, MaxScoreBoundsShortFieldsWithHighFrequencies) {
    // Regression: the score of the longest field with the largest frequency (about 1.1579 here) was taken as the
    // bound, yet 45 occurrences in a 45-token field (fieldnorm id 42, rounded down to 44) score above it, and so
    // does any frequency above 1 in a field without norms (every document counts one token).
    const Bm25Weight w = Bm25Weight::create(Explanation("<no score>", 1.0f), 1.0f);
    const float longest = w.score(255, kBm25MaxScoreTermFreq);
    EXPECT_NEAR(longest, 1.1579f, 1e-4);
    // Length 44 gives a norm of 39.9, so the score is 45 / 84.9 * 2.2, about 1.166.
    EXPECT_GT(w.score(fieldnorm_to_id(45), 45), longest);
    EXPECT_GT(w.score(1, 20), longest);
    // The comparison must allow equality: for the largest frequency a small norm such as 1.2
    // vanishes in rounding, the factor becomes exactly 1 and the score equals the bound.
    for (const std::uint32_t tf : {1u, 45u, 1000u, 2013265944u})
        for (int id = 0; id < 256; ++id) ASSERT_LE(w.score(static_cast<std::uint8_t>(id), tf), w.max_score());
}

// Statistics with settable answers. Setting `fail` affects total_tokens only. doc_frequency looks
// terms up by value bytes and ignores the field; at() throws for a term that was not registered,
// so a forgotten entry cannot pass as a frequency of zero.
class FixedStatistics final : public CorpusStatistics {
public:
    std::uint64_t tokens = 0, docs = 0;
    std::map<std::string, std::uint64_t> doc_freqs;
    std::optional<FendraError> fail;
    FendraResult<std::uint64_t> total_tokens(Field) const override {
        if (fail) return std::unexpected(*fail);
        return tokens;
    }
    FendraResult<std::uint64_t> total_docs() const override { return docs; }
    FendraResult<std::uint64_t> doc_frequency(const Term& term) const override {
        const auto v = term.value_bytes();
        return doc_freqs.at(std::string(v.begin(), v.end()));
    }
};

TEST(Bm25, ForTermsUsesTheCorpusAverageAndSumsIdfsOfSeveralTerms) {
    FixedStatistics stats;
    // 35 tokens over 10 documents give the average length of 3.5 expected below.
    stats.tokens = 35;
    stats.docs = 10;
    stats.doc_freqs = {{"a", 1}, {"b", 3}};
    const std::vector<Term> one{Term::from_field_text(Field{0}, "a")};
    const Bm25Weight single = MUST(Bm25Weight::for_terms(stats, one));
    EXPECT_EQ(single.average_fieldnorm(), 3.5f);
    EXPECT_EQ(single.score(4, 2), ref_score(ref_idf(1, 10), 3.5f, 4, 2));

    const std::vector<Term> two{Term::from_field_text(Field{0}, "a"), Term::from_field_text(Field{0}, "b")};
    const Bm25Weight phrase = MUST(Bm25Weight::for_terms(stats, two));
    // Added in term order from zero, about 1.992 + 1.145 = 3.137, to match the float rounding of
    // the sum under test.
    const float sum = 0.0f + ref_idf(1, 10) + ref_idf(3, 10);
    EXPECT_EQ(phrase.idf_explanation()->value(), sum);
    EXPECT_EQ(phrase.idf_explanation()->description(), "idf");
    EXPECT_FALSE(phrase.idf_explanation()->details().has_value());
    EXPECT_EQ(phrase.weight(), 2.2f * sum);

    // From here total_tokens returns this error, and for_terms must hand it back unchanged instead
    // of building a weight.
    stats.fail = FendraError::system_error("disco");
    const auto failed = Bm25Weight::for_terms(stats, one);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "System error.'disco'");

    // Token totals are asked for per field, so one average length cannot serve terms of two
    // fields.
    const std::vector<Term> mixed{Term::from_field_text(Field{0}, "a"), Term::from_field_text(Field{1}, "b")};
    EXPECT_DEATH((void)Bm25Weight::for_terms(stats, mixed), "All terms must belong to the same field.");
    EXPECT_DEATH((void)Bm25Weight::for_terms(stats, {}), "Bm25 requires at least one term");
}

// Tokens and documents both stay 0, so the average is 0 / 0. That is not reported as an error:
// for_terms succeeds and the NaN flows through the norm into each score. The term is still
// registered, with frequency 0, because the lookup would throw otherwise.
TEST(Bm25, AnEmptyCorpusGivesNaNScores) {
    FixedStatistics stats;
    stats.doc_freqs = {{"a", 0}};
    const std::vector<Term> one{Term::from_field_text(Field{0}, "a")};
    const Bm25Weight w = MUST(Bm25Weight::for_terms(stats, one));
    EXPECT_TRUE(std::isnan(w.average_fieldnorm()));
    EXPECT_TRUE(std::isnan(w.score(3, 1)));
}

TEST(Bm25, ExplanationTreeListsItsFactorsInOrder) {
    // Fieldnorm id 7 stands for length 7. The root's three details multiply to the score: 2.2 *
    // ln(18.5 / 2.5 + 1) * 3 / 4.56, about 3.08.
    const Bm25Weight w = Bm25Weight::for_one_term(2, 20, 5.0f);
    const Explanation e = w.explain(7, 3);
    EXPECT_EQ(e.description(), "TermQuery, product of...");
    EXPECT_EQ(e.value(), w.score(7, 3));
    ASSERT_TRUE(e.details());
    ASSERT_EQ(e.details()->size(), 3u);
    EXPECT_EQ((*e.details())[0].description(), "(K1+1)");
    EXPECT_EQ((*e.details())[0].value(), 2.2f);
    const Explanation& idf = (*e.details())[1];
    EXPECT_EQ(idf.description(), "idf, computed as log(1 + (N - n + 0.5) / (n + 0.5))");
    ASSERT_EQ(idf.details()->size(), 2u);
    EXPECT_EQ((*idf.details())[0].description(), "n, number of docs containing this term");
    EXPECT_EQ((*idf.details())[0].value(), 2.0f);
    EXPECT_EQ((*idf.details())[1].description(), "N, total number of docs");
    EXPECT_EQ((*idf.details())[1].value(), 20.0f);
    const Explanation& tf = (*e.details())[2];
    EXPECT_EQ(tf.description(), "freq / (freq + k1 * (1 - b + b * dl / avgdl))");
    EXPECT_EQ(tf.value(), w.tf_factor(7, 3));
    // The inputs of the frequency factor, in the order the tree must list them; the loop compares
    // by position, so reordering either side fails.
    const std::vector<std::pair<std::string, float>> expected{
        {"freq, occurrences of term within document", 3.0f}, {"k1, term saturation parameter", 1.2f},
        {"b, length normalization parameter", 0.75f},        {"dl, length of field", 7.0f},
        {"avgdl, average length of field", 5.0f}};
    ASSERT_EQ(tf.details()->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*tf.details())[i].description(), expected[i].first);
        EXPECT_EQ((*tf.details())[i].value(), expected[i].second);
    }
    // A boost shows in the root's value only.
    const Explanation boosted = w.boost_by(3.0f).explain(7, 3);
    // Exact equality holds because the boost enters the weight first, as in scoring. The details
    // stay as they were, so their product is the unboosted score.
    EXPECT_EQ(boosted.value(), (w.weight() * 3.0f) * w.tf_factor(7, 3));
    EXPECT_EQ(*boosted.details(), *e.details());
    // Without an idf explanation the root has two details.
    EXPECT_EQ(Bm25Weight::for_idf(1.0f, 2.0f).explain(1, 1).details()->size(), 2u);
}

}  // namespace
}  // namespace fendra
