/*
 * Computes BM25 in two parts: a weight of 2.2 × idf, and a table of 256 length factors that
 * depends only on the average field length. The factories differ in where the idf comes from and
 * whether an explanation of it is kept; with_idf hands its own table on, while a weight built from
 * an average looks the table up per thread. Counts that contradict each other end the process,
 * whereas failing statistics are returned as errors.
 */
#include "fendra/src/query/bm25.hpp"

#include <bit>
#include <cmath>
#include <string>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/query/corpus_statistics.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra {

namespace {

// (K1 + 1) as one literal: 1.0f + 1.2f would round differently.
constexpr float kK1PlusOne = 2.2f;

// Guards the unsigned subtraction in bm25_idf, which would wrap to a huge count. The message
// states the condition that did not hold, such as 3 >= 5.
void check_doc_freq(std::uint64_t doc_freq, std::uint64_t num_docs) {
    if (num_docs < doc_freq) fatal(std::to_string(num_docs) + " >= " + std::to_string(doc_freq));
}

// Entry i = ((fieldnorm(i) × 0.75) / average + 0.25) × 1.2. The division is left out for an average of 1.0, which
// gives the same bits.
std::array<float, 256> compute_cache(float average_fieldnorm) {
    std::array<float, 256> cache;
    if (average_fieldnorm == 1.0f) {
        for (std::size_t i = 0; i < 256; ++i) {
            const auto f = static_cast<float>(id_to_fieldnorm(static_cast<std::uint8_t>(i)));
            cache[i] = (f * kBm25B + 0.25f) * kBm25K1;
        }
    } else {
        for (std::size_t i = 0; i < 256; ++i) {
            const auto f = static_cast<float>(id_to_fieldnorm(static_cast<std::uint8_t>(i)));
            // With an average of 10, a length of 20 gives (15 / 10 + 0.25) × 1.2 = 2.1 and a
            // length of 10 gives 1.2, so a longer field needs more occurrences for the same score.
            cache[i] = ((f * kBm25B) / average_fieldnorm + 0.25f) * kBm25K1;
        }
    }
    return cache;
}

// The length factors depend only on the average, and a search needs them for every term and, for the block bounds,
// for every segment's own average: 256 divisions each time. The last few tables are kept per thread (no lock) and
// shared, keyed by the average's bits, so a table found here is the one compute_cache would build.
std::shared_ptr<const std::array<float, 256>> length_factors(float average_fieldnorm) {
    struct Entry {
        std::uint32_t bits = 0;
        std::shared_ptr<const std::array<float, 256>> table;
    };
    thread_local std::array<Entry, 16> recent;
    thread_local std::size_t next = 0;
    const auto bits = std::bit_cast<std::uint32_t>(average_fieldnorm);
    // An unused entry has bits 0, the same as an average of 0.0, so the table pointer is tested
    // too. Comparing bits also lets a NaN average find its table, which a float comparison never
    // would.
    for (const Entry& e : recent)
        if (e.table && e.bits == bits) return e.table;
    auto table = std::make_shared<const std::array<float, 256>>(compute_cache(average_fieldnorm));
    // Entries are replaced in order of insertion, not of use; a table pushed out lives on in the
    // weights that share it.
    recent[next] = {bits, table};
    next = (next + 1) % recent.size();
    return table;
}

}  // namespace

float bm25_idf(std::uint64_t doc_freq, std::uint64_t num_docs) {
    check_doc_freq(doc_freq, num_docs);
    const auto x = static_cast<float>(num_docs - doc_freq);
    // The + 1 keeps the logarithm from going negative even for a term in every document: 4 of 4
    // gives ln(0.5 / 4.5 + 1), about 0.105.
    return std::log((x + 0.5f) / (static_cast<float>(doc_freq) + 0.5f) + 1.0f);
}

Bm25Weight::Bm25Weight(std::shared_ptr<const Explanation> idf_explanation, float weight, float average_fieldnorm)
    : m_idf_explanation(std::move(idf_explanation)),
      m_cache(length_factors(average_fieldnorm)),
      m_weight(weight),
      m_average_fieldnorm(average_fieldnorm) {}

