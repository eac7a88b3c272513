#include "fendra/src/indexer/term_delete_target.hpp"

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"

namespace fendra::indexer {
namespace {

class TermDeleteTarget final : public DeleteTarget {
public:
    explicit TermDeleteTarget(Term term) : m_term(std::move(term)) {}

    FendraResult<void> for_each_no_score(const SegmentReader& reader, const DocRunCallback& callback) const override {
        const auto inverted = TRY(reader.inverted_index(m_term.field()));
        const std::optional<TermInfo> info = TRY(inverted->get_term_info(m_term));
        if (!info) return {};
        BlockSegmentPostings postings = TRY(inverted->read_block_postings(*info, IndexRecordOption::Basic));
        for (auto docs = postings.docs(); !docs.empty(); docs = postings.docs()) {
            callback(docs);
            postings.advance();
        }
        return {};
    }

private:
    Term m_term;
};

}  // namespace

FendraResult<std::shared_ptr<const DeleteTarget>> term_delete_target(const Schema& schema, Term term) {
    // A term of another schema is a caller mistake that must not end the process: it matches nothing here.
    if (term.field().id >= schema.num_fields()) {
        return std::unexpected(FendraError::field_not_found("field id " + std::to_string(term.field().id)));
    }
    const FieldEntry& entry = schema.entry(term.field());
    if (!entry.is_indexed()) {
        return std::unexpected(FendraError::schema_error("Field " + debug_quoted(entry.name()) + " is not indexed."));
    }
    return std::make_shared<const TermDeleteTarget>(std::move(term));
}

}  // namespace fendra::indexer
