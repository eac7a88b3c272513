#pragma once
// DeserializeError: the error of reading a stored document back, and ValueType, the kind a stored value announces.
//   display(): "Type Mismatch: Expected U64 but found String", "The value could not be read: <io display>", ...
//   debug():   "TypeMismatch { expected: U64, actual: String }", "Custom(\"msg\")", "CorruptedValue(<io debug>)"
// An IoError converts implicitly into the CorruptedValue case.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fendra-common/src/io_error.hpp"

namespace fendra {

enum class ValueType : std::uint8_t {
    Null,
    String,
    U64,
    I64,
    F64,
    DateTime,
    Facet,
    Bytes,
    IpAddr,
    Bool,
    PreTokStr,
    Array,
    Object,
    JSONObject,
};

// "Null", "String", ..., "PreTokStr", ..., "JSONObject".
[[nodiscard]] std::string_view value_type_name(ValueType type) noexcept;

class DeserializeError {
public:
    enum class Kind { UnsupportedType, TypeMismatch, CorruptedValue, Custom };

    [[nodiscard]] static DeserializeError unsupported_type(ValueType type);
    [[nodiscard]] static DeserializeError type_mismatch(ValueType expected, ValueType actual);
    [[nodiscard]] static DeserializeError custom(std::string message);
    // CorruptedValue: every I/O error a document reader meets.
    DeserializeError(IoError error);  // NOLINT(google-explicit-constructor): used through TRY

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] ValueType expected() const noexcept { return m_expected; }
    [[nodiscard]] ValueType actual() const noexcept { return m_actual; }
    [[nodiscard]] const std::shared_ptr<const IoError>& io() const noexcept { return m_io; }
    [[nodiscard]] const std::string& message() const noexcept { return m_message; }

    [[nodiscard]] std::string display() const;
    [[nodiscard]] std::string debug() const;

private:
    DeserializeError() = default;

    Kind m_kind = Kind::Custom;
    ValueType m_expected = ValueType::Null;  // also the unsupported type
    ValueType m_actual = ValueType::Null;
    std::shared_ptr<const IoError> m_io;
    std::string m_message;
};

}  // namespace fendra
