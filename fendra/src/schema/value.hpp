#pragma once
// OwnedValue: one value of a document, owning its content; Document: the ordered (field, value) pairs of one item.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fendra/src/schema/date_time.hpp"
#include "fendra/src/schema/pre_tokenized.hpp"
#include "fendra/src/schema/schema.hpp"

namespace fendra {

struct OwnedValue;

// A map from text keys to values kept in ascending byte order of the keys; each key occurs once and inserting an
// existing key replaces its value.
class ObjectValue {
public:
    using Entry = std::pair<std::string, OwnedValue>;
    ObjectValue() = default;

    void insert(std::string key, OwnedValue value);
    [[nodiscard]] const OwnedValue* get(std::string_view key) const;
    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return m_entries; }
    [[nodiscard]] std::size_t size() const noexcept { return m_entries.size(); }
    [[nodiscard]] bool empty() const noexcept { return m_entries.empty(); }

    friend bool operator==(const ObjectValue& a, const ObjectValue& b);

private:
    std::vector<Entry> m_entries;
};

struct NullValue {
    friend bool operator==(NullValue, NullValue) = default;
};
// A facet path in its encoded form (steps joined by 0x00, no leading separator), carried unvalidated.
struct FacetValue {
    std::string encoded;
    friend bool operator==(const FacetValue&, const FacetValue&) = default;
};
struct BytesValue {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const BytesValue&, const BytesValue&) = default;
};
// An IPv6 address, 16 octets in network order; IPv4 addresses are written in their mapped form.
struct IpAddrValue {
    std::array<std::uint8_t, 16> octets{};
    friend bool operator==(const IpAddrValue&, const IpAddrValue&) = default;
};
using ArrayValue = std::vector<OwnedValue>;

struct OwnedValue {
    // Declared order of the variants.
    using Storage = std::variant<NullValue, std::string, PreTokenizedString, std::uint64_t, std::int64_t, double, bool,
                                 DateTime, FacetValue, BytesValue, ArrayValue, ObjectValue, IpAddrValue>;
    Storage value;

    OwnedValue() = default;
    template <typename T>
        requires std::is_constructible_v<Storage, T&&> && (!std::is_same_v<std::decay_t<T>, OwnedValue>)
    OwnedValue(T&& v) : value(std::forward<T>(v)) {}  // NOLINT(google-explicit-constructor)
    OwnedValue(const char* text) : value(std::string(text)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] static OwnedValue from_str(std::string_view text) { return OwnedValue(std::string(text)); }

    template <typename T>
    [[nodiscard]] const T* get_if() const noexcept {
        return std::get_if<T>(&value);
    }
    // The text of a Str value.
    [[nodiscard]] const std::string* as_str() const noexcept { return std::get_if<std::string>(&value); }

    // Doubles compare by their bits, so that a value read back equals the value written, NaN payloads included.
    friend bool operator==(const OwnedValue& a, const OwnedValue& b);
};

class Document {
public:
    Document() = default;
    void reserve(std::size_t n) { m_pairs.reserve(n); }
    void add(Field field, OwnedValue value) { m_pairs.emplace_back(field, std::move(value)); }
    void add_text(Field field, std::string_view text) { add(field, OwnedValue::from_str(text)); }

    [[nodiscard]] const std::vector<std::pair<Field, OwnedValue>>& pairs() const noexcept { return m_pairs; }
    [[nodiscard]] std::size_t len() const noexcept { return m_pairs.size(); }
    // The value of the first pair with that field.
    [[nodiscard]] const OwnedValue* get_first(Field field) const;

    friend bool operator==(const Document&, const Document&) = default;

private:
    std::vector<std::pair<Field, OwnedValue>> m_pairs;
};

}  // namespace fendra
