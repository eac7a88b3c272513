/*
 * Records the fast field values of documents into one columnar writer and finally serializes it.
 * from_schema prepares tables indexed by field id, holding column name, analyzer, date precision
 * and dot expansion, which the recording methods then look up. add_document passes each value to
 * add_value, which records plain values under the field's name, unfolds arrays, and hands objects
 * to the mutually recursive JSON methods. Those share m_json_path, whose current content names the
 * column of the leaf being recorded. Serialization consumes the columnar writer, so all documents
 * must be added before it.
 */
#include "fendra/src/fastfield/writer.hpp"

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::fastfield {
namespace {

using columnar::ColumnType;
using columnar::NumericalValue;

// Fast text or JSON options, with the analyzer they name (if any).
const FastFieldTextOptions* text_fast_options(const FieldType& type) {
    if (type.kind() == FieldTypeKind::Text) return &type.text_options().fast;
    if (type.kind() == FieldTypeKind::JsonObject) return &type.json_object_options().fast;
    return nullptr;
}

// JSON fields declare no column because their columns and types come from the leaves met in
// documents. Callers must skip them or test the result before using it.
std::optional<ColumnType> declared_column(const FieldType& type) {
    switch (type.kind()) {
        case FieldTypeKind::Text: return ColumnType::Str;
        case FieldTypeKind::U64: return ColumnType::U64;
        case FieldTypeKind::I64: return ColumnType::I64;
        case FieldTypeKind::F64: return ColumnType::F64;
        case FieldTypeKind::Bool: return ColumnType::Bool;
        case FieldTypeKind::Date: return ColumnType::DateTime;
        case FieldTypeKind::Facet: return ColumnType::Str;
        case FieldTypeKind::Bytes: return ColumnType::Bytes;
        case FieldTypeKind::IpAddr: return ColumnType::IpAddr;
        case FieldTypeKind::JsonObject: return std::nullopt;
    }
    return std::nullopt;
}

// Facets count as fast whatever their options say. FastFieldReaders::column_name applies the same
// rule, and the two must agree for written columns to be readable.
bool is_fast(const FieldType& type) { return type.kind() == FieldTypeKind::Facet || type.is_fast(); }

std::expected<void, FendraError> not_in_json(const char* what) {
    return std::unexpected(FendraError::invalid_argument(std::string("not implemented: ") + what +
                                                         " support in dynamic fields is not yet implemented"));
}

columnar::Ipv6Addr ip_of(const IpAddrValue& v) {
    columnar::Ipv6Addr ip;
    ip.octets = v.octets;
    return ip;
}

}  // namespace

std::expected<FastFieldsWriter, FendraError> FastFieldsWriter::from_schema(const Schema& schema,
                                                                           const TokenizerManager& tokenizers) {
    FastFieldsWriter w;
    const std::size_t n = schema.num_fields();
    w.m_column_names.resize(n);
    w.m_fast_text_analyzers.resize(n);
    // Filler for every field; only date fields get their own precision below.
    w.m_date_precisions.assign(n, DatePrecision::Seconds);
    w.m_expand_dots_flags.assign(n, false);
    for (std::size_t id = 0; id < n; ++id) {
        const FieldEntry& entry = schema.fields()[id];
        const FieldType& type = entry.field_type();
        if (!is_fast(type)) continue;
        // A set name is what marks the field as fast: add_value ignores fields whose entry stays
        // empty.
        w.m_column_names[id] = entry.name();
        if (const FastFieldTextOptions* fast = text_fast_options(type); fast && fast->tokenizer()) {
            auto analyzer = tokenizers.get(*fast->tokenizer());
            if (!analyzer)
                return std::unexpected(
                    FendraError::invalid_argument("Tokenizer " + debug_quoted(*fast->tokenizer()) + " not found"));
            w.m_fast_text_analyzers[id] = std::move(*analyzer);
        }
        if (type.kind() == FieldTypeKind::JsonObject) {
            w.m_expand_dots_flags[id] = type.json_object_options().expand_dots_enabled;
            // Leaves before the type is declared: declared_column gives nothing for JSON, and the
            // dereference below needs a value.
            continue;
        }
        if (type.kind() == FieldTypeKind::Date) w.m_date_precisions[id] = type.date_options().precision;
        const bool sort_within_row = type.kind() == FieldTypeKind::Facet;
        TRY(w.m_columnar.record_column_type(entry.name(), *declared_column(type), sort_within_row));
    }
    return w;
}

// All values share one row, and the count moves only after the last is recorded, so a failed
// document leaves num_docs() unchanged.
std::expected<void, FendraError> FastFieldsWriter::add_document(const Document& document) {
    for (const auto& [field, value] : document.pairs()) TRY(add_value(m_num_docs, field, value));
    ++m_num_docs;
    return {};
}

std::expected<void, FendraError> FastFieldsWriter::record_text(std::uint32_t row, std::uint32_t field,
                                                               std::string_view name, std::string_view text) {
    // With an analyzer each token becomes its own value in the row, so a text without tokens
    // records nothing; without one the text is a single value. The analyzer is chosen by field, so
    // all paths of a JSON field share it.
    if (auto& analyzer = m_fast_text_analyzers[field]) {
        analyzer->token_stream(text).process([&](const Token& token) { m_columnar.record_str(row, name, token.text); });
    } else {
        m_columnar.record_str(row, name, text);
    }
    return {};
}

std::expected<void, FendraError> FastFieldsWriter::add_value(std::uint32_t row, Field field, const OwnedValue& value) {
    FENDRA_CHECK(field.id < m_column_names.size(), "index out of bounds: field past the schema");
    const auto& column = m_column_names[field.id];
    if (!column) return {};
    const std::string& name = *column;
    const auto& v = value.value;
    if (std::holds_alternative<NullValue>(v)) return {};
    if (const auto* s = std::get_if<std::string>(&v)) return record_text(row, field.id, name, *s);
    if (const auto* u = std::get_if<std::uint64_t>(&v)) return m_columnar.record_numerical(row, name, NumericalValue::from_u64(*u));
    if (const auto* i = std::get_if<std::int64_t>(&v)) return m_columnar.record_numerical(row, name, NumericalValue::from_i64(*i));
    if (const auto* f = std::get_if<double>(&v)) return m_columnar.record_numerical(row, name, NumericalValue::from_f64(*f));
    if (const auto* d = std::get_if<DateTime>(&v)) {
        const std::int64_t nanos = truncate_nanos_to_precision(d->into_timestamp_nanos(), m_date_precisions[field.id]);
        return m_columnar.record_datetime(row, name, columnar::DateTime{nanos});
    }
    if (const auto* facet = std::get_if<FacetValue>(&v)) {
        m_columnar.record_str(row, name, facet->encoded);
        return {};
    }
    if (const auto* b = std::get_if<BytesValue>(&v)) return m_columnar.record_bytes(row, name, b->bytes);
    if (const auto* ip = std::get_if<IpAddrValue>(&v)) return m_columnar.record_ip(row, name, ip_of(*ip));
    if (const auto* b = std::get_if<bool>(&v)) return m_columnar.record_bool(row, name, *b);
    if (const auto* pre = std::get_if<PreTokenizedString>(&v)) {
        // The tokens are taken as given; the field's analyzer is not run.
        for (const Token& token : pre->tokens) m_columnar.record_str(row, name, token.text);
        return {};
    }
    if (const auto* array = std::get_if<ArrayValue>(&v)) {
        // Arrays are flattened into the same row: [1, [2, 3]] records 1, 2 and 3 for it. An empty
        // array records nothing.
        for (const OwnedValue& element : *array) TRY(add_value(row, field, element));
        return {};
    }
    const auto& object = std::get<ObjectValue>(v);
    // The root segment pushed here is never popped, so the path of the previous object must be
    // cleared first.
    m_json_path.clear();
    // Dots in the field name stay literal and only keys can be expanded, as json_path_column_name
    // does when reading. With expansion on, {"a": {"b": 1}, "a.b": 2} puts both numbers under one
    // column name.
    m_json_path.set_expand_dots(false);
    m_json_path.push_segment(name);
    m_json_path.set_expand_dots(m_expand_dots_flags[field.id]);
    return record_json_object(row, object, kJsonDepthLimit, field.id);
}

std::expected<void, FendraError> FastFieldsWriter::record_json_object(std::uint32_t row, const ObjectValue& object,
                                                                      std::uint32_t depth, std::uint32_t field) {
    for (const auto& [key, value] : object.entries()) {
        m_json_path.push_segment(key);
        auto recorded = record_json_value(row, value, depth, field);
        // Popped before the error is passed on, so the path is back at the parent for the next key
        // and after a failure too.
        m_json_path.pop();
        TRY(std::move(recorded));
    }
    return {};
}

std::expected<void, FendraError> FastFieldsWriter::record_json_value(std::uint32_t row, const OwnedValue& value,
                                                                     std::uint32_t depth, std::uint32_t field) {
    // A leaf past the limit is dropped without an error. A top-level key's value starts at 20 and
    // each object or array entered below takes one, so a leaf under 20 nested keys arrives with 1
    // and is recorded, while one more key gives 0. Arrays use up depth though they add no segment.
    if (depth == 0) return {};
    const std::string& name = m_json_path.path();
    const auto& v = value.value;
    if (std::holds_alternative<NullValue>(v)) return {};
    if (const auto* s = std::get_if<std::string>(&v)) return record_text(row, field, name, *s);
    if (const auto* u = std::get_if<std::uint64_t>(&v)) return m_columnar.record_numerical(row, name, NumericalValue::from_u64(*u));
    if (const auto* i = std::get_if<std::int64_t>(&v)) return m_columnar.record_numerical(row, name, NumericalValue::from_i64(*i));
    if (const auto* f = std::get_if<double>(&v)) return m_columnar.record_numerical(row, name, NumericalValue::from_f64(*f));
    // Dates inside JSON keep their nanoseconds: no field precision applies there.
    if (const auto* d = std::get_if<DateTime>(&v))
        return m_columnar.record_datetime(row, name, columnar::DateTime{d->into_timestamp_nanos()});
    if (const auto* b = std::get_if<bool>(&v)) return m_columnar.record_bool(row, name, *b);
    // Unlike a null or a value nested too deep, these types end the document with an error.
    if (std::holds_alternative<FacetValue>(v)) return not_in_json("Facet");
    if (std::holds_alternative<BytesValue>(v)) return not_in_json("Bytes");
    if (std::holds_alternative<IpAddrValue>(v)) return not_in_json("IP address");
    if (std::holds_alternative<PreTokenizedString>(v)) return not_in_json("Pre-tokenized string");
    if (const auto* array = std::get_if<ArrayValue>(&v)) {
        // Elements keep the current path, so {"a": [1, 2]} gives two values under one column name.
        for (const OwnedValue& element : *array) TRY(record_json_value(row, element, depth - 1, field));
        return {};
    }
    return record_json_object(row, std::get<ObjectValue>(v), depth - 1, field);
}

std::expected<void, FendraError> FastFieldsWriter::serialize(sstable::ByteSink& output, std::uint32_t max_doc,
                                                             const indexer::DocIdMapping* mapping) && {
    std::optional<std::span<const std::uint32_t>> old_to_new;
    // Without a mapping the optional stays empty and rows keep the order they were recorded in.
    if (mapping) old_to_new = std::span<const std::uint32_t>(mapping->old_to_new());
    TRY(std::move(m_columnar).serialize(max_doc, old_to_new, output));
    return {};
}

// Uses the same two helpers as from_schema, so this list matches the columns declared there.
std::vector<std::pair<std::string, columnar::ColumnType>> required_fast_columns(const Schema& schema) {
    std::vector<std::pair<std::string, columnar::ColumnType>> out;
    for (const FieldEntry& entry : schema.fields()) {
        if (!is_fast(entry.field_type())) continue;
        if (const auto type = declared_column(entry.field_type())) out.emplace_back(entry.name(), *type);
    }
    return out;
}

}  // namespace fendra::fastfield
