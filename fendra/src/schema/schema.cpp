/*
 * Collects field entries under unique names, freezes them into a shared immutable Schema and
 * resolves names and dotted paths to field ids. The builder fills a list and a name map in step,
 * and build moves both into the Inner that copies of the Schema share. Lookups by id index the
 * list; lookups by name go through the map.
 */
#include "fendra/src/schema/schema.hpp"

#include "fendra-common/src/fatal.hpp"

namespace fendra {

std::optional<Field> SchemaBuilder::try_add_field(FieldEntry entry) {
    const Field field{static_cast<std::uint32_t>(m_entries.size())};
    // The map is filled first: on a repeated name it stays unchanged and the list is not touched,
    // so every id in the map keeps matching its position in the list.
    if (!m_by_name.emplace(entry.name(), field).second) return std::nullopt;
    m_entries.push_back(std::move(entry));
    return field;
}

Field SchemaBuilder::add_field(FieldEntry entry) {
    // Copied now because the entry is moved away before the message may need its name.
    const std::string name = entry.name();
    const auto field = try_add_field(std::move(entry));
    if (!field) fatal("Field already exists in schema " + name);
    return *field;
}

Schema SchemaBuilder::build() && {
    auto inner = std::make_shared<Schema::Inner>();
    inner->entries = std::move(m_entries);
    inner->by_name = std::move(m_by_name);
    return Schema(std::move(inner));
}

// Allocates an empty Inner, so the accessors can dereference m_inner without a null check.
Schema::Schema() : m_inner(std::make_shared<const Inner>()) {}

const FieldEntry& Schema::entry(Field field) const {
    FENDRA_CHECK(field.id < m_inner->entries.size(), "assertion failed: field.id < schema.num_fields()");
    return m_inner->entries[field.id];
}

std::optional<Field> Schema::field_by_name(std::string_view name) const {
    const auto it = m_inner->by_name.find(std::string(name));
    if (it == m_inner->by_name.end()) return std::nullopt;
    return it->second;
}

namespace {

// Joins the segments of `path` split at unescaped dots with "." : that is, removes every escaping backslash and
// keeps the character after it (a dot or a backslash included).
std::string unescape_path(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\') {
            if (++i < path.size()) out += path[i];
        } else {
            out += path[i];
        }
    }
    return out;
}

}  // namespace

std::optional<std::pair<Field, std::string_view>> Schema::find_field(std::string_view full_path) const {
    if (const auto whole = field_by_name(full_path)) return std::pair{*whole, full_path.substr(full_path.size())};
    std::vector<std::size_t> dots;
    for (std::size_t i = 0; i < full_path.size(); ++i) {
        if (full_path[i] == '\\') {
            ++i;  // the escaped character never splits; a trailing backslash ends the scan
        } else if (full_path[i] == '.') {
            dots.push_back(i);
        }
    }
    // Goes from the last dot to the first, so the longest prefix wins: for "a.b.c" with fields "a"
    // and "a.b" the result is "a.b" with the rest "c". At each dot the prefix as written is tried
    // before its unescaped form.
    for (auto it = dots.rbegin(); it != dots.rend(); ++it) {
        const std::string_view prefix = full_path.substr(0, *it);
        const std::string_view rest = full_path.substr(*it + 1);
        if (const auto field = field_by_name(prefix)) return std::pair{*field, rest};
        if (const auto field = field_by_name(unescape_path(prefix))) return std::pair{*field, rest};
    }
    return std::nullopt;
}

}  // namespace fendra
