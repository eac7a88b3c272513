/*
 * Maps each field kind between its stored tag, its term code and its options, and answers what a
 * field does (indexed, stored, fast, with norms) from those options. Kinds and options are two
 * parallel facts: several kinds share one options record, so term_type() switches on the kind
 * while the capability queries visit the options variant. Tags and codes convert in both
 * directions and give none for unknown input. FieldEntry pairs a type with a name that create()
 * checks first.
 */
#include "fendra/src/schema/field_type.hpp"

#include <array>

#include "fendra-common/src/fatal.hpp"

namespace fendra {
namespace {

// Indexed by the numeric value of FieldTypeKind, so the order here must follow the enum. Both
// lookups below rely on it: "facet" sits at index 6, which is FieldTypeKind::Facet. Raising the
// count without adding a tag still compiles and leaves an empty last entry.
constexpr std::array<std::string_view, kFieldTypeKindCount> kTags = {
    "text", "u64", "i64", "f64", "bool", "date", "facet", "bytes", "json_object", "ip_addr"};

}  // namespace

// Takes a raw byte and not a TermType, so a byte read from a term is checked before it becomes an
// enumerator. Must stay the inverse of term_type_code().
std::optional<TermType> term_type_from_code(std::uint8_t code) noexcept {
    switch (code) {
        case 's': return TermType::Str;
        case 'u': return TermType::U64;
        case 'i': return TermType::I64;
        case 'f': return TermType::F64;
        case 'o': return TermType::Bool;
        case 'd': return TermType::Date;
        case 'h': return TermType::Facet;
        case 'b': return TermType::Bytes;
        case 'j': return TermType::Json;
        case 'p': return TermType::IpAddr;
        default: return std::nullopt;
    }
}

std::string_view term_type_name(TermType t) noexcept {
    switch (t) {
        case TermType::Str: return "Str";
        case TermType::U64: return "U64";
        case TermType::I64: return "I64";
        case TermType::F64: return "F64";
        case TermType::Bool: return "Bool";
        case TermType::Date: return "Date";
        case TermType::Facet: return "Facet";
        case TermType::Bytes: return "Bytes";
        case TermType::Json: return "Json";
        case TermType::IpAddr: return "IpAddr";
    }
    // Reached only by a value cast from outside the enumerators; without a default label the
    // compiler can warn when a new code has no case.
    return "";
}

std::string_view field_type_tag(FieldTypeKind kind) noexcept {
    // The index is not range-checked, so the kind must be a declared enumerator.
    return kTags[static_cast<std::size_t>(kind)];
}

std::optional<FieldTypeKind> field_type_kind_from_tag(std::string_view tag) noexcept {
    for (std::size_t i = 0; i < kTags.size(); ++i) {
        // Exact, case-sensitive match; the tags are distinct, so the first hit is the only one.
        if (kTags[i] == tag) return static_cast<FieldTypeKind>(i);
    }
    return std::nullopt;
}

TermType FieldType::term_type() const noexcept {
    // The options cannot decide this: U64, I64, F64 and Bool all hold NumericOptions, and only the
    // kind tells them apart.
    switch (m_kind) {
        case FieldTypeKind::Text: return TermType::Str;
        case FieldTypeKind::U64: return TermType::U64;
        case FieldTypeKind::I64: return TermType::I64;
        case FieldTypeKind::F64: return TermType::F64;
        case FieldTypeKind::Bool: return TermType::Bool;
        case FieldTypeKind::Date: return TermType::Date;
        case FieldTypeKind::Facet: return TermType::Facet;
        case FieldTypeKind::Bytes: return TermType::Bytes;
        case FieldTypeKind::JsonObject: return TermType::Json;
        case FieldTypeKind::IpAddr: return TermType::IpAddr;
    }
    return TermType::Str;
}

bool FieldType::is_indexed() const noexcept {
    return std::visit(
        [](const auto& o) -> bool {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, TextOptions> || std::is_same_v<T, JsonObjectOptions>) {
                // Text and JSON have no indexed flag; the presence of the indexing record is the
                // answer.
                return o.indexing.has_value();
            } else if constexpr (std::is_same_v<T, FacetOptions>) {
                return true;
            } else {
                return o.indexed;
            }
        },
        m_options);
}

bool FieldType::has_fieldnorms() const noexcept {
    return std::visit(
        [](const auto& o) -> bool {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, TextOptions>) {
                // The optional is tested first because reading fieldnorms through an empty one is
                // undefined.
                return o.indexing && o.indexing->fieldnorms;
            } else if constexpr (std::is_same_v<T, FacetOptions> || std::is_same_v<T, JsonObjectOptions>) {
                return false;
            } else if constexpr (std::is_same_v<T, BytesOptions> || std::is_same_v<T, IpAddrOptions>) {
                return o.fieldnorms;
            } else {
                // With fieldnorms set and indexed unset, a U64 field answers false here, while a
                // bytes field with the same flags answers true above.
                return o.fieldnorms && o.indexed;
            }
        },
        m_options);
}

bool FieldType::is_stored() const noexcept {
    return std::visit([](const auto& o) { return o.stored; }, m_options);
}

bool FieldType::is_fast() const noexcept {
    return std::visit(
        [](const auto& o) -> bool {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, TextOptions> || std::is_same_v<T, JsonObjectOptions>) {
                // Here fast is an object with its own query, not a plain bool as in the last
                // branch.
                return o.fast.is_enabled();
            } else if constexpr (std::is_same_v<T, FacetOptions>) {
                return false;
            } else {
                return o.fast;
            }
        },
        m_options);
}

std::optional<IndexRecordOption> FieldType::index_record_option() const noexcept {
    // get_if gives null for another alternative, so an unindexed or non-text field falls through
    // to the JSON test and then to none.
    if (const auto* t = std::get_if<TextOptions>(&m_options); t && t->indexing) return t->indexing->record;
    if (const auto* j = std::get_if<JsonObjectOptions>(&m_options); j && j->indexing) return j->indexing->record;
    return std::nullopt;
}

bool is_valid_field_name(std::string_view name) noexcept {
    // The empty test must come first, since front() on an empty view is undefined. "-price" is
    // refused, "a-b" is accepted.
    return !name.empty() && name.front() != '-';
}

FieldEntry FieldEntry::new_text(std::string name, TextOptions options) {
    return create(std::move(name), FieldType::text(std::move(options)));
}

FieldEntry FieldEntry::create(std::string name, FieldType type) {
    // Checked before the move below, which leaves the name unspecified.
    FENDRA_CHECK(is_valid_field_name(name), "assertion failed: is_valid_field_name(&field_name)");
    return FieldEntry(std::move(name), std::move(type));
}

}  // namespace fendra
