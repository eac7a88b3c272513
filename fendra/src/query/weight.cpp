/*
 * Default drivers of a weight over one segment. Each builds its own scorer through the virtual
 * scorer() and hands it either to its own counting call or to one of the loops in weight.hpp. A
 * scorer that cannot be built ends the driver with that error before any callback has run.
 */
#include "fendra/src/query/weight.hpp"

#include <string>

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"

namespace fendra {

FendraError does_not_match(DocId doc) {
    return FendraError::invalid_argument("Document #(" + std::to_string(doc) + ") does not match");
}

FendraResult<std::uint32_t> Weight::count(const SegmentReader& reader) const {
    std::unique_ptr<Scorer> s = TRY(scorer(reader, 1.0f));
    // A reader without an alive bitset has nothing to filter out, so the count needs no check
    // against it.
    if (const auto& alive = reader.alive_bitset()) return s->count(*alive);
    return s->count_including_deleted();
}

FendraResult<void> Weight::for_each(const SegmentReader& reader, const ScoredDocCallback& callback) const {
    std::unique_ptr<Scorer> s = TRY(scorer(reader, 1.0f));
    run_for_each(*s, callback);
    return {};
}

FendraResult<void> Weight::for_each_no_score(const SegmentReader& reader, const DocRunCallback& callback) const {
    std::unique_ptr<Scorer> s = TRY(scorer(reader, 1.0f));
    run_for_each_no_score(*s, callback);
    return {};
}

FendraResult<void> Weight::for_each_pruning(Score threshold, const SegmentReader& reader,
                                            const PruningCallback& callback) const {
    std::unique_ptr<Scorer> s = TRY(scorer(reader, 1.0f));
    run_for_each_pruning(*s, threshold, callback);
    return {};
}

}  // namespace fendra
