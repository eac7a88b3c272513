#pragma once
// The parser behind grammar_parse_ast (query_grammar.hpp). Internal to this library.
//
// Each production is a member function that takes the position to start at (a byte offset) and returns what it read
// with the position just after it, or nothing; a production that fails has consumed nothing, since positions are
// values. The operand levels (query, expressions, leaves) are in grammar_operands.cpp, the literal levels (field
// names, ranges, term sets, terms and phrases) in grammar_literals.cpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendra-query-grammar/src/query_grammar.hpp"
#include "fendra-query-grammar/src/user_input_ast.hpp"

namespace fendra::query_grammar::detail {

template <typename T>
struct Parsed {
    T value;
    std::size_t end;
};

// An operand with the sign written on it.
struct Operand {
    std::optional<Occurrence> occurrence;
    InputNode node;
};

// A word or phrase before its suffixes.
struct SimpleTerm {
    std::string text;
    QuoteKind quote;
};

class GrammarParser {
public:
    GrammarParser(std::string_view text, ScanMemory memory);

    [[nodiscard]] std::expected<InputNode, GrammarError> parse_query();

private:
    // Operand levels.
    std::optional<Parsed<InputNode>> padded_expression(std::size_t pos);
    std::optional<Parsed<InputNode>> expression(std::size_t pos);
    std::optional<Parsed<SequenceMember>> sequence_clause(std::size_t pos);
    std::optional<Parsed<Operand>> occurrence_operand(std::size_t pos);
    std::optional<Parsed<InputNode>> boosted_leaf(std::size_t pos);
    std::optional<Parsed<double>> boost_number(std::size_t pos) const;
    std::optional<Parsed<InputNode>> leaf(std::size_t pos);
    std::optional<Parsed<InputNode>> parenthesised(std::size_t pos);
    std::optional<Parsed<InputNode>> not_form(std::size_t pos);

    // Literal levels.
    std::optional<Parsed<InputNode>> literal(std::size_t pos);
    std::optional<Parsed<std::string>> field_name(std::size_t pos);
    std::size_t field_name_stop(std::size_t pos);
    std::optional<Parsed<InputLeaf>> range(std::size_t pos) const;
    std::optional<Parsed<InputLeaf>> comparison_range(std::size_t pos) const;
    std::optional<Parsed<InputLeaf>> bracket_range(std::size_t pos) const;
    std::optional<Parsed<std::string>> bound_value(std::size_t pos) const;
    std::optional<std::size_t> negative_number(std::size_t pos) const;
    std::optional<Parsed<InputLeaf>> term_set(std::size_t pos);
    std::optional<std::size_t> exists_form(std::size_t pos) const;
    std::optional<Parsed<InputLeaf::Text>> term_or_phrase(std::size_t pos);
    std::optional<Parsed<std::uint32_t>> slop_number(std::size_t pos) const;
    std::optional<Parsed<SimpleTerm>> simple_term(std::size_t pos);
    std::optional<Parsed<std::string>> phrase(std::size_t pos, char quote);
    std::optional<std::size_t> word(std::size_t pos) const;
    std::optional<Parsed<InputNode>> term_group(const std::string& field, std::size_t pos);

    // Small readers shared by both levels.
    [[nodiscard]] bool at(std::size_t pos, char c) const { return pos < m_size && m_text[pos] == c; }
    [[nodiscard]] bool starts_with(std::size_t pos, std::string_view prefix) const {
        return m_text.substr(pos < m_size ? pos : m_size).starts_with(prefix);
    }
    [[nodiscard]] std::size_t skip_blanks(std::size_t pos) const;
    // At least one grammar blank, then any more: the position after them.
    [[nodiscard]] std::optional<std::size_t> blanks1(std::size_t pos) const;
    // The end of a run of characters, none a Unicode blank nor one of the excluded ASCII characters.
    [[nodiscard]] std::size_t run_end(std::size_t pos, std::string_view excluded) const;
    [[nodiscard]] std::size_t digits_end(std::size_t pos) const;

    std::string_view m_text;
    std::size_t m_size;
    bool m_remember;

    std::size_t m_depth = 0;
    bool m_too_deep = false;  // once set, every production fails and the parse reports TooDeep

    // For each position p that a field-name scan has passed through outside an escape: where a scan from p stops.
    // Sized when a scan first crosses a tab or line break; kUnknownStop marks positions not recorded yet.
    static constexpr std::size_t kUnknownStop = static_cast<std::size_t>(-1);
    std::vector<std::size_t> m_field_stop;

    // Per quote character (apostrophe, quotation mark): the smallest phrase start known to have no closing quote.
    // Any later phrase start of the same quote has none either (see phrase()).
    std::array<std::size_t, 2> m_unclosed_from{kUnknownStop, kUnknownStop};
};

}  // namespace fendra::query_grammar::detail
