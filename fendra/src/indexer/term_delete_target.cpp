#include "fendra/src/indexer/term_delete_target.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/postings_pass.hpp"
#include "fendra/src/query/scoring_context.hpp"
#include "fendra/src/query/term_query.hpp"

namespace fendra::indexer {
namespace {

class WeightDeleteTarget final : public DeleteTarget {
public:
    explicit WeightDeleteTarget(std::unique_ptr<Weight> weight) : m_weight(std::move(weight)) {}

    FendraResult<void> for_each_no_score(const SegmentReader& reader, const DocRunCallback& callback) const override {
        // A delete must reach every document holding the term: a damaged list fails it rather than leave some.
        return checked_postings_pass(reader, [&] { return m_weight->for_each_no_score(reader, callback); });
    }

private:
    std::unique_ptr<Weight> m_weight;
};

}  // namespace

FendraResult<std::shared_ptr<const DeleteTarget>> term_delete_target(const Schema& schema, Term term) {
    // A term of another schema is a caller mistake that must not end the process: it matches nothing here.
    if (term.field().id >= schema.num_fields()) {
        return std::unexpected(FendraError::field_not_found("field id " + std::to_string(term.field().id)));
    }
    const TermQuery query(std::move(term), IndexRecordOption::Basic);
    std::unique_ptr<Weight> weight = TRY(query.weight(ScoringContext::disabled(schema)));
    return std::make_shared<const WeightDeleteTarget>(std::move(weight));
}

}  // namespace fendra::indexer
