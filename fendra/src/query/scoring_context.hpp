#pragma once
// ScoringContext: what Query::weight binds a query to. Enabled: scores are wanted and the weights read BM25
// statistics from the corpus statistics (the searcher's own, or a caller's). Disabled: only the set of matching
// documents matters, so weights skip statistics and ask the postings for less. The schema is reachable in both.
#include "fendra/src/schema/schema.hpp"

namespace fendra {

class CorpusStatistics;
class Searcher;

class ScoringContext {
public:
    // Scores wanted, statistics from the searcher itself.
    [[nodiscard]] static ScoringContext enabled(const Searcher& searcher);
    // Scores wanted, statistics from `statistics` (a test's fixed counts, a distributed total).
    [[nodiscard]] static ScoringContext enabled_with(const CorpusStatistics& statistics, Schema schema,
                                                     const Searcher* searcher = nullptr) {
        return ScoringContext(&statistics, searcher, std::move(schema));
    }
    [[nodiscard]] static ScoringContext disabled(Schema schema, const Searcher* searcher = nullptr) {
        return ScoringContext(nullptr, searcher, std::move(schema));
    }

    [[nodiscard]] bool is_scoring_enabled() const noexcept { return m_statistics != nullptr; }
    // Null when scoring is disabled.
    [[nodiscard]] const CorpusStatistics* statistics() const noexcept { return m_statistics; }
    // May be null (disabled without a searcher, or statistics given without one).
    [[nodiscard]] const Searcher* searcher() const noexcept { return m_searcher; }
    [[nodiscard]] const Schema& schema() const noexcept { return m_schema; }

private:
    ScoringContext(const CorpusStatistics* statistics, const Searcher* searcher, Schema schema)
        : m_statistics(statistics), m_searcher(searcher), m_schema(std::move(schema)) {}

    const CorpusStatistics* m_statistics;
    const Searcher* m_searcher;
    Schema m_schema;
};

}  // namespace fendra
