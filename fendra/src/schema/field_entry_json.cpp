// Field entries and the schema array in JSON (layout in field_entry_json.hpp).
#include "fendra/src/schema/field_entry_json.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/record_reader.hpp"

namespace fendra {
namespace {

using json::JsonError;
using json::JsonResult;
using json::Value;

// The position of the name in this list is cast straight to FieldTypeKind, so the list must keep
// the numeric order of the enumerators; "text" yields 0 and "ip_addr" yields 9.
JsonResult<FieldTypeKind> tag_from_json(const Value& v) {
    const std::size_t index = TRY(record::read_unit_variant(
        v, {"text", "u64", "i64", "f64", "bool", "date", "facet", "bytes", "json_object", "ip_addr"}, true));
    return static_cast<FieldTypeKind>(index);
}

// The four numeric kinds share one options reader, so the kind is passed on to FieldType::numeric
// to keep them apart.
JsonResult<FieldType> options_from_json(FieldTypeKind kind, const Value& v) {
    switch (kind) {
        case FieldTypeKind::Text: return FieldType::text(TRY(text_options_from_json(v)));
        case FieldTypeKind::U64:
        case FieldTypeKind::I64:
        case FieldTypeKind::F64:
        case FieldTypeKind::Bool: return FieldType::numeric(kind, TRY(numeric_options_from_json(v)));
        case FieldTypeKind::Date: return FieldType::date(TRY(date_options_from_json(v)));
        case FieldTypeKind::Facet: return FieldType::facet(TRY(facet_options_from_json(v)));
        case FieldTypeKind::Bytes: return FieldType::bytes(TRY(bytes_options_from_json(v)));
        case FieldTypeKind::JsonObject: return FieldType::json_object(TRY(json_object_options_from_json(v)));
        case FieldTypeKind::IpAddr: return FieldType::ip_addr(TRY(ip_addr_options_from_json(v)));
    }
    // Reached only when kind holds a value that none of the cases names.
    return std::unexpected(record::custom(v, "unknown field type"));
}

// Over the entry's "type" and "options" members in their order: the options may come before the type (they are
// held unread until the tag is known), and each may occur once.
JsonResult<FieldType> field_type_from_members(const Value& entry, const std::vector<const json::Member*>& relevant) {
    // An absent member has no position of its own, so the error points at the whole entry.
    const auto missing = [&](std::string_view key) {
        return std::unexpected(json::missing_field(key, entry.position()));
    };
    const auto duplicate = [](const json::Member& m) {
        return std::unexpected(json::duplicate_field(m.key, m.value.position()));
    };
    if (relevant.empty()) return missing("type");
    const json::Member& first = *relevant[0];
    const bool type_first = first.key == "type";
    std::optional<FieldTypeKind> kind;
    // With the type first, a bad tag is reported before absent options are noticed.
    if (type_first) kind = TRY(tag_from_json(first.value));
    if (relevant.size() == 1) return missing(type_first ? "options" : "type");
    const json::Member& second = *relevant[1];
    // The caller collects only "type" and "options" members, so a second key that differs from the
    // first must be the other one of the pair. This check has to come before the second member is
    // read as a tag or as options.
    if (second.key == first.key) return duplicate(second);
    if (!type_first) kind = TRY(tag_from_json(second.value));
    const Value& options = type_first ? second.value : first.value;
    FieldType type = TRY(options_from_json(*kind, options));
    // With both keys already seen, a third member can only be a repeat. It is reported after the
    // options are read, so an error inside the options comes out first.
    if (relevant.size() > 2) return duplicate(*relevant[2]);
    return type;
}

}  // namespace

// One pass reads the name and merely collects pointers to the type and options members, which stay
// valid because they point into v. Members with other keys are ignored. Since the collected
// members are read after the loop, a missing or repeated name is reported ahead of a bad type or
// bad options.
JsonResult<FieldEntry> field_entry_from_json(const Value& v) {
    const auto* members = v.as_object();
    if (!members) return std::unexpected(record::invalid_type(v, "struct FieldEntry"));
    std::optional<std::string> name;
    std::vector<const json::Member*> relevant;
    for (const json::Member& m : *members) {
        if (m.key == "name") {
            if (name) return std::unexpected(json::duplicate_field("name", m.value.position()));
            name = TRY(record::read_string(m.value));
        } else if (m.key == "type" || m.key == "options") {
            relevant.push_back(&m);
        }
    }
    if (!name) return std::unexpected(json::missing_field("name", v.position()));
    FieldType type = TRY(field_type_from_members(v, relevant));
    return FieldEntry(std::move(*name), std::move(type));
}

JsonResult<Schema> schema_from_json(const Value& v) {
    const auto* elements = v.as_array();
    if (!elements) return std::unexpected(record::invalid_type(v, "struct Schema"));
    SchemaBuilder builder;
    for (const Value& element : *elements) {
        FieldEntry entry = TRY(field_entry_from_json(element));
        // Copied before the entry is moved into the builder, because the error message below still
        // needs the name.
        const std::string name = entry.name();
        if (!builder.try_add_field(std::move(entry))) {
            return std::unexpected(record::custom(element, "duplicate field name `" + name + "` in schema"));
        }
    }
    return std::move(builder).build();
}

// The type is written ahead of the options, so field_type_from_members can read the tag as soon as
// it meets it.
Value field_entry_to_json(const FieldEntry& entry) {
    Value o = Value::object();
    o.insert("name", Value(entry.name()));
    o.insert("type", Value(std::string(field_type_tag(entry.field_type().kind()))));
    o.insert("options", field_type_options_to_json(entry.field_type()));
    return o;
}

Value schema_to_json(const Schema& schema) {
    Value a = Value::array();
    for (const FieldEntry& e : schema.fields()) a.push(field_entry_to_json(e));
    return a;
}

}  // namespace fendra
