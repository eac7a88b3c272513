/*
 * Creates the errors of reading a stored value back and turns them into text. The factories set a
 * kind and the fields it needs, while the constructor from IoError sets m_io together with
 * CorruptedValue; display and debug dereference m_io for that kind alone. Both take their type
 * names from value_type_name, so a renamed type changes in both texts at once.
 */
#include "fendra/src/error/deserialize_error.hpp"

#include "fendra-common/src/debug_text.hpp"

namespace fendra {

// The returned views point at string literals, so they stay valid for the whole run and callers
// may keep them.
std::string_view value_type_name(ValueType type) noexcept {
    switch (type) {
        case ValueType::Null: return "Null";
        case ValueType::String: return "String";
        case ValueType::U64: return "U64";
        case ValueType::I64: return "I64";
        case ValueType::F64: return "F64";
        case ValueType::DateTime: return "DateTime";
        case ValueType::Facet: return "Facet";
        case ValueType::Bytes: return "Bytes";
        case ValueType::IpAddr: return "IpAddr";
        case ValueType::Bool: return "Bool";
        case ValueType::PreTokStr: return "PreTokStr";
        case ValueType::Array: return "Array";
        case ValueType::Object: return "Object";
        case ValueType::JSONObject: return "JSONObject";
    }
    // Reached only by a value outside the enum, such as one cast from a raw byte; the result then
    // looks the same as a real Null.
    return "Null";
}

DeserializeError DeserializeError::unsupported_type(ValueType type) {
    DeserializeError e;
    e.m_kind = Kind::UnsupportedType;
    e.m_expected = type;
    return e;
}

DeserializeError DeserializeError::type_mismatch(ValueType expected, ValueType actual) {
    DeserializeError e;
    e.m_kind = Kind::TypeMismatch;
    e.m_expected = expected;
    e.m_actual = actual;
    return e;
}

DeserializeError DeserializeError::custom(std::string message) {
    DeserializeError e;
    e.m_kind = Kind::Custom;
    e.m_message = std::move(message);
    return e;
}

// The error moves into shared, constant storage, so copies of this DeserializeError point at one
// IoError instead of duplicating it.
DeserializeError::DeserializeError(IoError error)
    : m_kind(Kind::CorruptedValue), m_io(std::make_shared<const IoError>(std::move(error))) {}

std::string DeserializeError::display() const {
    switch (m_kind) {
        case Kind::UnsupportedType:
            // The view is copied into a std::string so that + can join it with the literals; Facet
            // gives "Unsupported Type: Facet cannot be deserialized from the given visitor".
            return "Unsupported Type: " + std::string(value_type_name(m_expected)) +
                   " cannot be deserialized from the given visitor";
        case Kind::TypeMismatch:
            return "Type Mismatch: Expected " + std::string(value_type_name(m_expected)) + " but found " +
                   std::string(value_type_name(m_actual));
        case Kind::CorruptedValue: return "The value could not be read: " + m_io->display();
        // A custom message is shown exactly as given, with no prefix; debug wraps and quotes it
        // instead.
        case Kind::Custom: return m_message;
    }
    return {};
}

std::string DeserializeError::debug() const {
    switch (m_kind) {
        case Kind::UnsupportedType: return "UnsupportedType(" + std::string(value_type_name(m_expected)) + ")";
        case Kind::TypeMismatch:
            return "TypeMismatch { expected: " + std::string(value_type_name(m_expected)) +
                   ", actual: " + std::string(value_type_name(m_actual)) + " }";
        case Kind::CorruptedValue: return "CorruptedValue(" + m_io->debug() + ")";
        case Kind::Custom: return "Custom(" + debug_quoted(m_message) + ")";
    }
    return {};
}

}  // namespace fendra
