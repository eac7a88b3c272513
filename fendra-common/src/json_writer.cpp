/*
 * Appends a value tree to a string as JSON text in one recursive pass. write creates the string
 * and passes it to write_to, which starts write_value at level 0; arrays and objects call
 * write_value again for their children, so stack use grows with nesting depth. write_string serves
 * both string values and object keys.
 */
#include "fendra-common/src/json_writer.hpp"

#include <cmath>

namespace fendra::json {
namespace {

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// The caller has already written the indentation before this value; `level` is the depth of its
// own closing bracket, and children go at level + 1. In pretty style {"a":[1]} puts "a" after two
// blanks, 1 after four, ] after two and } after none.
void write_value(std::string& out, const Value& v, Style style, int level) {
    const bool pretty = style == Style::Pretty;
    switch (v.kind()) {
        case Value::Kind::Null: out += "null"; return;
        case Value::Kind::Bool: out += *v.as_bool() ? "true" : "false"; return;
        case Value::Kind::String: write_string(out, *v.as_string()); return;
        case Value::Kind::Number:
            if (const auto* u = v.as_u64()) {
                out += std::to_string(*u);
            } else if (const auto* i = v.as_i64()) {
                out += std::to_string(*i);
            } else {
                const double d = *v.as_f64();
                // JSON has no literal for NaN or the infinities, for which format_f64 would return
                // words such as NaN or inf.
                out += std::isfinite(d) ? format_f64(d) : "null";
            }
            return;
        case Value::Kind::Array: {
            const auto& items = *v.as_array();
            // Returns early because the pretty line break before the closing bracket below is
            // written without looking at the element count.
            if (items.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            for (std::size_t k = 0; k < items.size(); ++k) {
                // The comma goes before each element but the first, so none trails before the
                // bracket.
                if (k > 0) out += ',';
                if (pretty) {
                    out += '\n';
                    indent(out, level + 1);
                }
                write_value(out, items[k], style, level + 1);
            }
            if (pretty) {
                out += '\n';
                indent(out, level);
            }
            out += ']';
            return;
        }
        case Value::Kind::Object: {
            const auto& members = *v.as_object();
            if (members.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            for (std::size_t k = 0; k < members.size(); ++k) {
                if (k > 0) out += ',';
                if (pretty) {
                    out += '\n';
                    indent(out, level + 1);
                }
                // Members with equal keys are each written, since the tree keeps duplicates.
                write_string(out, members[k].key);
                out += pretty ? ": " : ":";
                write_value(out, members[k].value, style, level + 1);
            }
            if (pretty) {
                out += '\n';
                indent(out, level);
            }
            out += '}';
            return;
        }
    }
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative without this cast and
        // would pass the test for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    // c is below 0x20 here, so two hex digits complete the escape: 0x1F gives 1
                    // and then f.
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Text already in `out` stays; the value is added after it.
void write_to(std::string& out, const Value& value, Style style) { write_value(out, value, style, 0); }

std::string write(const Value& value, Style style) {
    std::string out;
    write_to(out, value, style);
    return out;
}

}  // namespace fendra::json
