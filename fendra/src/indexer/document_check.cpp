/*
 * Checks a document against the schema and returns the first mismatch as an error. Each field
 * value is compared with the kind its field type expects, and JSON objects are walked recursively
 * down to their leaves. The document itself is not changed.
 */
#include "fendra/src/indexer/document_check.hpp"

#include <string>

#include "fendra-common/src/try.hpp"
#include "fendra/src/indexer/term_values.hpp"
#include "fendra/src/schema/pre_tokenized.hpp"

namespace fendra::indexer {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// `zero_key`: a key on the way here holds a 0 byte, which a fast column name of a non-text leaf cannot hold.
FendraResult<void> check_json_leaf(const OwnedValue& value, const std::string& field_name, std::size_t depth,
                                   bool fast, bool zero_key) {
    const char* kind = nullptr;
    // These kinds are refused at any level of a JSON value, whether or not the field is fast.
    if (value.get_if<FacetValue>()) kind = "Facet";
    if (value.get_if<BytesValue>()) kind = "Bytes";
    if (value.get_if<IpAddrValue>()) kind = "IP address";
    if (value.get_if<PreTokenizedString>()) kind = "Pre-tokenized string";
    if (kind) {
        return std::unexpected(FendraError::schema_error(std::string(kind) +
                                                         " support in dynamic fields is not yet implemented (field " +
                                                         quoted(field_name) + ")"));
    }
    // The binary document form refuses deeper values too: refusing them here keeps the walk's stack bounded.
    if (depth > 256) {
        // The field's own object has depth 0 and each array or object adds one, so a value at
        // depth 256 passes and one at 257 is refused.
        return std::unexpected(FendraError::schema_error("JSON value nested too deep in field " + quoted(field_name)));
    }
    if (const auto* array = value.get_if<ArrayValue>()) {
        for (const OwnedValue& v : *array) TRY(check_json_leaf(v, field_name, depth + 1, fast, zero_key));
    } else if (const auto* object = value.get_if<ObjectValue>()) {
        for (const auto& [key, v] : object->entries()) {
            // Once a key with a 0 byte is met, the flag holds for everything below it. In a fast
            // field, a number under such a key is refused even when its own key is clean, while
            // text or null in its place passes.
            TRY(check_json_leaf(v, field_name, depth + 1, fast, zero_key || key.find('\0') != std::string::npos));
        }
    } else if (fast && zero_key && !value.as_str() && !value.get_if<NullValue>()) {
        return std::unexpected(FendraError::schema_error(
            "A JSON key with a 0 byte cannot name a fast column of a non-text value (field " + quoted(field_name) + ")"));
    }
    return {};
}

}  // namespace

FendraError expected_type_error(TermType expected, const std::string& field_name) {
    return FendraError::schema_error("Expected a " + std::string(term_type_name(expected)) + " for field " +
                                     quoted(field_name));
}

FendraResult<void> check_document(const Schema& schema, const Document& document) {
    for (const auto& [field, value] : document.pairs()) {
        // Has to come before the entry lookup, which takes the field id as given.
        if (field.id >= schema.num_fields()) {
            return std::unexpected(
                FendraError::invalid_argument("Document field #" + std::to_string(field.id) + " is not in the schema"));
        }
        const FieldEntry& entry = schema.entry(field);
        const FieldType& type = entry.field_type();
        // A field that is neither indexed nor fast accepts a value of any kind, as no type check
        // follows.
        if (!type.is_indexed() && !type.is_fast()) continue;
        switch (type.kind()) {
            // Text fields take any value here; a mismatch is not reported by this check.
            case FieldTypeKind::Text: break;
            case FieldTypeKind::Facet:
                if (!value.get_if<FacetValue>()) return std::unexpected(expected_type_error(TermType::Facet, entry.name()));
                break;
            case FieldTypeKind::JsonObject:
                if (!value.get_if<ObjectValue>()) return std::unexpected(expected_type_error(TermType::Json, entry.name()));
                // The walk starts at depth 0 with no 0 byte seen, so each JSON field is judged
                // independently of the others.
                TRY(check_json_leaf(value, entry.name(), 0, type.is_fast(), false));
                break;
            default:
                // The remaining kinds need a value whose single term type equals the field's own;
                // nothing is converted here.
                if (single_term_type(value) != type.term_type()) {
                    return std::unexpected(expected_type_error(type.term_type(), entry.name()));
                }
                break;
        }
    }
    return {};
}

}  // namespace fendra::indexer