Bm25Weight Bm25Weight::with_idf(float idf) const {
    // Starts from the idf alone, so an earlier boost is not carried over.
    return Bm25Weight(nullptr, kK1PlusOne * idf, m_average_fieldnorm, m_cache);
}

Bm25Weight Bm25Weight::for_one_term(std::uint64_t doc_freq, std::uint64_t num_docs, float average_fieldnorm) {
    const float idf = bm25_idf(doc_freq, num_docs);
    Explanation explanation("idf, computed as log(1 + (N - n + 0.5) / (n + 0.5))", idf);
    explanation.add_detail(Explanation("n, number of docs containing this term", static_cast<float>(doc_freq)));
    explanation.add_detail(Explanation("N, total number of docs", static_cast<float>(num_docs)));
    return Bm25Weight(std::make_shared<const Explanation>(std::move(explanation)), kK1PlusOne * idf,
                      average_fieldnorm);
}

FendraResult<Bm25Weight> Bm25Weight::for_terms(const CorpusStatistics& statistics, std::span<const Term> terms) {
    if (terms.empty()) fatal("Bm25 requires at least one term");
    const Field field = terms.front().field();
    // One average length serves the whole list, so a term of a second field would be measured
    // against the wrong one.
    for (const Term& term : terms)
        if (term.field() != field) fatal("All terms must belong to the same field.");
    const std::uint64_t total_tokens = TRY(statistics.total_tokens(field));
    const std::uint64_t total_docs = TRY(statistics.total_docs());
    // No guard: an empty corpus gives 0/0, a NaN average, and NaN scores that no pruning driver reports.
    const float average = static_cast<float>(total_tokens) / static_cast<float>(total_docs);
    if (terms.size() == 1) {
        const std::uint64_t doc_freq = TRY(statistics.doc_frequency(terms.front()));
        return for_one_term(doc_freq, total_docs, average);
    }
    float idf_sum = 0.0f;
    // A term listed twice adds its idf twice.
    for (const Term& term : terms) {
        const std::uint64_t doc_freq = TRY(statistics.doc_frequency(term));
        idf_sum += bm25_idf(doc_freq, total_docs);
    }
    return Bm25Weight(std::make_shared<const Explanation>("idf", idf_sum), kK1PlusOne * idf_sum, average);
}

Bm25Weight Bm25Weight::create(Explanation idf_explanation, float average_fieldnorm) {
    // Read before the explanation is moved from on the next line.
    const float weight = idf_explanation.value() * kK1PlusOne;
    return Bm25Weight(std::make_shared<const Explanation>(std::move(idf_explanation)), weight, average_fieldnorm);
}

Bm25Weight Bm25Weight::for_idf(float idf, float average_fieldnorm) {
    return Bm25Weight(nullptr, kK1PlusOne * idf, average_fieldnorm);
}

Bm25Weight Bm25Weight::boost_by(float boost) const {
    // The copy shares the table and the idf explanation, so in explain the boost shows only in the
    // root's value.
    Bm25Weight boosted = *this;
    boosted.m_weight = m_weight * boost;
    return boosted;
}

Explanation Bm25Weight::explain(std::uint8_t fieldnorm_id, std::uint32_t term_freq) const {
    const auto t = static_cast<float>(term_freq);
    // The same steps as tf_factor, so the root's value equals score() for the same pair.
    const float factor = t / ((*m_cache)[fieldnorm_id] + t);
    Explanation tf_node("freq / (freq + k1 * (1 - b + b * dl / avgdl))", factor);
    tf_node.add_detail(Explanation("freq, occurrences of term within document", t));
    tf_node.add_detail(Explanation("k1, term saturation parameter", kBm25K1));
    tf_node.add_detail(Explanation("b, length normalization parameter", kBm25B));
    tf_node.add_detail(Explanation("dl, length of field", static_cast<float>(id_to_fieldnorm(fieldnorm_id))));
    tf_node.add_detail(Explanation("avgdl, average length of field", m_average_fieldnorm));
    Explanation root("TermQuery, product of...", m_weight * factor);
    root.add_detail(Explanation("(K1+1)", kK1PlusOne));
    if (m_idf_explanation) root.add_detail(*m_idf_explanation);
    root.add_detail(std::move(tf_node));
    return root;
}

}  // namespace fendra
