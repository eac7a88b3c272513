// The literal levels of the query grammar: field names, ranges, term sets, the exists form, terms, phrases and
// term groups.
#include <utility>

#include "fendra-query-grammar/src/characters.hpp"
#include "fendra-query-grammar/src/grammar_parser.hpp"

namespace fendra::query_grammar::detail {

namespace {

// ASCII characters that cannot start or continue a word or a bound value (Unicode blanks never can). An apostrophe
// opens a phrase, so a word cannot start with one: an apostrophe without its closing mate makes the query fail rather
// than turn into a word that still carries it.
constexpr std::string_view kNotWordStart = "\"'()-:[]^`{}";
constexpr std::string_view kNotWordContinue = "\"():[]^{}";
constexpr std::string_view kNotBoundStart = "\"()[]`{}";
constexpr std::string_view kNotBoundContinue = "\"()[]{}";

bool is_reserved_word(std::string_view word) {
    return word == "AND" || word == "OR" || word == "NOT" || word == "IN";
}

}  // namespace

// literal: an optional field name and then a range, a term set, the exists form (after a field name only) or a term;
// else a term group. The field name is read once for both alternatives. Once a field name is read the first
// alternative does not retry without it.
std::optional<Parsed<InputNode>> GrammarParser::literal(std::size_t pos) {
    std::optional<Parsed<std::string>> field = field_name(pos);
    const std::size_t next = field ? field->end : pos;
    std::optional<std::string> field_text;
    if (field) field_text = field->value;

    auto with_field = [&](InputLeaf leaf, std::size_t end) {
        return Parsed<InputNode>{InputNode::from_leaf(InputLeaf::assign_field(std::move(leaf), field_text)), end};
    };
    if (auto leaf = range(next)) return with_field(std::move(leaf->value), leaf->end);
    if (auto leaf = term_set(next)) return with_field(std::move(leaf->value), leaf->end);
    if (field) {
        if (const auto end = exists_form(next)) return with_field(InputLeaf{InputLeaf::FieldExists{field->value}}, *end);
    }
    if (auto text = term_or_phrase(next)) return with_field(InputLeaf{std::move(text->value)}, text->end);
    if (!field) return std::nullopt;  // a term group starts with a field name
    return term_group(field->value, next);
}

// field_name: a first character (not field special, not "-", or an escaped field special), more characters, ":".
// Inside the name a backslash before a field special character stands for that character; any other backslash
// stands for itself.
std::optional<Parsed<std::string>> GrammarParser::field_name(std::size_t pos) {
    if (pos >= m_size) return std::nullopt;
    std::size_t rest;
    if (m_text[pos] == '\\') {
        if (pos + 1 >= m_size || !is_field_special(m_text[pos + 1])) return std::nullopt;
        rest = pos + 2;
    } else {
        if (is_field_special(m_text[pos]) || m_text[pos] == '-') return std::nullopt;
        rest = pos + character_length(m_text, pos);
    }
    const std::size_t stop = field_name_stop(rest);
    if (!at(stop, ':')) return std::nullopt;

    std::string name;
    name.reserve(stop - pos);
    for (std::size_t i = pos; i < stop; ++i) {
        if (m_text[i] == '\\' && i + 1 < stop && is_field_special(m_text[i + 1])) ++i;
        name += m_text[i];
    }
    return Parsed<std::string>{std::move(name), stop + 1};
}

// Where a field name scan from pos stops: the first field special character that is neither a backslash nor escaped
// by one, or the end of the text. The space stops the scan but the other blanks do not, so one scan may run across
// many operands ("a<tab>b<tab>c ..."), and every one of them would rescan the rest of the text. So a scan that
// crosses a tab, line feed or carriage return records, at each position it passed outside an escape, where it
// stopped: that is where any scan passing that position stops, so later scans end as soon as they reach one. A scan
// that crosses none stays inside one operand, which is scanned a bounded number of times, and records nothing; most
// queries thus never allocate the record.
std::size_t GrammarParser::field_name_stop(std::size_t pos) {
    auto step = [this](std::size_t i) {
        if (m_text[i] == '\\') return i + 1 < m_size && is_field_special(m_text[i + 1]) ? i + 2 : i + 1;
        return i + 1;
    };
    const bool recorded = m_remember && !m_field_stop.empty();
    bool crossed_line = false;
    std::size_t i = pos;
    std::size_t stop;
    while (true) {
        if (recorded && m_field_stop[i] != kUnknownStop) {
            stop = m_field_stop[i];
            break;
        }
        if (i >= m_size || (m_text[i] != '\\' && is_field_special(m_text[i]))) {
            stop = i;
            break;
        }
        if (m_text[i] == '\t' || m_text[i] == '\n' || m_text[i] == '\r') crossed_line = true;
        i = step(i);
    }
    if (!m_remember || !crossed_line) return stop;
    if (m_field_stop.empty()) m_field_stop.assign(m_size + 1, kUnknownStop);
    for (i = pos; i < stop && m_field_stop[i] == kUnknownStop; i = step(i)) m_field_stop[i] = stop;
    m_field_stop[stop] = stop;
    return stop;
}

std::optional<Parsed<InputLeaf>> GrammarParser::range(std::size_t pos) const {
    if (auto leaf = comparison_range(pos)) return leaf;
    return bracket_range(pos);
}

// comparison_range: blanks, ">=", "<=", "<" or ">", blanks, a bound value. A star here is a value, not an open bound.
std::optional<Parsed<InputLeaf>> GrammarParser::comparison_range(std::size_t pos) const {
    std::size_t next = skip_blanks(pos);
    enum class Side { Lower, Upper } side;
    bool included;
    if (starts_with(next, ">=")) {
        side = Side::Lower, included = true, next += 2;
    } else if (starts_with(next, "<=")) {
        side = Side::Upper, included = true, next += 2;
    } else if (at(next, '<')) {
        side = Side::Upper, included = false, next += 1;
    } else if (at(next, '>')) {
        side = Side::Lower, included = false, next += 1;
    } else {
        return std::nullopt;
    }
    auto value = bound_value(skip_blanks(next));
    if (!value) return std::nullopt;
    InputBound bound = included ? InputBound::included(std::move(value->value))
                                : InputBound::excluded(std::move(value->value));
    InputLeaf::Range leaf;
    (side == Side::Lower ? leaf.lower : leaf.upper) = std::move(bound);
    return Parsed<InputLeaf>{InputLeaf{std::move(leaf)}, value->end};
}

// bracket_range: "[" or "{", blanks, a, blanks, "TO", blanks, b, blanks, "]" or "}". A star alone is an open bound.
std::optional<Parsed<InputLeaf>> GrammarParser::bracket_range(std::size_t pos) const {
    if (!at(pos, '[') && !at(pos, '{')) return std::nullopt;
    const bool lower_included = m_text[pos] == '[';
    auto lower = bound_value(skip_blanks(pos + 1));
    if (!lower) return std::nullopt;
    const auto before_to = blanks1(lower->end);
    if (!before_to || !starts_with(*before_to, "TO")) return std::nullopt;
    const auto after_to = blanks1(*before_to + 2);
    if (!after_to) return std::nullopt;
    auto upper = bound_value(*after_to);
    if (!upper) return std::nullopt;
    const std::size_t close = skip_blanks(upper->end);
    if (!at(close, ']') && !at(close, '}')) return std::nullopt;
    const bool upper_included = m_text[close] == ']';

    auto make_bound = [](std::string value, bool included) {
        if (value == "*") return InputBound::unbounded();
        return included ? InputBound::included(std::move(value)) : InputBound::excluded(std::move(value));
    };
    InputLeaf::Range leaf;
    leaf.lower = make_bound(std::move(lower->value), lower_included);
    leaf.upper = make_bound(std::move(upper->value), upper_included);
    return Parsed<InputLeaf>{InputLeaf{std::move(leaf)}, close + 1};
}

// bound_value: a negative number, a bound word, or "*".
std::optional<Parsed<std::string>> GrammarParser::bound_value(std::size_t pos) const {
    std::size_t end = pos;
    if (const auto number_end = negative_number(pos)) {
        end = *number_end;
    } else if (pos < m_size && kNotBoundStart.find(m_text[pos]) == std::string_view::npos &&
               unicode_blank_length(m_text, pos) == 0) {
        end = run_end(pos + character_length(m_text, pos), kNotBoundContinue);
    } else if (at(pos, '*')) {
        end = pos + 1;
    } else {
        return std::nullopt;
    }
    return Parsed<std::string>{std::string(m_text.substr(pos, end - pos)), end};
}

// negative_number: "-", digits, optionally "." and digits.
std::optional<std::size_t> GrammarParser::negative_number(std::size_t pos) const {
    if (!at(pos, '-')) return std::nullopt;
    const std::size_t integer_end = digits_end(pos + 1);
    if (integer_end == pos + 1) return std::nullopt;
    if (at(integer_end, '.')) {
        const std::size_t fraction_end = digits_end(integer_end + 1);
        if (fraction_end > integer_end + 1) return fraction_end;
    }
    return integer_end;
}

// term_set: blanks, "IN", blanks (at least one), "[", blanks, terms separated by blanks, "]" right after the last.
std::optional<Parsed<InputLeaf>> GrammarParser::term_set(std::size_t pos) {
    const std::size_t in = skip_blanks(pos);
    if (!starts_with(in, "IN")) return std::nullopt;
    const auto bracket = blanks1(in + 2);
    if (!bracket || !at(*bracket, '[')) return std::nullopt;
    std::size_t next = skip_blanks(*bracket + 1);
    InputLeaf::TermSet leaf;
    if (auto term = simple_term(next)) {
        leaf.terms.push_back(std::move(term->value.text));
        next = term->end;
        while (const auto after_blanks = blanks1(next)) {
            auto more = simple_term(*after_blanks);
            if (!more) break;
            leaf.terms.push_back(std::move(more->value.text));
            next = more->end;
        }
    }
    if (!at(next, ']')) return std::nullopt;
    return Parsed<InputLeaf>{InputLeaf{std::move(leaf)}, next + 1};
}

// exists_form: blanks, "*".
std::optional<std::size_t> GrammarParser::exists_form(std::size_t pos) const {
    const std::size_t star = skip_blanks(pos);
    if (!at(star, '*')) return std::nullopt;
    return star + 1;
}

// term_or_phrase: a simple term, then right after it "*" (prefix) or "~" and a slop; a "~" without a valid slop is
// left unread.
std::optional<Parsed<InputLeaf::Text>> GrammarParser::term_or_phrase(std::size_t pos) {
    auto term = simple_term(pos);
    if (!term) return std::nullopt;
    InputLeaf::Text text;
    text.text = std::move(term->value.text);
    text.quote = term->value.quote;
    std::size_t end = term->end;
    if (at(end, '*')) {
        text.prefix = true;
        ++end;
    } else if (at(end, '~')) {
        if (const auto slop = slop_number(end + 1)) {
            text.slop = slop->value;
            end = slop->end;
        }
    }
    return Parsed<InputLeaf::Text>{std::move(text), end};
}

// slop_number: digits whose value fits an unsigned 32-bit number.
std::optional<Parsed<std::uint32_t>> GrammarParser::slop_number(std::size_t pos) const {
    const std::size_t end = digits_end(pos);
    if (end == pos) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = pos; i < end; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(m_text[i] - '0');
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return Parsed<std::uint32_t>{static_cast<std::uint32_t>(value), end};
}

// simple_term: a negative number, a phrase in apostrophes, a phrase in quotation marks, or a word.
std::optional<Parsed<SimpleTerm>> GrammarParser::simple_term(std::size_t pos) {
    if (const auto end = negative_number(pos)) {
        return Parsed<SimpleTerm>{{std::string(m_text.substr(pos, *end - pos)), QuoteKind::Unquoted}, *end};
    }
    if (at(pos, '\'')) {
        if (auto text = phrase(pos, '\'')) return Parsed<SimpleTerm>{{std::move(text->value), QuoteKind::SingleQuoted}, text->end};
    }
    if (at(pos, '"')) {
        if (auto text = phrase(pos, '"')) return Parsed<SimpleTerm>{{std::move(text->value), QuoteKind::DoubleQuoted}, text->end};
    }
    if (const auto end = word(pos)) {
        return Parsed<SimpleTerm>{{std::string(m_text.substr(pos, *end - pos)), QuoteKind::Unquoted}, *end};
    }
    return std::nullopt;
}

// A phrase: the quote, units, the same quote. A backslash gives the character after it; the other quote needs no
// escape.
//
// A phrase that finds no closing quote reads to the end of the text, and every quote it passed was escaped. A later
// phrase of the same quote starts right after one of those escaped quotes, which is where the failed scan was too,
// outside any escape; from there both scans read alike and this one fails as well. Remembering the earliest failed
// start lets such phrases fail at once instead of rescanning the rest of the text each time.
std::optional<Parsed<std::string>> GrammarParser::phrase(std::size_t pos, char quote) {
    const std::size_t content = pos + 1;
    std::size_t& unclosed_from = m_unclosed_from[quote == '"' ? 1 : 0];
    if (m_remember && unclosed_from != kUnknownStop && content >= unclosed_from) return std::nullopt;
    std::string text;
    std::size_t i = content;
    while (i < m_size) {
        const char c = m_text[i];
        if (c == '\\' && i + 1 < m_size) {
            text += m_text[i + 1];
            i += 2;
        } else if (c == quote) {
            return Parsed<std::string>{std::move(text), i + 1};
        } else {
            text += c;
            ++i;
        }
    }
    if (unclosed_from == kUnknownStop || content < unclosed_from) unclosed_from = content;
    return std::nullopt;
}

// word: a word start character, then word continue characters, taken exactly as written; not a reserved word.
std::optional<std::size_t> GrammarParser::word(std::size_t pos) const {
    if (pos >= m_size || kNotWordStart.find(m_text[pos]) != std::string_view::npos ||
        unicode_blank_length(m_text, pos) > 0) {
        return std::nullopt;
    }
    const std::size_t end = run_end(pos + character_length(m_text, pos), kNotWordContinue);
    if (is_reserved_word(m_text.substr(pos, end - pos))) return std::nullopt;
    return end;
}

// term_group: the field name (already read), blanks, "(", blanks, items separated by blanks, ")" right after the
// last item. Each item is an optional "+" or "-" and a term or phrase, which gets the field.
std::optional<Parsed<InputNode>> GrammarParser::term_group(const std::string& field, std::size_t pos) {
    const std::size_t open = skip_blanks(pos);
    if (!at(open, '(')) return std::nullopt;
    std::size_t next = skip_blanks(open + 1);

    auto group_item = [&](std::size_t at_pos) -> std::optional<Parsed<GroupMember>> {
        std::optional<Occurrence> occurrence;
        std::size_t start = at_pos;
        if (at(at_pos, '+')) {
            occurrence = Occurrence::Must;
            ++start;
        } else if (at(at_pos, '-')) {
            occurrence = Occurrence::MustNot;
            ++start;
        }
        auto text = term_or_phrase(start);
        if (!text) return std::nullopt;
        text->value.field = field;
        return Parsed<GroupMember>{GroupMember{occurrence, InputNode::from_leaf(InputLeaf{std::move(text->value)})},
                                   text->end};
    };

    InputNode::Group group;
    if (auto item = group_item(next)) {
        group.members.push_back(std::move(item->value));
        next = item->end;
        while (const auto after_blanks = blanks1(next)) {
            auto more = group_item(*after_blanks);
            if (!more) break;
            group.members.push_back(std::move(more->value));
            next = more->end;
        }
    }
    if (!at(next, ')')) return std::nullopt;
    return Parsed<InputNode>{InputNode(std::move(group)), next + 1};
}

}  // namespace fendra::query_grammar::detail
