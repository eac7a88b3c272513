/*
 * Matches a set of terms by running one automaton per field. The constructor groups the terms by
 * field id and leaves each group sorted and free of repeats; weight() relies on that when it feeds
 * a group's value bytes to the transducer builder. Each field then becomes one Should clause, so a
 * match in a single field is enough. The map is ordered, so clauses, debug text and visited terms
 * all come in ascending field id.
 */
#include "fendra/src/query/term_set_query.hpp"

#include <algorithm>

#include "fendra-common/src/debug_text.hpp"
#include "fendra-fst/src/term_set.hpp"
#include "fendra/src/query/automaton_weight.hpp"
#include "fendra/src/query/boolean_query/boolean_weight.hpp"

namespace fendra {

TermSetQuery::TermSetQuery(std::vector<Term> terms) {
    for (Term& t : terms) m_terms_map[t.field().id].push_back(std::move(t));
    for (auto& [field, list] : m_terms_map) {
        std::sort(list.begin(), list.end());
        // std::unique drops only adjacent equals, so the sort has to come first: b, a, b becomes
        // a, b, b and then a, b.
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
}

std::string TermSetQuery::debug() const {
    std::string out = "TermSetQuery { terms_map: {";
    bool first_field = true;
    for (const auto& [field, list] : m_terms_map) {
        if (!first_field) out += ", ";
        first_field = false;
        out += "Field(" + std::to_string(field) + "): [";
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ", ";
            out += term_debug(list[i]).value_or("Term(?)");
        }
        out += "]";
    }
    return out + "} }";
}

// The first field that is not indexed or whose set cannot be built fails the whole query; no
// partial weight is returned. A query without terms passes an empty clause list on.
FendraResult<std::unique_ptr<Weight>> TermSetQuery::weight(const ScoringContext& context) const {
    const Schema& schema = context.schema();
    std::vector<WeightClause> clauses;
    for (const auto& [field_id, list] : m_terms_map) {
        const Field field{field_id};
        const FieldEntry& entry = schema.entry(field);
        if (!entry.is_indexed())
            return std::unexpected(
                FendraError::schema_error("Field " + debug_quoted(entry.name()) + " is not indexed."));
        std::vector<std::span<const std::uint8_t>> values;
        values.reserve(list.size());
        // Terms of one field and type share their header, so the order by whole bytes is also the
        // order of the value bytes the builder receives.
        for (const Term& t : list) values.push_back(t.value_bytes());
        auto set = fst::term_set_build_fst(values);
        if (!set) return std::unexpected(FendraError(IoError::invalid_input("term set: " + set.error().message())));
        fst::FstSetAutomaton automaton(std::make_shared<const fst::Fst>(std::move(*set)));
        clauses.emplace_back(Occur::Should,
                             std::make_unique<AutomatonWeight<fst::FstSetAutomaton>>(field, std::move(automaton)));
    }
    return std::make_unique<BooleanWeight>(std::move(clauses), false, ScoreMode::UnitScore);
}

void TermSetQuery::query_terms(const QueryTermVisitor& visitor) const {
    for (const auto& [field, list] : m_terms_map)
        for (const Term& t : list) visitor(t, false);
}

}  // namespace fendra
