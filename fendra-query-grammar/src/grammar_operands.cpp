// The operand levels of the query grammar: the whole query, operand sequences, signs, boosts, parentheses, NOT.
#include <charconv>
#include <limits>
#include <utility>

#include "fendra-query-grammar/src/characters.hpp"
#include "fendra-query-grammar/src/grammar_parser.hpp"

namespace fendra::query_grammar::detail {

GrammarParser::GrammarParser(std::string_view text, ScanMemory memory)
    : m_text(text), m_size(text.size()), m_remember(memory == ScanMemory::Remember) {}

std::size_t GrammarParser::skip_blanks(std::size_t pos) const {
    while (pos < m_size && is_grammar_blank(m_text[pos])) ++pos;
    return pos;
}

std::optional<std::size_t> GrammarParser::blanks1(std::size_t pos) const {
    if (pos >= m_size || !is_grammar_blank(m_text[pos])) return std::nullopt;
    return skip_blanks(pos + 1);
}

std::size_t GrammarParser::digits_end(std::size_t pos) const {
    while (pos < m_size && is_digit(m_text[pos])) ++pos;
    return pos;
}

std::size_t GrammarParser::run_end(std::size_t pos, std::string_view excluded) const {
    while (pos < m_size) {
        const char c = m_text[pos];
        if (static_cast<unsigned char>(c) < 0x80) {
            if (excluded.find(c) != std::string_view::npos || unicode_blank_length(m_text, pos) > 0) break;
            ++pos;
        } else {
            if (unicode_blank_length(m_text, pos) > 0) break;
            pos += character_length(m_text, pos);
        }
    }
    return pos;
}

// query: blanks, then a padded expression that must reach the end of the text. Nothing but blanks is the empty query.
std::expected<InputNode, GrammarError> GrammarParser::parse_query() {
    if (!is_valid_utf8(m_text)) return std::unexpected(GrammarError::InvalidUtf8);
    const std::size_t start = skip_blanks(0);
    std::optional<Parsed<InputNode>> expression = padded_expression(start);
    if (m_too_deep) return std::unexpected(GrammarError::TooDeep);
    if (!expression) {
        if (start == m_size) return InputNode::empty();
        return std::unexpected(GrammarError::Syntax);
    }
    if (expression->end != m_size) return std::unexpected(GrammarError::Syntax);
    return unwrap_top_members(std::move(expression->value));
}

std::optional<Parsed<InputNode>> GrammarParser::padded_expression(std::size_t pos) {
    auto inner = expression(skip_blanks(pos));
    if (!inner) return std::nullopt;
    inner->end = skip_blanks(inner->end);
    return inner;
}

// expression: an operand followed by blanks and one or more clauses (a sequence), else that operand alone. The first
// operand is read once and kept for both alternatives: reading it again for the second would double the work at every
// level of nesting.
std::optional<Parsed<InputNode>> GrammarParser::expression(std::size_t pos) {
    auto first = occurrence_operand(pos);
    if (!first) return std::nullopt;

    std::optional<Parsed<SequenceMember>> clause;
    if (const auto after_blanks = blanks1(first->end)) clause = sequence_clause(*after_blanks);
    if (!clause) {
        // A lone operand: its minus sign becomes a negation, a plus sign says nothing more than the operand itself.
        if (first->value.occurrence == Occurrence::MustNot) {
            return Parsed<InputNode>{InputNode::negated(std::move(first->value.node)), first->end};
        }
        return Parsed<InputNode>{std::move(first->value.node), first->end};
    }
    std::vector<SequenceMember> members;
    members.push_back(SequenceMember{std::nullopt, first->value.occurrence, std::move(first->value.node)});
    std::size_t end;
    do {
        end = clause->end;
        members.push_back(std::move(clause->value));
        clause = sequence_clause(end);
    } while (clause);
    return Parsed<InputNode>{grammar_aggregate_infix(std::move(members)), end};
}

// sequence_clause: an optional operator, blanks, an operand, blanks. The operator includes its single space, so
// "AND" before a tab or at the very end is not one.
std::optional<Parsed<SequenceMember>> GrammarParser::sequence_clause(std::size_t pos) {
    std::optional<BoolOperator> op;
    std::size_t next = pos;
    if (starts_with(pos, "AND ")) {
        op = BoolOperator::And;
        next += 4;
    } else if (starts_with(pos, "OR ")) {
        op = BoolOperator::Or;
        next += 3;
    }
    auto operand = occurrence_operand(skip_blanks(next));
    if (!operand) return std::nullopt;
    return Parsed<SequenceMember>{
        SequenceMember{op, operand->value.occurrence, std::move(operand->value.node)},
        skip_blanks(operand->end),
    };
}

// occurrence_operand: at most one sign, touching the boosted leaf after it.
std::optional<Parsed<Operand>> GrammarParser::occurrence_operand(std::size_t pos) {
    std::optional<Occurrence> occurrence;
    std::size_t next = pos;
    if (at(pos, '+')) {
        occurrence = Occurrence::Must;
        ++next;
    } else if (at(pos, '-')) {
        occurrence = Occurrence::MustNot;
        ++next;
    }
    auto node = boosted_leaf(next);
    if (!node) return std::nullopt;
    return Parsed<Operand>{Operand{occurrence, std::move(node->value)}, node->end};
}

// boosted_leaf: a leaf, then optionally "^" and a number; a "^" without a number is left unread.
std::optional<Parsed<InputNode>> GrammarParser::boosted_leaf(std::size_t pos) {
    auto node = leaf(pos);
    if (!node) return std::nullopt;
    if (at(node->end, '^')) {
        if (const auto factor = boost_number(node->end + 1)) {
            return Parsed<InputNode>{InputNode::boosted(std::move(node->value), factor->value), factor->end};
        }
    }
    return node;
}

// boost_number: digits, optionally "." and digits; no sign, no exponent. A point without a digit after it is not
// part of the number.
std::optional<Parsed<double>> GrammarParser::boost_number(std::size_t pos) const {
    const std::size_t integer_end = digits_end(pos);
    if (integer_end == pos) return std::nullopt;
    std::size_t end = integer_end;
    if (at(integer_end, '.')) {
        const std::size_t fraction_end = digits_end(integer_end + 1);
        if (fraction_end > integer_end + 1) end = fraction_end;
    }
    const char* first = m_text.data() + pos;
    const char* last = m_text.data() + end;
    double value = 0.0;
    const auto [ptr, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // Leaves value untouched. Without sign or exponent the text is out of range either because it is at least 1
        // and too large (it rounds to infinity) or below 1 and too small (it rounds to zero).
        const bool integer_part_nonzero = m_text.substr(pos, integer_end - pos).find_first_not_of('0') !=
                                          std::string_view::npos;
        value = integer_part_nonzero ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || ptr != last) {
        return std::nullopt;  // cannot happen for digits and a point; refuse rather than guess
    }
    return Parsed<double>{value, end};
}

// leaf: "(" expression ")", "*", "NOT" blanks leaf, or a literal, in this order.
std::optional<Parsed<InputNode>> GrammarParser::leaf(std::size_t pos) {
    if (m_too_deep) return std::nullopt;
    if (at(pos, '(')) {
        if (auto inner = parenthesised(pos)) return inner;
        if (m_too_deep) return std::nullopt;
    }
    if (at(pos, '*')) return Parsed<InputNode>{InputNode::from_leaf(InputLeaf{InputLeaf::MatchAll{}}), pos + 1};
    if (starts_with(pos, "NOT") && pos + 3 < m_size && is_grammar_blank(m_text[pos + 3])) {
        if (auto negated = not_form(pos)) return negated;
        if (m_too_deep) return std::nullopt;
    }
    return literal(pos);
}

std::optional<Parsed<InputNode>> GrammarParser::parenthesised(std::size_t pos) {
    if (m_depth >= kMaxNestingDepth) {
        m_too_deep = true;
        return std::nullopt;
    }
    ++m_depth;
    auto inner = padded_expression(pos + 1);
    --m_depth;
    if (!inner || !at(inner->end, ')')) return std::nullopt;
    inner->end += 1;
    return inner;
}

std::optional<Parsed<InputNode>> GrammarParser::not_form(std::size_t pos) {
    if (m_depth >= kMaxNestingDepth) {
        m_too_deep = true;
        return std::nullopt;
    }
    ++m_depth;
    auto inner = leaf(skip_blanks(pos + 3));
    --m_depth;
    if (!inner) return std::nullopt;
    return Parsed<InputNode>{InputNode::negated(std::move(inner->value)), inner->end};
}

}  // namespace fendra::query_grammar::detail
