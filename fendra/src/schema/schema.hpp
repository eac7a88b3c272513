#pragma once
// Schema: the ordered list of an index's fields, built once and then shared read-only (by reference count) by every
// reader, writer and query of the index. A field's id is its position in the list: ids are dense, start at 0 and are
// never reused.
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendra/src/schema/field_type.hpp"

namespace fendra {

// A field id. Term bytes carry it big-endian, stored documents little-endian.
struct Field {
    std::uint32_t id = 0;
    friend constexpr auto operator<=>(Field, Field) noexcept = default;
};

class Schema;

class SchemaBuilder {
public:
    SchemaBuilder() = default;

    // Appends the entry and returns its id (the number of entries before the call). A name already present is a
    // caller fault that stops with "Field already exists in schema " and the name.
    Field add_field(FieldEntry entry);
    // Like add_field, for entries read from stored files: a repeated name is refused instead of stopping.
    [[nodiscard]] std::optional<Field> try_add_field(FieldEntry entry);

    Field add_text_field(std::string name, TextOptions options) {
        return add_field(FieldEntry::new_text(std::move(name), std::move(options)));
    }

    [[nodiscard]] Schema build() &&;

private:
    std::vector<FieldEntry> m_entries;
    std::unordered_map<std::string, Field> m_by_name;
};

class Schema {
public:
    // The empty schema.
    Schema();

    [[nodiscard]] std::span<const FieldEntry> fields() const noexcept { return m_inner->entries; }
    [[nodiscard]] std::size_t num_fields() const noexcept { return m_inner->entries.size(); }
    // The entry of a field of this schema (a fault for an id out of range).
    [[nodiscard]] const FieldEntry& entry(Field field) const;
    // The field of that exact name.
    [[nodiscard]] std::optional<Field> field_by_name(std::string_view name) const;

    // The field named by the longest prefix of a dotted path, and the rest of the path after the splitting dot (a
    // view into `full_path`, escapes kept). A prefix matches as written or with its escaping backslashes removed.
    [[nodiscard]] std::optional<std::pair<Field, std::string_view>> find_field(std::string_view full_path) const;

    friend bool operator==(const Schema& a, const Schema& b) noexcept {
        return a.m_inner == b.m_inner || a.m_inner->entries == b.m_inner->entries;
    }

private:
    friend class SchemaBuilder;
    struct Inner {
        std::vector<FieldEntry> entries;
        std::unordered_map<std::string, Field> by_name;
    };
    explicit Schema(std::shared_ptr<const Inner> inner) : m_inner(std::move(inner)) {}
    std::shared_ptr<const Inner> m_inner;
};

}  // namespace fendra
