#pragma once
// FieldType: the kind of a schema field with its options record, and TermType, the one-byte code that terms and the
// value readers use for the values of each kind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fendra/src/schema/field_options.hpp"

namespace fendra {

// The ten value codes, in this order, spell "suifodhbjp". Every code is a lower-case ASCII letter between 'b' and
// 'u', so no code is 0x00 or 0x01 (the JSON path bytes) and a code may follow a path's end.
enum class TermType : std::uint8_t {
    Str = 's',
    U64 = 'u',
    I64 = 'i',
    F64 = 'f',
    Bool = 'o',
    Date = 'd',
    Facet = 'h',
    Bytes = 'b',
    Json = 'j',
    IpAddr = 'p',
};
[[nodiscard]] constexpr std::uint8_t term_type_code(TermType t) noexcept { return static_cast<std::uint8_t>(t); }
// None for a byte that is no code.
[[nodiscard]] std::optional<TermType> term_type_from_code(std::uint8_t code) noexcept;
// "Str", "U64", "I64", "F64", "Bool", "Date", "Facet", "Bytes", "Json", "IpAddr".
[[nodiscard]] std::string_view term_type_name(TermType t) noexcept;

// Declared order; the JSON tags are "text", "u64", "i64", "f64", "bool", "date", "facet", "bytes", "json_object",
// "ip_addr".
enum class FieldTypeKind : std::uint8_t { Text, U64, I64, F64, Bool, Date, Facet, Bytes, JsonObject, IpAddr };
inline constexpr std::size_t kFieldTypeKindCount = 10;
[[nodiscard]] std::string_view field_type_tag(FieldTypeKind kind) noexcept;
[[nodiscard]] std::optional<FieldTypeKind> field_type_kind_from_tag(std::string_view tag) noexcept;

class FieldType {
public:
    using Options = std::variant<TextOptions, NumericOptions, DateOptions, FacetOptions, BytesOptions,
                                 JsonObjectOptions, IpAddrOptions>;

    [[nodiscard]] static FieldType text(TextOptions o) { return {FieldTypeKind::Text, std::move(o)}; }
    [[nodiscard]] static FieldType u64(NumericOptions o) { return {FieldTypeKind::U64, o}; }
    [[nodiscard]] static FieldType i64(NumericOptions o) { return {FieldTypeKind::I64, o}; }
    [[nodiscard]] static FieldType f64(NumericOptions o) { return {FieldTypeKind::F64, o}; }
    [[nodiscard]] static FieldType boolean(NumericOptions o) { return {FieldTypeKind::Bool, o}; }
    [[nodiscard]] static FieldType date(DateOptions o) { return {FieldTypeKind::Date, o}; }
    [[nodiscard]] static FieldType facet(FacetOptions o) { return {FieldTypeKind::Facet, o}; }
    [[nodiscard]] static FieldType bytes(BytesOptions o) { return {FieldTypeKind::Bytes, o}; }
    [[nodiscard]] static FieldType json_object(JsonObjectOptions o) { return {FieldTypeKind::JsonObject, std::move(o)}; }
    [[nodiscard]] static FieldType ip_addr(IpAddrOptions o) { return {FieldTypeKind::IpAddr, o}; }
    // A numeric kind (U64, I64, F64 or Bool) with its options.
    [[nodiscard]] static FieldType numeric(FieldTypeKind kind, NumericOptions o) { return {kind, o}; }

    [[nodiscard]] FieldTypeKind kind() const noexcept { return m_kind; }
    [[nodiscard]] TermType term_type() const noexcept;
    [[nodiscard]] const Options& options() const noexcept { return m_options; }

    // The options of a given record; the caller knows the kind (a fault otherwise).
    [[nodiscard]] const TextOptions& text_options() const { return std::get<TextOptions>(m_options); }
    [[nodiscard]] const NumericOptions& numeric_options() const { return std::get<NumericOptions>(m_options); }
    [[nodiscard]] const DateOptions& date_options() const { return std::get<DateOptions>(m_options); }
    [[nodiscard]] const FacetOptions& facet_options() const { return std::get<FacetOptions>(m_options); }
    [[nodiscard]] const BytesOptions& bytes_options() const { return std::get<BytesOptions>(m_options); }
    [[nodiscard]] const JsonObjectOptions& json_object_options() const {
        return std::get<JsonObjectOptions>(m_options);
    }
    [[nodiscard]] const IpAddrOptions& ip_addr_options() const { return std::get<IpAddrOptions>(m_options); }

    // Values become terms. Facets are always indexed.
    [[nodiscard]] bool is_indexed() const noexcept;
    // The per-document token count is recorded. Bytes and IP fields answer their fieldnorms flag even when not
    // indexed, while numeric and date fields need both flags; facets and JSON objects never keep norms.
    [[nodiscard]] bool has_fieldnorms() const noexcept;
    [[nodiscard]] bool is_stored() const noexcept;
    [[nodiscard]] bool is_fast() const noexcept;
    // The record option of an indexed text or JSON field (none for other kinds and for unindexed fields).
    [[nodiscard]] std::optional<IndexRecordOption> index_record_option() const noexcept;

    friend bool operator==(const FieldType&, const FieldType&) = default;

private:
    FieldType(FieldTypeKind kind, Options options) : m_kind(kind), m_options(std::move(options)) {}
    FieldTypeKind m_kind;
    Options m_options;
};

// A name that is not empty and does not start with "-" (dots and every other character are allowed).
[[nodiscard]] bool is_valid_field_name(std::string_view name) noexcept;

class FieldEntry {
public:
    // Any name: entries read from stored files keep their name as written; the builders check it.
    FieldEntry(std::string name, FieldType type) : m_name(std::move(name)), m_type(std::move(type)) {}

    // A text entry; a name that breaks the field-name rule is a caller fault that stops the process with
    // "assertion failed: is_valid_field_name(&field_name)".
    [[nodiscard]] static FieldEntry new_text(std::string name, TextOptions options);
    // The same check for any kind.
    [[nodiscard]] static FieldEntry create(std::string name, FieldType type);

    [[nodiscard]] const std::string& name() const noexcept { return m_name; }
    [[nodiscard]] const FieldType& field_type() const noexcept { return m_type; }
    [[nodiscard]] bool is_indexed() const noexcept { return m_type.is_indexed(); }
    [[nodiscard]] bool is_stored() const noexcept { return m_type.is_stored(); }
    [[nodiscard]] bool has_fieldnorms() const noexcept { return m_type.has_fieldnorms(); }

    friend bool operator==(const FieldEntry&, const FieldEntry&) = default;

private:
    std::string m_name;
    FieldType m_type;
};

}  // namespace fendra
