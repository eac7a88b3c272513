#pragma once
// TermQuery: the documents holding one exact term of one field, scored with BM25. The leaf of nearly every query;
// the index writer's delete by term runs one with scoring disabled.
#include "fendra/src/query/query.hpp"
#include "fendra/src/query/term_weight.hpp"
#include "fendra/src/schema/field_options.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra {

class TermQuery final : public Query {
public:
    // The term carries its 5-byte field and type header (built by the Term constructors).
    TermQuery(Term term, IndexRecordOption record_option)
        : m_term(std::move(term)), m_record_option(record_option) {}

    [[nodiscard]] const Term& term() const noexcept { return m_term; }
    [[nodiscard]] IndexRecordOption record_option() const noexcept { return m_record_option; }

    // The field must be indexed: SchemaError "Field \"<name>\" is not indexed." otherwise. Statistics errors are
    // returned as they are.
    [[nodiscard]] FendraResult<TermWeight> build_weight(const ScoringContext& context) const;

    [[nodiscard]] std::unique_ptr<Query> box_clone() const override { return std::make_unique<TermQuery>(*this); }
    // "TermQuery(Term(field=0, type=Str, \"casa\"))".
    [[nodiscard]] std::string debug() const override;
    [[nodiscard]] FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext& context) const override;
    void query_terms(const QueryTermVisitor& visitor) const override { visitor(m_term, false); }

private:
    Term m_term;
    IndexRecordOption m_record_option;
};

}  // namespace fendra
