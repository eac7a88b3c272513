#pragma once
// Bm25Weight: BM25 with K1 = 1.2 and B = 0.75 in 32-bit float. Built once per query and searcher from the corpus
// statistics, it scores a (fieldnorm id, term frequency) pair with one table look-up, one addition, one division
// and one multiplication, gives the bound pruning relies on, and explains a score. The postings use the same type
// for the block-max data they write and read, so scores and bounds come from one formula.
//
// Every operation runs in f32 in a fixed order (the build uses -ffp-contract=off), so a score is bit-identical
// wherever it is computed: the block bounds stored beside the postings and the scores they bound agree exactly.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/fieldnorm/fieldnorm_code.hpp"
#include "fendra/src/query/explanation.hpp"

namespace fendra {

class CorpusStatistics;
class Term;

inline constexpr float kBm25K1 = 1.2f;
inline constexpr float kBm25B = 0.75f;
// The term frequency max_score assumes: the largest count of the fieldnorm table (2013265920.0 as a float).
inline constexpr std::uint32_t kBm25MaxScoreTermFreq = 2013265944u;

// ln(((N − n) + 0.5) / (n + 0.5) + 1) in f32; N − n is taken as an integer first. Requires n <= N: a term cannot
// be in more documents than exist (both counts include deleted documents); a violation ends the process.
[[nodiscard]] float bm25_idf(std::uint64_t doc_freq, std::uint64_t num_docs);

class Bm25Weight {
public:
    // The weight of one term found in n of N documents, fields of average length `average_fieldnorm`.
    [[nodiscard]] static Bm25Weight for_one_term(std::uint64_t doc_freq, std::uint64_t num_docs,
                                                 float average_fieldnorm);
    // The weight of a non-empty list of terms of one field (a phrase sums their idfs). Statistics errors are
    // returned as they are.
    [[nodiscard]] static FendraResult<Bm25Weight> for_terms(const CorpusStatistics& statistics,
                                                            std::span<const Term> terms);
    // weight = the explanation's value × 2.2.
    [[nodiscard]] static Bm25Weight create(Explanation idf_explanation, float average_fieldnorm);
    // The same weight without an idf explanation: what the postings writer needs per term, with no text built.
    [[nodiscard]] static Bm25Weight for_idf(float idf, float average_fieldnorm);

    [[nodiscard]] Bm25Weight boost_by(float boost) const;

    // tf / (length factor + tf): the score without the weight; the postings writer compares it inside a block.
    [[nodiscard]] float tf_factor(std::uint8_t fieldnorm_id, std::uint32_t term_freq) const noexcept {
        const auto t = static_cast<float>(term_freq);
        return t / ((*m_cache)[fieldnorm_id] + t);
    }
    [[nodiscard]] float score(std::uint8_t fieldnorm_id, std::uint32_t term_freq) const noexcept {
        return tf_factor(fieldnorm_id, term_freq) * m_weight;
    }
    // An upper bound of every score of this weight: tf / (length factor + tf) stays below 1 for every length and
    // frequency, so the weight itself bounds them. (The score of the longest field with the largest frequency,
    // score(255, kBm25MaxScoreTermFreq), is no bound: a short field with a high frequency scores above it, as in
    // every field that keeps no norms, where each document counts one token.)
    [[nodiscard]] float max_score() const noexcept { return m_weight; }
    [[nodiscard]] Explanation explain(std::uint8_t fieldnorm_id, std::uint32_t term_freq) const;

    [[nodiscard]] float weight() const noexcept { return m_weight; }
    [[nodiscard]] float average_fieldnorm() const noexcept { return m_average_fieldnorm; }
    // Null for a weight built without one (for_idf).
    [[nodiscard]] const Explanation* idf_explanation() const noexcept { return m_idf_explanation.get(); }
    [[nodiscard]] const std::array<float, 256>& cache() const noexcept { return *m_cache; }
    // The same length factors with another idf (they depend only on the average).
    [[nodiscard]] Bm25Weight with_idf(float idf) const;

private:
    Bm25Weight(std::shared_ptr<const Explanation> idf_explanation, float weight, float average_fieldnorm);
    Bm25Weight(std::shared_ptr<const Explanation> idf_explanation, float weight, float average_fieldnorm,
               std::shared_ptr<const std::array<float, 256>> cache)
        : m_idf_explanation(std::move(idf_explanation)),
          m_cache(std::move(cache)),
          m_weight(weight),
          m_average_fieldnorm(average_fieldnorm) {}

    // Both immutable and shared by the copies every scorer takes, so a copy costs two reference counts.
    std::shared_ptr<const Explanation> m_idf_explanation;
    std::shared_ptr<const std::array<float, 256>> m_cache;  // K1 × (1 − B + B × fieldnorm(id) / average), by id
    float m_weight;
    float m_average_fieldnorm;
};

}  // namespace fendra
