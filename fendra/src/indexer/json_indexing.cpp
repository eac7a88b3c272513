/*
 * Turns the object values of one JSON field into postings, walking each object depth first and
 * recording its leaves. The walk shares one state: the key path grows and shrinks with the
 * recursion, and each leaf rebuilds the term buffer from that path's id. Text leaves also take
 * their position counter from the state by the same id.
 */
#include "fendra/src/indexer/json_indexing.hpp"

#include "fendra/src/indexer/document_check.hpp"
#include "fendra/src/indexer/term_values.hpp"

namespace fendra::indexer {

namespace {

struct Walk {
    std::uint32_t doc;
    Field field;
    Analyzer& analyzer;
    PostingsWriter& writer;
    IndexingContext& ctx;
    JsonIndexingState& state;

    // The term buffer holds the header, the current path's id and the leaf's type byte.
    std::uint32_t start_leaf(TermType type) {
        const std::uint32_t path_id = ctx.get_or_allocate_path_id(state.path.path());
        Term& term = state.term_buffer;
        term.truncate_to_field_header(TermType::Json, field);
        // Appends the id high byte first: 258 becomes 00 00 01 02.
        for (int shift = 24; shift >= 0; shift -= 8) term.mutable_bytes().push_back(static_cast<std::uint8_t>(path_id >> shift));
        term.mutable_bytes().push_back(term_type_code(type));
        return path_id;
    }

    void value(const OwnedValue& v) {
        if (const auto* object = v.get_if<ObjectValue>()) {
            for (const auto& [key, child] : object->entries()) {
                state.path.push_segment(key);
                value(child);
                state.path.pop();
            }
        } else if (const auto* array = v.get_if<ArrayValue>()) {
            // Elements add no path segment, so two objects in one array that both hold a key index
            // their values under the same path.
            for (const OwnedValue& element : *array) value(element);
        } else if (const auto* text = v.as_str()) {
            const std::uint32_t path_id = start_leaf(TermType::Str);
            TokenStream& tokens = analyzer.token_stream(*text);
            writer.index_text(doc, tokens, state.term_buffer, ctx, state.positions.get(path_id));
        } else if (const auto type = single_term_type(v)) {
            start_leaf(*type);
            append_term_value(state.term_buffer, v);
            writer.subscribe(doc, 0, state.term_buffer.serialized(), ctx);
        }
        // Null gives nothing; the leaves without a JSON encoding were refused by check_document.
    }
};

}  // namespace

FendraResult<void> index_json_values(std::uint32_t doc, Field field, const FieldEntry& entry,
                                     std::span<const OwnedValue* const> values, Analyzer& analyzer,
                                     PostingsWriter& writer, IndexingContext& ctx, JsonIndexingState& state) {
    // All values are checked before the first is walked, so a refusal records nothing.
    for (const OwnedValue* v : values) {
        if (!v->get_if<ObjectValue>()) return std::unexpected(expected_type_error(TermType::Json, entry.name()));
    }
    state.path = JsonPathWriter(entry.field_type().json_object_options().expand_dots_enabled);
    // Path ids outlive the document, so entries left from the last one would shift this document's
    // positions.
    state.positions.clear();
    Walk walk{doc, field, analyzer, writer, ctx, state};
    for (const OwnedValue* v : values) walk.value(*v);
    return {};
}

}  // namespace fendra::indexer
