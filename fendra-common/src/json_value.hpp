#pragma once
// The engine's JSON value tree and its error value, shared by the strict reader (json_reader.hpp), the writer
// (json_writer.hpp) and the record helpers (json_record.hpp).
//
// A Value keeps what the reader saw: object members in file order, duplicate keys included (the record readers
// decide what a duplicate means); integers as u64 (non-negative) or i64 (negative), other numbers as f64; and the
// position where the value ended (line and column of its last byte, 1-based), so that record-level errors carry
// the same position the reader would report there.
//
// JsonError: a description and a position. display(): "missing field `opstamp` at line 3 column 1";
// debug(): Error("missing field `opstamp`", line: 3, column: 1).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fendra::json {

struct Position {
    std::uint32_t line = 0;    // 1-based; 0 when unknown
    std::uint32_t column = 0;  // bytes from the start of the line to the byte concerned, inclusive
    friend bool operator==(const Position&, const Position&) = default;
};

class JsonError {
public:
    JsonError(std::string description, Position position)
        : m_description(std::move(description)), m_position(position) {}

    [[nodiscard]] const std::string& description() const noexcept { return m_description; }
    [[nodiscard]] Position position() const noexcept { return m_position; }
    [[nodiscard]] std::uint32_t line() const noexcept { return m_position.line; }
    [[nodiscard]] std::uint32_t column() const noexcept { return m_position.column; }

    // "<description> at line L column C" (the description alone when the position is unknown).
    [[nodiscard]] std::string display() const;
    // Error("<description>", line: L, column: C), the description escaped as a debug string.
    [[nodiscard]] std::string debug() const;

    friend bool operator==(const JsonError&, const JsonError&) = default;

private:
    std::string m_description;
    Position m_position;
};

template <typename T>
using JsonResult = std::expected<T, JsonError>;

struct Member;

class Value {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Value() noexcept = default;  // null
    explicit Value(bool b) : m_data(b) {}
    explicit Value(std::string s) : m_data(std::move(s)) {}
    explicit Value(const char* s) : m_data(std::string(s)) {}
    [[nodiscard]] static Value from_u64(std::uint64_t v);
    // Non-negative values are stored as u64, as the reader does.
    [[nodiscard]] static Value from_i64(std::int64_t v);
    [[nodiscard]] static Value from_f64(double v);
    [[nodiscard]] static Value array();
    [[nodiscard]] static Value object();

    [[nodiscard]] Kind kind() const noexcept;
    [[nodiscard]] bool is_null() const noexcept { return kind() == Kind::Null; }
    [[nodiscard]] bool is_object() const noexcept { return kind() == Kind::Object; }
    [[nodiscard]] bool is_array() const noexcept { return kind() == Kind::Array; }

    // Typed views; nullptr when the value is of another kind.
    [[nodiscard]] const bool* as_bool() const noexcept { return std::get_if<bool>(&m_data); }
    [[nodiscard]] const std::string* as_string() const noexcept { return std::get_if<std::string>(&m_data); }
    [[nodiscard]] const std::uint64_t* as_u64() const noexcept { return std::get_if<std::uint64_t>(&m_data); }
    [[nodiscard]] const std::int64_t* as_i64() const noexcept { return std::get_if<std::int64_t>(&m_data); }
    [[nodiscard]] const double* as_f64() const noexcept { return std::get_if<double>(&m_data); }
    [[nodiscard]] const std::vector<Value>* as_array() const noexcept;
    [[nodiscard]] const std::vector<Member>* as_object() const noexcept;

    // Building (requires the matching kind).
    Value& push(Value element);
    // Appends a member; an existing key is not replaced (writers emit members in insertion order).
    Value& insert(std::string key, Value value, Position key_position = {});
    // The first member with this key, or nullptr.
    [[nodiscard]] const Value* find(std::string_view key) const noexcept;

    [[nodiscard]] Position position() const noexcept { return m_position; }
    void set_position(Position p) noexcept { m_position = p; }

    // How error texts name this value when it was not expected: "unit value", "boolean `true`", "integer `1`",
    // "integer `-3`", "floating point `1.5`", "string \"abc\"", "sequence", "map".
    [[nodiscard]] std::string unexpected_description() const;

    // Structural equality (positions ignored).
    friend bool operator==(const Value& a, const Value& b);

private:
    using Data = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string,
                              std::vector<Value>, std::vector<Member>>;
    Data m_data;
    Position m_position;
};

struct Member {
    std::string key;
    Position key_position;  // the key's closing quote
    Value value;
    friend bool operator==(const Member& a, const Member& b) { return a.key == b.key && a.value == b.value; }
};

// Floating-point text as the writer emits it: shortest round-trip digits, "1.0" for integral values, decimal
// notation for decimal exponents -5..15 and "1e20"/"1.5e-7" outside.
[[nodiscard]] std::string format_f64(double v);

}  // namespace fendra::json
