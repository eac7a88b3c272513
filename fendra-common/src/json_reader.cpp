/*
 * Parses JSON text into a Value tree by recursive descent. parse() clamps the depth and hands the
 * text to a Reader, whose parse_value picks a parser from the first byte; arrays and objects call
 * back into parse_value. The methods share the cursor m_i, the line counters that skip_whitespace
 * advances, and the remaining depth. A value's parser starts with m_i on its first byte and, on
 * success, leaves m_i just past its last. The first failure is passed up through the callers
 * unchanged and ends the parse.
 */
#include "fendra-common/src/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace fendra::json {
namespace {

class Reader {
public:
    // The view is not copied, so the text must outlive the Reader; string contents are copied out
    // as they are parsed.
    Reader(std::string_view text, std::uint32_t max_depth) : m_text(text), m_depth_left(max_depth) {}

    JsonResult<Value> parse_document() {
        skip_whitespace();
        auto value = parse_value();
        if (!value) return value;
        skip_whitespace();
        // `1 2` parses the 1, skips the space and fails on the 2, at column 3.
        if (m_i < m_text.size()) return fail_here("trailing characters");
        return value;
    }

private:
    // Position of byte `index` (the byte concerned, or the last byte when the text ended). Lines are tracked as the
    // white space is skipped (only white space can hold a line feed), so this is O(1) on the current line.
    Position position_of(std::size_t index) const {
        // Empty text has no byte to point at, hence column 0. Otherwise columns start at 1 and
        // count bytes, not characters.
        if (m_text.empty()) return {1, 0};
        if (index >= m_text.size()) index = m_text.size() - 1;
        if (index >= m_line_start) return {m_line, static_cast<std::uint32_t>(index - m_line_start + 1)};
        std::uint32_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t k = 0; k < index; ++k) {
            if (m_text[k] == '\n') {
                ++line;
                line_start = k + 1;
            }
        }
        return {line, static_cast<std::uint32_t>(index - line_start + 1)};
    }

    std::unexpected<JsonError> fail_at(std::size_t index, std::string description) const {
        return std::unexpected(JsonError(std::move(description), position_of(index)));
    }
    std::unexpected<JsonError> fail_here(std::string description) const { return fail_at(m_i, std::move(description)); }
    std::unexpected<JsonError> fail_eof(std::string description) const {
        return fail_at(m_text.size(), std::move(description));
    }

    bool at_end() const { return m_i >= m_text.size(); }
    char peek() const { return m_text[m_i]; }

    void skip_whitespace() {
        while (!at_end()) {
            const char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++m_i;
            if (c == '\n') {
                ++m_line;
                m_line_start = m_i;
            }
        }
    }

    // A value's position is its last byte, not its first: `"abc"` at the start of the text gets
    // column 5, the closing quote.
    void finish(Value& v, std::size_t last_byte) const { v.set_position(position_of(last_byte)); }

    JsonResult<Value> parse_value() {
        if (at_end()) return fail_eof("EOF while parsing a value");
        switch (peek()) {
            case 'n': return parse_literal("null", Value());
            case 't': return parse_literal("true", Value(true));
            case 'f': return parse_literal("false", Value(false));
            case '"': {
                auto s = parse_string("EOF while parsing a string");
                if (!s) return std::unexpected(s.error());
                Value v(std::move(*s));
                finish(v, m_i - 1);
                return v;
            }
            case '[': return parse_array();
            case '{': return parse_object();
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number();
                return fail_here("expected value");
        }
    }

    JsonResult<Value> parse_literal(std::string_view word, Value v) {
        for (std::size_t k = 0; k < word.size(); ++k) {
            if (at_end()) return fail_eof("EOF while parsing a value");
            // `nulx` fails here at column 4. The byte after the word is not looked at, so `nullx`
            // yields null and the caller then rejects the x.
            if (peek() != word[k]) return fail_here(k == 0 ? "expected value" : "expected ident");
            ++m_i;
        }
        finish(v, m_i - 1);
        return v;
    }

