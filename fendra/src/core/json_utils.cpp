#include "fendra/src/core/json_utils.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

#include "fendra-common/src/fatal.hpp"
#include "fendra/src/fastfield/readers.hpp"
#include "fendra/src/schema/date_time.hpp"
#include "fendra/src/tokenizer/analyzer.hpp"

namespace fendra {

namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::int64_t> read_i64(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (!all_digits(digits)) return std::nullopt;
    // from_chars takes the minus sign itself, not the plus.
    const std::string_view parsed = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    if (ec != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> read_u64(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (!all_digits(text)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Optional sign, digits with an optional fraction and exponent, or the words inf, infinity and nan in any case;
// no hexadecimal form and no "nan(...)" payload.
std::optional<double> read_f64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-' || text.find('(') != std::string_view::npos)
        return std::nullopt;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

// The RFC 3339 reader converts in 128 bits and keeps the low 64: a legitimate instant lies within a day of the
// year the text names, a wrapped one centuries away.
std::optional<DateTime> read_date(std::string_view text) {
    const std::optional<DateTime> date = parse_rfc3339(text);
    if (!date) return std::nullopt;
    const int text_year = std::atoi(std::string(text.substr(0, 4)).c_str());
    const std::string utc = datetime_debug(*date);
    const int utc_year = std::atoi(utc.c_str());
    if (utc.front() == '-' || std::abs(utc_year - text_year) > 1) return std::nullopt;
    return date;
}

}  // namespace

JsonTermWriter json_term_writer_for_path(Field field, std::string_view path, bool expand_dots, Term& term) {
    FENDRA_CHECK(term.is_empty_value(), "assertion failed: self.is_empty()");
    JsonTermWriter writer(term, field, expand_dots);
    for (const std::string& segment : fastfield::json_path_segments(path)) writer.push_path_segment(segment);
    return writer;
}

std::optional<Term> json_term_from_user_input(JsonTermWriter& writer, std::string_view text) {
    Term& term = writer.term();
    auto close_with = [&](TermType type, std::uint64_t value) {
        writer.close_path_and_set_type(type);
        term.append_u64_be(value);
        return term;
    };
    if (const auto date = read_date(text))
        return close_with(TermType::Date, i64_to_u64(date->truncate_to_seconds().into_timestamp_nanos()));
    if (const auto i = read_i64(text)) return close_with(TermType::I64, i64_to_u64(*i));
    if (const auto u = read_u64(text)) return close_with(TermType::U64, *u);
    if (const auto f = read_f64(text)) return close_with(TermType::F64, f64_to_u64(*f));
    if (text == "true" || text == "false") return close_with(TermType::Bool, text == "true" ? 1 : 0);
    return std::nullopt;
}

std::vector<std::pair<std::uint64_t, Term>> json_text_terms(JsonTermWriter& writer, std::string_view text,
                                                            Analyzer& analyzer) {
    writer.close_path_and_set_type(TermType::Str);
    const std::size_t value_len = writer.value_len();
    std::vector<std::pair<std::uint64_t, Term>> out;
    analyzer.token_stream(text).process([&](const Token& token) {
        json_text_token_terms(writer.term(), value_len, token.position, token.text, out);
    });
    return out;
}

}  // namespace fendra
