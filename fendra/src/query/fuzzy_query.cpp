/*
 * Turns a fuzzy term into a weight that runs a Levenshtein automaton over the terms of its field.
 * The weight call first refuses a distance that is too large, then checks by term type that the
 * value is text, and only then builds the automaton from the value bytes. The builders are shared
 * by all queries of the process, one per distance and transposition setting. A JSON term also
 * passes on its path, which bounds the terms visited.
 */
#include "fendra/src/query/fuzzy_query.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string_view>

#include "fendra-common/src/utf8.hpp"
#include "fendra/src/query/automaton_weight.hpp"
#include "fendra/src/schema/json_path.hpp"

namespace fendra {

// The distance must be below kLevenshteinDistances, which this function does not check itself.
// Slots run in pairs: distance 1 without cheap transpositions uses slot 2, distance 2 with them
// slot 5, the last of six. Concurrent callers of one slot wait until its builder stands, and the
// reference stays valid because a filled slot is never replaced.
const fst::LevenshteinAutomatonBuilder& levenshtein_builder(std::uint8_t distance, bool transposition_cost_one) {
    static std::array<std::once_flag, 2 * kLevenshteinDistances> once;
    static std::array<std::optional<fst::LevenshteinAutomatonBuilder>, 2 * kLevenshteinDistances> builders;
    const std::size_t i = static_cast<std::size_t>(distance) * 2 + (transposition_cost_one ? 1 : 0);
    std::call_once(once[i], [&] { builders[i].emplace(distance, transposition_cost_one); });
    return *builders[i];
}

std::string FuzzyTermQuery::debug() const {
    return "FuzzyTermQuery { term: " + term_debug(m_term).value_or("Term(?)") +
           ", distance: " + std::to_string(m_distance) +
           ", transposition_cost_one: " + (m_transposition_cost_one ? "true" : "false") +
           ", prefix: " + (m_prefix ? "true" : "false") + " }";
}

namespace {

// A view over the same bytes, not a copy, so the term must outlive it.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

FendraResult<std::unique_ptr<Weight>> FuzzyTermQuery::weight(const ScoringContext&) const {
    // Has to precede the builder lookup: distance 3 would index slot 6 or 7 of an array of six.
    if (m_distance >= kLevenshteinDistances)
        return std::unexpected(FendraError::invalid_argument(
            "Levenshtein distance of " + std::to_string(m_distance) + " is not allowed. Choose a value less than " +
            std::to_string(kLevenshteinDistances)));
    const fst::LevenshteinAutomatonBuilder& builder = levenshtein_builder(m_distance, m_transposition_cost_one);
    const std::span<const std::uint8_t> value = m_term.value_bytes();
    std::optional<std::span<const std::uint8_t>> json_path;
    switch (m_term.type_code()) {
        case term_type_code(TermType::Str):
            if (!is_valid_utf8(value))
                return std::unexpected(FendraError::invalid_argument("The fuzzy term query requires a string term."));
            break;
        case term_type_code(TermType::Json): {
            // For a path of 1 byte, path_len is 1, the end byte sits at index 1, the type code at
            // index 2 and the text from index 3; json_path then covers the first 2 bytes.
            const auto end = std::ranges::find(value, static_cast<std::uint8_t>(kJsonEndOfPath));
            const auto path_len = static_cast<std::size_t>(end - value.begin());
            // A value without an end byte, or with nothing after it, has no type code to read, so
            // the leaf check is skipped and only the UTF-8 check applies.
            if (end != value.end() && path_len + 1 < value.size()) {
                // The leaf's type code; one that is no code at all is refused like any non-text value.
                const auto leaf = term_type_from_code(value[path_len + 1]);
                if (!leaf)
                    return std::unexpected(
                        FendraError::invalid_argument("The fuzzy term query requires a string term."));
                if (*leaf != TermType::Str)
                    return std::unexpected(FendraError::invalid_argument(
                        "The fuzzy term query requires a string path type for a json term. Found " +
                        std::string(term_type_name(*leaf))));
            }
            // The distance runs over the whole value part (path, end byte, type code, text); the stream is
            // bounded to the terms under the path, end byte included.
            if (!is_valid_utf8(value))
                return std::unexpected(
                    FendraError::invalid_argument("Failed to convert json term value bytes to utf8 string."));
            // Without an end byte the path stays unset, and the term gets the same unbounded
            // weight as a plain string term.
            if (end != value.end()) json_path = value.first(path_len + 1);
            break;
        }
        default:
            return std::unexpected(FendraError::invalid_argument("The fuzzy term query requires a string term."));
    }
    const std::string_view text = as_text(value);
    fst::LevenshteinAutomaton automaton(std::make_shared<const fst::LevenshteinDfa>(
        m_prefix ? builder.build_prefix_dfa(text) : builder.build_dfa(text)));
    if (json_path)
        return std::make_unique<AutomatonWeight<fst::LevenshteinAutomaton>>(
            AutomatonWeight<fst::LevenshteinAutomaton>::for_json_path(m_term.field(), std::move(automaton),
                                                                      *json_path));
    return std::make_unique<AutomatonWeight<fst::LevenshteinAutomaton>>(m_term.field(), std::move(automaton));
}

}  // namespace fendra