    JsonResult<Value> parse_number() {
        const std::size_t start = m_i;
        const bool negative = peek() == '-';
        if (negative) ++m_i;
        if (at_end()) return fail_eof("EOF while parsing a value");
        // A leading zero stands alone: in `[01]` the number ends after the 0, and parse_array
        // rejects the 1 because it is neither a comma nor a bracket.
        if (peek() == '0') {
            ++m_i;
        } else if (peek() >= '1' && peek() <= '9') {
            while (!at_end() && peek() >= '0' && peek() <= '9') ++m_i;
        } else {
            return fail_here("invalid number");
        }
        bool is_float = false;
        if (!at_end() && peek() == '.') {
            is_float = true;
            ++m_i;
            if (at_end()) return fail_eof("EOF while parsing a value");
            if (peek() < '0' || peek() > '9') return fail_here("invalid number");
            while (!at_end() && peek() >= '0' && peek() <= '9') ++m_i;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            is_float = true;
            ++m_i;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++m_i;
            if (at_end()) return fail_eof("EOF while parsing a value");
            if (peek() < '0' || peek() > '9') return fail_here("invalid number");
            while (!at_end() && peek() >= '0' && peek() <= '9') ++m_i;
        }
        const std::string_view digits = m_text.substr(start, m_i - start);
        Value v;
        // Integers are tried as u64, or as i64 after a minus sign. On overflow the same digits are
        // read again as a double, so 18446744073709551616, one above the u64 maximum, becomes
        // about 1.8e19.
        if (!is_float) {
            if (!negative) {
                std::uint64_t u = 0;
                const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), u);
                if (r.ec == std::errc()) v = Value::from_u64(u);
                else is_float = true;  // too large for u64: read as a float, like any other number
            } else {
                std::int64_t s = 0;
                const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), s);
                if (r.ec == std::errc()) v = Value::from_i64(s);
                else is_float = true;
            }
        }
        if (is_float) {
            double d = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d);
            // from_chars reports too large and too small with the same error and leaves d
            // unchanged, so the digits must tell which it was: 1e400 fails, 1e-400 becomes 0.0 and
            // -1e-400 becomes -0.0.
            if (r.ec == std::errc::result_out_of_range && !magnitude_is_large(digits)) {
                d = negative ? -0.0 : 0.0;  // underflow reads as zero
            } else if (r.ec != std::errc() || std::isinf(d)) {
                return fail_at(m_i - 1, "number out of range");
            }
            v = Value::from_f64(d);
        }
        finish(v, m_i - 1);
        return v;
    }

    // Whether a number that does not fit a double is too large (rather than too small): the decimal exponent of
    // its first significant digit is positive.
    static bool magnitude_is_large(std::string_view digits) {
        const std::size_t e = digits.find_first_of("eE");
        const std::string_view mantissa = digits.substr(0, e);
        long exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view exp = digits.substr(e + 1);
            const bool minus = !exp.empty() && exp[0] == '-';
            if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
            // Stopping early also keeps a long run of exponent digits from overflowing the sum.
            for (char c : exp) {
                exponent = exponent * 10 + (c - '0');
                if (exponent > 100000) break;  // far beyond any double either way
            }
            if (minus) exponent = -exponent;
        }
        const std::size_t point = mantissa.find('.');
        const std::size_t int_len = point == std::string_view::npos ? mantissa.size() : point;
        long first_significant = 0;  // decimal exponent of the first non-zero digit
        bool found = false;
        long pos = 0;
        for (std::size_t k = 0; k < mantissa.size(); ++k) {
            const char c = mantissa[k];
            if (c == '-' || c == '.') continue;
            if (c != '0') {
                // pos counts the zeros passed, and int_len includes a minus sign, which is taken
                // off again. `0.001` has int_len 1 and pos 3, giving 1 - 1 - 3 = -3; `-250` has
                // int_len 4 and pos 0, giving 4 - 1 - 0 - 1 = 2.
                first_significant = static_cast<long>(int_len) - 1 - pos - (mantissa[0] == '-' ? 1 : 0);
                found = true;
                break;
            }
            ++pos;
        }
        // An all-zero mantissa is never large, whatever its exponent. `0.001e-400` gives -3 - 400
        // = -403, so it counts as too small.
        return found && first_significant + exponent > 0;
    }

    // The lead byte carries the top bits and each later byte six more: 0xE9 becomes C3 A9.
    // Surrogates are not checked here; parse_string has joined or refused them before calling.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Reads 4 hex digits after "\u".
    JsonResult<std::uint32_t> parse_hex4() {
        // Four digits reach at most 0xFFFF, so a higher code point takes two escapes, which
        // parse_string joins. On a bad digit m_i stays put, and the error points at that digit.
        std::uint32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) return fail_eof("EOF while parsing a string");
            const char c = peek();
            std::uint32_t d;
            if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
            else return fail_here("invalid escape");
            cp = cp * 16 + d;
            ++m_i;
        }
        return cp;
    }

    // Length of the valid UTF-8 sequence at m_i, 0 if invalid.
    std::size_t utf8_length() const {
        const auto lead = static_cast<unsigned char>(m_text[m_i]);
        std::size_t len;
        std::uint32_t cp;
        // Refuses a continuation byte in lead position, and also C0 and C1, which could only begin
        // an overlong form of an ASCII character.
        if (lead < 0xC2) return 0;
        if (lead < 0xE0) { len = 2; cp = lead & 0x1F; }
        else if (lead < 0xF0) { len = 3; cp = lead & 0x0F; }
        else if (lead < 0xF5) { len = 4; cp = lead & 0x07; }
        else return 0;
        // Keeps the loop below inside m_text. A sequence cut off by the end of the text therefore
        // counts as invalid, not as an EOF.
        if (m_i + len > m_text.size()) return 0;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(m_text[m_i + k]);
            if ((b & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Well-formed bit patterns can still be forbidden: E0 80 80 decodes to 0 (overlong), ED A0
        // 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000, past the last code point.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return 0;
        }
        return len;
    }

    // At the opening quote; leaves m_i after the closing quote.
    JsonResult<std::string> parse_string(const char* eof_message) {
        ++m_i;
        std::string out;
        while (true) {
            if (at_end()) return fail_eof(eof_message);
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++m_i;
                return out;
            }
            // Refusing a raw line feed here is what lets skip_whitespace be the only place that
            // counts lines.
            if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            if (c == '\\') {
                ++m_i;
                if (at_end()) return fail_eof(eof_message);
                const char e = peek();
                // Moving past the escape letter first puts parse_hex4 on the first digit, and
                // makes m_i - 1 the letter itself for the "invalid escape" error.
                ++m_i;
                switch (e) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/': out += '/'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u': {
                        auto cp = parse_hex4();
                        if (!cp) return std::unexpected(cp.error());
                        std::uint32_t code = *cp;
                        // A trailing surrogate is valid only after a leading one, and that case is
                        // consumed below together with its leader.
                        if (code >= 0xDC00 && code <= 0xDFFF) return fail_at(m_i - 1, "lone trailing surrogate in hex escape");
                        if (code >= 0xD800 && code <= 0xDBFF) {
                            if (m_i + 1 >= m_text.size() || m_text[m_i] != '\\' || m_text[m_i + 1] != 'u') {
                                if (m_i >= m_text.size()) return fail_eof(eof_message);
                                return fail_at(m_i - 1, "lone leading surrogate in hex escape");
                            }
                            m_i += 2;
                            auto low = parse_hex4();
                            if (!low) return std::unexpected(low.error());
                            if (*low < 0xDC00 || *low > 0xDFFF) return fail_at(m_i - 1, "lone leading surrogate in hex escape");
                            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                        }
                        append_utf8(out, code);
                        break;
                    }
                    default: return fail_at(m_i - 1, "invalid escape");
                }
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++m_i;
                continue;
            }
            const std::size_t len = utf8_length();
            if (len == 0) return fail_here("invalid unicode code point");
            out.append(m_text.substr(m_i, len));
            m_i += len;
        }
    }

    // Called once for each array or object opened. With a limit of 1, `[]` passes and `[[]]` fails
    // at the inner bracket.
    bool enter() {
        if (m_depth_left == 0) return false;
        --m_depth_left;
        return true;
    }
    // Gives the level back so that siblings do not add up: `[[],[]]` needs a depth of 2, not 3.
    // Error paths skip it because the parse ends there.
    void leave() { ++m_depth_left; }

    JsonResult<Value> parse_array() {
        if (!enter()) return fail_here("recursion limit exceeded");
        ++m_i;
        Value array = Value::array();
        skip_whitespace();
        if (at_end()) return fail_eof("EOF while parsing a list");
        if (peek() == ']') {
            finish(array, m_i);
            ++m_i;
            leave();
            return array;
        }
        while (true) {
            auto element = parse_value();
            if (!element) return element;
            array.push(std::move(*element));
            skip_whitespace();
            if (at_end()) return fail_eof("EOF while parsing a list");
            if (peek() == ']') break;
            if (peek() != ',') return fail_here("expected `,` or `]`");
            ++m_i;
            skip_whitespace();
            if (at_end()) return fail_eof("EOF while parsing a value");
            // Without this check `[1,]` would reach parse_value and fail with the vaguer "expected
            // value".
            if (peek() == ']') return fail_here("trailing comma");
        }
        finish(array, m_i);
        ++m_i;
        leave();
        return array;
    }

    JsonResult<Value> parse_object() {
        if (!enter()) return fail_here("recursion limit exceeded");
        ++m_i;
        Value object = Value::object();
        // Members wait here and enter the object in source order, only once the closing brace has
        // been found.
        std::vector<Member> members;
        skip_whitespace();
        if (at_end()) return fail_eof("EOF while parsing an object");
        if (peek() == '}') {
            finish(object, m_i);
            ++m_i;
            leave();
            return object;
        }
        while (true) {
            // peek() is in range on each pass: the end of the text is checked before the loop and
            // again after each comma.
            if (peek() != '"') return fail_here("key must be a string");
            auto key = parse_string("EOF while parsing a string");
            if (!key) return std::unexpected(key.error());
            // The key's closing quote. It is taken before white space is skipped, while m_line
            // still describes the key's line, so position_of needs no recount.
            const Position key_position = position_of(m_i - 1);
            skip_whitespace();
            if (at_end()) return fail_eof("EOF while parsing an object");
            if (peek() != ':') return fail_here("expected `:`");
            ++m_i;
            skip_whitespace();
            auto value = parse_value();
            if (!value) return value;
            members.push_back(Member{std::move(*key), key_position, std::move(*value)});
            skip_whitespace();
            if (at_end()) return fail_eof("EOF while parsing an object");
            if (peek() == '}') break;
            if (peek() != ',') return fail_here("expected `,` or `}`");
            ++m_i;
            skip_whitespace();
            if (at_end()) return fail_eof("EOF while parsing a value");
            if (peek() == '}') return fail_here("trailing comma");
        }
        for (Member& m : members) object.insert(std::move(m.key), std::move(m.value), m.key_position);
        finish(object, m_i);
        ++m_i;
        leave();
        return object;
    }

    std::string_view m_text;
    std::size_t m_i = 0;
    std::uint32_t m_line = 1;
    // Byte index at which line m_line begins; a column is index - m_line_start + 1.
    std::size_t m_line_start = 0;
    // How many more arrays or objects may be opened inside the current one.
    std::uint32_t m_depth_left;
};

}  // namespace

JsonResult<Value> parse(std::string_view text, ParseOptions options) {
    // A max_depth of 5000 becomes 1024. A max_depth of 0 still accepts plain scalars, since only
    // arrays and objects use up depth.
    const std::uint32_t depth = options.max_depth < kMaxDepthLimit ? options.max_depth : kMaxDepthLimit;
    return Reader(text, depth).parse_document();
}

}  // namespace fendra::json
