/*
 * Builds JSON value trees, reads them back, and turns values, floats and errors into text. A tree
 * starts from one of the static factories, grows through push and insert, and is read through
 * kind, find and the typed views. They share the variant m_data; kind and unexpected_description
 * go by its numeric index, so a change in the order of its alternatives must be carried into both
 * switches.
 */
#include "fendra-common/src/json_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/fatal.hpp"

namespace fendra::json {

std::string JsonError::display() const {
    if (m_position.line == 0) return m_description;
    return m_description + " at line " + std::to_string(m_position.line) + " column " +
           std::to_string(m_position.column);
}

std::string JsonError::debug() const {
    return "Error(" + debug_quoted(m_description) + ", line: " + std::to_string(m_position.line) +
           ", column: " + std::to_string(m_position.column) + ")";
}

Value Value::from_u64(std::uint64_t v) {
    Value out;
    out.m_data = v;
    return out;
}

Value Value::from_i64(std::int64_t v) {
    // Non-negative input goes to the u64 alternative, so 5 built here equals 5 from from_u64; the
    // variant would compare them unequal if their alternatives differed.
    if (v >= 0) return from_u64(static_cast<std::uint64_t>(v));
    Value out;
    out.m_data = v;
    return out;
}

Value Value::from_f64(double v) {
    Value out;
    out.m_data = v;
    return out;
}

Value Value::array() {
    Value out;
    out.m_data = std::vector<Value>{};
    return out;
}

Value Value::object() {
    Value out;
    out.m_data = std::vector<Member>{};
    return out;
}

Value::Kind Value::kind() const noexcept {
    switch (m_data.index()) {
        case 0: return Kind::Null;
        case 1: return Kind::Bool;
        case 2:
        case 3:
        case 4: return Kind::Number;
        case 5: return Kind::String;
        case 6: return Kind::Array;
        default: return Kind::Object;
    }
}

const std::vector<Value>* Value::as_array() const noexcept { return std::get_if<std::vector<Value>>(&m_data); }

const std::vector<Member>* Value::as_object() const noexcept { return std::get_if<std::vector<Member>>(&m_data); }

Value& Value::push(Value element) {
    auto* items = std::get_if<std::vector<Value>>(&m_data);
    FENDRA_CHECK(items != nullptr, "json: push on a value that is not an array");
    items->push_back(std::move(element));
    return *this;
}

Value& Value::insert(std::string key, Value value, Position key_position) {
    auto* members = std::get_if<std::vector<Member>>(&m_data);
    FENDRA_CHECK(members != nullptr, "json: insert on a value that is not an object");
    members->push_back(Member{std::move(key), key_position, std::move(value)});
    return *this;
}

// Scans in insertion order, so the earlier of two equal keys wins. The result points into the
// member vector, and a later insert on this object may invalidate it.
const Value* Value::find(std::string_view key) const noexcept {
    const auto* members = as_object();
    if (!members) return nullptr;
    for (const Member& m : *members) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

std::string Value::unexpected_description() const {
    // Goes by index rather than kind, because integers and floats share Kind::Number but need
    // different words: from_u64(1) gives integer `1`, from_f64(1) gives floating point `1.0`.
    switch (m_data.index()) {
        case 0: return "unit value";
        case 1: return std::get<bool>(m_data) ? "boolean `true`" : "boolean `false`";
        case 2: return "integer `" + std::to_string(std::get<std::uint64_t>(m_data)) + "`";
        case 3: return "integer `" + std::to_string(std::get<std::int64_t>(m_data)) + "`";
        case 4: return "floating point `" + format_f64(std::get<double>(m_data)) + "`";
        case 5: {
            std::string out = "string ";
            append_debug_quoted(out, std::get<std::string>(m_data));
            return out;
        }
        case 6: return "sequence";
        default: return "map";
    }
}

// Equality needs the same alternative and equal contents in the same order: integer 1 differs from
// float 1.0, reordered members make objects differ, and a NaN is unequal to itself.
bool operator==(const Value& a, const Value& b) { return a.m_data == b.m_data; }

std::string format_f64(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Both zeros compare equal to 0, so signbit is what tells -0.0 apart.
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    // Shortest round-trip digits in scientific form: d[.ddd]e±X.
    char buffer[64];
    // The buffer has room to spare: the longest such text is 24 characters, as in
    // -1.7976931348623157e+308.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
    std::string sci(buffer, r.ptr);
    std::string out;
    if (sci[0] == '-') {
        out += '-';
        sci.erase(0, 1);
    }
    const auto e = sci.find('e');
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // stoi accepts the sign and the padding zero: 1234.5 arrives as 1.2345e+03 and gives digits
    // 12345, exponent 3 and point 4.
    const int exponent = std::stoi(sci.substr(e + 1));
    const int n = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    if (exponent >= -5 && exponent < 16) {
        // 0.00015 has digits 15 and point -3, so three zeros go between `0.` and the digits.
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (point >= n) {
            // 1500 has digits 15 and point 4: two zeros fill the gap, then `.0` keeps it
            // recognisable as a float.
            out += digits;
            out.append(static_cast<std::size_t>(point - n), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(point));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(point));
        }
        return out;
    }
    out += digits[0];
    if (n > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'e';
    // to_string drops the plus sign, so 1e+20 comes out as 1e20.
    out += std::to_string(exponent);
    return out;
}

}  // namespace fendra::json
