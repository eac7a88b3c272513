#pragma once
// SegmentWriter: builds one new segment in memory from the documents an indexing worker receives, and writes it to
// the segment's files when the worker finishes it. It owns the in-memory inverted index (term index and postings
// arena), the field-norm buffers, the segment serializer (whose store writer takes each document's stored fields as
// it arrives) and the operation stamp of every document.
//
// An index sorted by a field renumbers the documents at the end: the fast-field values of that field give the new
// order, and field norms, postings, fast fields, the store (re-stored from the temporary store in the new order)
// and the stamps follow it.
//
// A document first passes check_document (document_check.hpp): one that does not fit the schema is refused whole,
// before anything of it is recorded, and the next document gets its id. An I/O error of the store afterwards
// leaves the document partly recorded; the segment is then given up.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/fastfield/writer.hpp"
#include "fendra/src/fieldnorm/fieldnorms_writer.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/json_indexing.hpp"
#include "fendra/src/indexer/segment_serializer.hpp"
#include "fendra/src/postings/postings_writer.hpp"
#include "fendra/src/schema/value.hpp"
#include "fendra/src/tokenizer/facet_tokenizer.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace fendra::indexer {

struct AddOperation {
    std::uint64_t opstamp = 0;
    Document document;
};

// The term index's slot count for a per-thread memory budget: the largest 2^k, 10 <= k <= 19, whose table (8 bytes a
// slot) stays below a third of the budget. Below 24,579 bytes: InvalidArgument "per thread memory budget (=N) is too
// small. Raise the memory budget or lower the number of threads.".
[[nodiscard]] FendraResult<std::size_t> compute_initial_table_size(std::size_t per_thread_memory_budget);

class SegmentWriter {
public:
    // Creation, in order: the table size, the serializer (not in merge mode), the postings writers, one analyzer
    // per field (the tokenizer its indexing options name, "default" otherwise: SchemaError "Error getting
    // tokenizer for field: <name>" when it is not registered), the indexing context, the field-norm buffers, the
    // fast-field writers (their error for an unknown fast-field tokenizer). `term_tables`, when given, lends the
    // term index an idle table and gets it back once the postings are written (a writer's workers share one).
    [[nodiscard]] static FendraResult<SegmentWriter> for_segment(std::size_t per_thread_memory_budget, Segment segment,
                                                                 const TokenizerManager& tokenizers,
                                                                 const TokenizerManager& fast_field_tokenizers,
                                                                 stacker::SlotTableStock* term_tables = nullptr);

    // Adds the document as document max_doc().
    [[nodiscard]] FendraResult<void> add_document(AddOperation operation);

    // term-index slots x 8 + both arenas' pages x 1 MiB + the field-norm buffers + the fast-field writers + the
    // store's open block.
    [[nodiscard]] std::size_t mem_usage() const noexcept;
    [[nodiscard]] std::uint32_t max_doc() const noexcept { return m_max_doc; }

    // Writes every component file of the segment and closes them; the operation stamps by final document id.
    [[nodiscard]] FendraResult<std::vector<std::uint64_t>> finalize() &&;

private:
    SegmentWriter(Segment segment, std::size_t table_size, stacker::SlotTableStock* term_tables,
                  SegmentSerializer serializer, PerFieldPostingsWriter postings_writers,
                  std::vector<Analyzer> analyzers, fastfield::FastFieldsWriter fast_fields);

    void index_field(Field field, std::span<const OwnedValue* const> values);
    // The new-to-old order of a sorted index, or none.
    [[nodiscard]] FendraResult<std::optional<DocIdMapping>> sort_mapping() const;
    // Writes the documents of the temporary store into the final store in the mapping's order.
    [[nodiscard]] FendraResult<void> resort_store(const DocIdMapping& mapping);

    Segment m_segment;
    Schema m_schema;
    std::uint32_t m_max_doc = 0;
    IndexingContext m_ctx;
    PerFieldPostingsWriter m_postings_writers;
    fastfield::FastFieldsWriter m_fast_fields;
    FieldNormsWriter m_fieldnorms_writer;
    std::optional<SegmentSerializer> m_serializer;
    std::vector<Analyzer> m_analyzers;
    std::unique_ptr<FacetTokenizer> m_facet_tokenizer = std::make_unique<FacetTokenizer>();
    JsonIndexingState m_json;
    std::vector<std::uint64_t> m_doc_opstamps;
    Term m_term_buffer = Term::with_capacity(16);
    // Reused per document: the pairs' indices, sorted by field, and one field's values.
    std::vector<std::size_t> m_order;
    std::vector<const OwnedValue*> m_values;
};

}  // namespace fendra::indexer
