/*
 * Turns incoming documents into the data of one segment and writes it out in final document order.
 * A document that passes the check goes to the fast-field writers, then field by field to the
 * postings writers, then to the store, and m_max_doc serves as its id until the last step raises
 * it. Finalizing computes at most one new-to-old mapping and applies it to norms, postings, fast
 * fields, store and stamps, so that all agree on the new ids. The calls run one way: for_segment,
 * add_document for each document, then finalize once, which consumes the fast-field writers and
 * empties m_serializer.
 */
#include "fendra/src/indexer/segment_writer.hpp"

#include <algorithm>
#include <string>

#include "fendra-common/src/try.hpp"
#include "fendra/src/indexer/document_check.hpp"
#include "fendra/src/indexer/term_values.hpp"
#include "fendra/src/log/log.hpp"
#include "fendra/src/fastfield/write_sink.hpp"
#include "fendra/src/schema/pre_tokenized.hpp"
#include "fendra/src/store/store_reader.hpp"

namespace fendra::indexer {

namespace {

constexpr std::string_view kLogTarget = "fendra::indexer::segment_writer";
constexpr std::size_t kSlotBytes = 8;
constexpr int kMinTableBits = 10;
constexpr int kMaxTableBits = 19;

// The tokenizer a field's analyzer comes from.
std::string_view tokenizer_name(const FieldEntry& entry) {
    const FieldType& type = entry.field_type();
    if (type.kind() == FieldTypeKind::Text && type.text_options().indexing) return type.text_options().indexing->tokenizer;
    if (type.kind() == FieldTypeKind::JsonObject && type.json_object_options().indexing) {
        return type.json_object_options().indexing->tokenizer;
    }
    // Fields without a tokenizer of their own, such as numeric or unindexed ones, still get an
    // analyzer, which keeps the analyzer list aligned with field ids. The name "default" must
    // therefore be registered as soon as a schema has one such field.
    return "default";
}

}  // namespace

FendraResult<std::size_t> compute_initial_table_size(std::size_t budget) {
    const std::size_t table_budget = budget / 3;
    std::optional<std::size_t> best;
    // Sizes are tried in rising order and a later fit replaces an earlier one, so the largest
    // remains. With a budget of 3,000,000 the share is 1,000,000 bytes: 2^16 slots take 524,288
    // and fit, 2^17 take 1,048,576 and do not, so the result is 65,536.
    for (int bits = kMinTableBits; bits <= kMaxTableBits; ++bits) {
        const std::size_t slots = std::size_t{1} << bits;
        if (slots * kSlotBytes < table_budget) best = slots;
    }
    // The division rounds down and the comparison is strict: 24,578 / 3 gives 8,192, exactly the
    // size of 1,024 slots, so even the smallest table is refused.
    if (!best) {
        return std::unexpected(FendraError::invalid_argument(
            "per thread memory budget (=" + std::to_string(budget) +
            ") is too small. Raise the memory budget or lower the number of threads."));
    }
    return *best;
}

// Members are initialized in the order the class declares them, not the order of this list. The
// schema is read from m_segment because the parameter has been moved from by then, and the
// field-norm writer needs m_schema to be ready.
SegmentWriter::SegmentWriter(Segment segment, std::size_t table_size, stacker::SlotTableStock* term_tables,
                             SegmentSerializer serializer, PerFieldPostingsWriter postings_writers,
                             std::vector<Analyzer> analyzers, fastfield::FastFieldsWriter fast_fields)
    : m_segment(std::move(segment)),
      m_schema(m_segment.schema()),
      m_ctx(table_size, term_tables),
      m_postings_writers(std::move(postings_writers)),
      m_fast_fields(std::move(fast_fields)),
      m_fieldnorms_writer(FieldNormsWriter::for_schema(m_schema)),
      m_serializer(std::move(serializer)),
      m_analyzers(std::move(analyzers)) {
    m_doc_opstamps.reserve(1000);
}

FendraResult<SegmentWriter> SegmentWriter::for_segment(std::size_t budget, Segment segment,
                                                       const TokenizerManager& tokenizers,
                                                       const TokenizerManager& fast_field_tokenizers,
                                                       stacker::SlotTableStock* term_tables) {
    // Done first, so a budget that is too small fails before a serializer is opened for the
    // segment.
    const std::size_t table_size = TRY(compute_initial_table_size(budget));
    SegmentSerializer serializer = TRY(SegmentSerializer::for_segment(segment, SerializerMode::NewSegment));
    PerFieldPostingsWriter postings = PerFieldPostingsWriter::for_schema(segment.schema());
    std::vector<Analyzer> analyzers;
    // Analyzers are appended in the schema's field order, and index_field looks them up by
    // field.id, so no field may be skipped here.
    for (const FieldEntry& entry : segment.schema().fields()) {
        std::optional<Analyzer> analyzer = tokenizers.get(tokenizer_name(entry));
        if (!analyzer) return std::unexpected(FendraError::schema_error("Error getting tokenizer for field: " + entry.name()));
        analyzers.push_back(std::move(*analyzer));
    }
    fastfield::FastFieldsWriter fast_fields =
        TRY(fastfield::FastFieldsWriter::from_schema(segment.schema(), fast_field_tokenizers));
    // The segment is moved only now because the serializer, the postings writers and the
    // fast-field writers were all built from it above.
    return SegmentWriter(std::move(segment), table_size, term_tables, std::move(serializer), std::move(postings),
                         std::move(analyzers), std::move(fast_fields));
}

void SegmentWriter::index_field(Field field, std::span<const OwnedValue* const> values) {
    const FieldEntry& entry = m_schema.entry(field);
    const FieldType& type = entry.field_type();
    PostingsWriter& writer = m_postings_writers.get_for_field(field);
    const std::uint32_t doc = m_max_doc;
    switch (type.kind()) {
        case FieldTypeKind::Text: {
            // One position object serves all values of the field, so indexing of a later value
            // carries on from the state the earlier one left, and num_tokens is read once after
            // the last value.
            IndexingPosition position;
            for (const OwnedValue* v : values) {
                // The term buffer is shared by all fields and values; cutting it back to the
                // header drops what the previous value appended.
                m_term_buffer.truncate_to_field_header(TermType::Str, field);
                if (const auto* text = v->as_str()) {
                    writer.index_text(doc, m_analyzers[field.id].token_stream(*text), m_term_buffer, m_ctx, position);
                } else if (const auto* tokens = v->get_if<PreTokenizedString>()) {
                    PreTokenizedTokenStream stream(*tokens);
                    writer.index_text(doc, stream, m_term_buffer, m_ctx, position);
                }
            }
            if (type.has_fieldnorms()) m_fieldnorms_writer.record(doc, field, position.num_tokens);
            break;
        }
        case FieldTypeKind::Facet:
            for (const OwnedValue* v : values) {
                m_term_buffer.truncate_to_field_header(TermType::Facet, field);
                // Unlike text, each facet value starts from a fresh position, and no field norm is
                // recorded here. The value is dereferenced without a null test, so it must already
                // be known to hold a FacetValue.
                IndexingPosition position;
                writer.index_text(doc, m_facet_tokenizer->token_stream(v->get_if<FacetValue>()->encoded), m_term_buffer,
                                  m_ctx, position);
            }
            break;
        case FieldTypeKind::JsonObject:
            // check_document let only objects through, so this cannot fail.
            (void)index_json_values(doc, field, entry, values, m_analyzers[field.id], writer, m_ctx, m_json);
            break;
        default:
            for (const OwnedValue* v : values) {
                m_term_buffer.truncate_to_field_header(type.term_type(), field);
                append_term_value(m_term_buffer, *v);
                // Every value is posted at position 0, and the norm below is the number of values:
                // a document with three numbers in this field records 3.
                writer.subscribe(doc, 0, m_term_buffer.serialized(), m_ctx);
            }
            if (type.has_fieldnorms()) m_fieldnorms_writer.record(doc, field, static_cast<std::uint32_t>(values.size()));
            break;
    }
}

FendraResult<void> SegmentWriter::add_document(AddOperation operation) {
    const Document& document = operation.document;
    TRY(check_document(m_schema, document));
    // This runs before the stamp is pushed, so an error here leaves the stamps and m_max_doc as
    // they were.
    for (const auto& [field, value] : document.pairs()) TRY(m_fast_fields.add_value(m_max_doc, field, value));
    m_doc_opstamps.push_back(operation.opstamp);

    // Fields in increasing id; the values of one field in document order.
    const auto& pairs = document.pairs();
    m_order.resize(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) m_order[i] = i;
    // Sorting indices leaves the document untouched, and stability keeps the values of one field
    // in order. Pairs with fields 2, 0, 2 give the order 1, 0, 2: field 0 gets pair 1, then field
    // 2 gets pairs 0 and 2.
    std::ranges::stable_sort(m_order, {}, [&](std::size_t i) { return pairs[i].first; });
    for (std::size_t start = 0; start < m_order.size();) {
        const Field field = pairs[m_order[start]].first;
        std::size_t end = start;
        // The collected pointers refer into the operation's document, so they must not be used
        // after this call returns.
        m_values.clear();
        while (end < m_order.size() && pairs[m_order[end]].first == field) m_values.push_back(&pairs[m_order[end++]].second);
        if (m_schema.entry(field).is_indexed()) index_field(field, m_values);
        start = end;
    }

    if (auto stored = m_serializer->get_store_writer().store_document(document, m_schema); !stored) {
        // Keeps one stamp per counted document, since finalize looks stamps up by document id.
        m_doc_opstamps.pop_back();
        return std::unexpected(FendraError(std::move(stored).error()));
    }
    ++m_max_doc;
    return {};
}

// The stamps and the per-document scratch vectors are not counted. m_serializer must still hold a
// value, so this cannot be called after a successful finalize.
std::size_t SegmentWriter::mem_usage() const noexcept {
    return m_ctx.mem_usage() + m_fieldnorms_writer.mem_usage() + m_fast_fields.mem_usage() +
           m_serializer->mem_usage();
}

FendraResult<std::optional<DocIdMapping>> SegmentWriter::sort_mapping() const {
    const auto& sort = m_segment.settings().sort_by_field;
    if (!sort) return std::nullopt;
    if (!m_schema.field_by_name(sort->field)) {
        return std::unexpected(FendraError::invalid_argument("field to sort index by not found: " + sort->field));
    }
    std::vector<std::uint32_t> new_to_old = m_fast_fields.sort_order(sort->field, m_max_doc, sort->order == Order::Desc);
    // No column for the field: every document scores the same and keeps its place.
    if (new_to_old.empty()) {
        new_to_old.resize(m_max_doc);
        for (std::uint32_t d = 0; d < m_max_doc; ++d) new_to_old[d] = d;
    }
    return doc_id_mapping_from_new_to_old(std::move(new_to_old));
}

FendraResult<void> SegmentWriter::resort_store(const DocIdMapping& mapping) {
    const IndexSettings& settings = m_segment.settings();
    store::StoreWriter final_store =
        TRY(open_store_writer(m_segment, segment::SegmentComponent::Store, settings.docstore_compression,
                              static_cast<std::size_t>(settings.docstore_blocksize)));
    // The swap hands back the writer that took the documents so far. It has to be closed before
    // its file is opened for reading, and the writer fetched from the serializer below is the
    // final one.
    store::StoreWriter temp_store = m_serializer->replace_store_writer(std::move(final_store));
    TRY(std::move(temp_store).close());
    const FileSlice temp_file = TRY(m_segment.open_read(segment::SegmentComponent::TempStore));
    const store::StoreReader temp = TRY(store::StoreReader::open(temp_file, 1));
    store::StoreWriter& out = m_serializer->get_store_writer();
    for (const std::uint32_t old_doc : mapping.new_to_old()) {
        const SharedBytes bytes = TRY(temp.get_document_bytes(old_doc));
        TRY(out.store_bytes(bytes.as_span()));
    }
    return {};
}

FendraResult<std::vector<std::uint64_t>> SegmentWriter::finalize() && {
    // Documents that recorded no norm for a field, for example because they lack it, need an entry
    // before the norms are written.
    m_fieldnorms_writer.fill_up_to_max_doc(m_max_doc);
    // Must come before the fast fields are serialized, because the sort order is read from them
    // and serializing consumes them.
    const std::optional<DocIdMapping> sorted = TRY(sort_mapping());
    const DocIdMapping* mapping = sorted ? &*sorted : nullptr;
    log::emit(log::Level::Debug, kLogTarget, [] { return std::string("remap-and-write"); });

    if (std::optional<FieldNormsSerializer> fieldnorms = m_serializer->extract_fieldnorms_serializer()) {
        TRY(m_fieldnorms_writer.serialize(std::move(*fieldnorms), mapping));
    }
    // The norms are read back from the file just written, already in the new order, because
    // writing the postings needs them. That is why norms come first.
    const FileSlice fieldnorm_file = TRY(m_segment.open_read(segment::SegmentComponent::FieldNorms));
    const FieldNormReaders fieldnorm_readers = TRY(FieldNormReaders::open(fieldnorm_file));
    TRY(serialize_postings(m_ctx, m_schema, m_postings_writers, &fieldnorm_readers, mapping,
                           m_serializer->get_postings_serializer()));
    // The table can go back only after the postings are written, as they are read from this
    // context.
    m_ctx.give_back_table();

    log::emit(log::Level::Debug, kLogTarget, [] { return std::string("fastfield-serialize"); });
    {
        fastfield::FileWriteSink sink(m_serializer->get_fast_field_write());
        TRY(std::move(m_fast_fields).serialize(sink, m_max_doc, mapping));
    }
    if (mapping) {
        log::emit(log::Level::Debug, kLogTarget, [] { return std::string("resort-docstore"); });
        // Has to precede closing the serializer, which must by then hold the final store's writer.
        TRY(resort_store(*mapping));
    }

    log::emit(log::Level::Debug, kLogTarget, [] { return std::string("serializer-close"); });
    TRY(std::move(*m_serializer).close());
    m_serializer.reset();
    if (!mapping) return std::move(m_doc_opstamps);
    std::vector<std::uint64_t> stamps;
    stamps.reserve(m_doc_opstamps.size());
    // With new-to-old 2, 0, 1 and stamps 10, 11, 12 the result is 12, 10, 11.
    for (const std::uint32_t old_doc : mapping->new_to_old()) stamps.push_back(m_doc_opstamps[old_doc]);
    return stamps;
}

}  // namespace fendra::indexer
