/*
 * Merges the live documents of several segments into one new segment. Opening skips fully deleted
 * inputs, orders the rest when the index is sorted, and refuses a total at or above the document
 * limit. Writing computes one mapping from new document ids to old addresses and hands it to each
 * stage that writes data, so norms, postings, stored documents and columns agree on which document
 * has which id. The norms must be closed before the postings stage, which reads them back, and the
 * stages find an input by its place in the reader list.
 */
#include "fendra/src/indexer/merger/index_merger.hpp"

#include <algorithm>
#include <string>

#include "fendra-columnar/src/columnar/merge/merge.hpp"
#include "fendra-columnar/src/columnar/writer/writer.hpp"
#include "fendra-common/src/mapped_allocator.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/fastfield/write_sink.hpp"
#include "fendra/src/fastfield/writer.hpp"
#include "fendra/src/indexer/merger/postings_merge.hpp"
#include "fendra/src/indexer/merger/timed_span.hpp"

namespace fendra::indexer {

namespace {

// Store readers' caches: a sequential walk needs only the block it is in; documents fetched in sort order jump
// between blocks of each input.
constexpr std::size_t kSequentialStoreCacheBlocks = 1;
constexpr std::size_t kShuffledStoreCacheBlocks = 50;

// The columnar of an input that has no fast-field file: its rows and no column.
IoResult<columnar::ColumnarReader> empty_columnar(std::uint32_t num_rows) {
    // The writer gets a row count but no column, and the result is reopened from memory, so the
    // merge can treat this input like the others.
    sstable::VecSink sink;
    TRY(columnar::ColumnarWriter{}.serialize(num_rows, std::nullopt, sink));
    return columnar::ColumnarReader::open(FileSlice::from_vector(sink.take()));
}

// Keeps an I/O error as it is and wraps any other kind as one, keeping only its display text.
FendraError as_io_error(const FendraError& error) {
    if (error.kind() == FendraError::Kind::IoError) return error;
    return FendraError(IoError::other(error.display()));
}

}  // namespace

FendraResult<std::uint32_t> check_merged_doc_count(std::uint64_t total) {
    // The largest total that passes is 2147483647, so the narrowing below loses nothing.
    if (total >= kMaxMergedDocs) {
        return std::unexpected(FendraError::invalid_argument(
            "The segment resulting from this merge would have " + std::to_string(total) +
            " docs,which exceeds the limit " + std::to_string(kMaxMergedDocs) + "."));
    }
    return static_cast<std::uint32_t>(total);
}

bool store_can_be_stacked(const store::StoreReader& store, bool has_deletes, DocStoreCompressor writer_compressor) {
    // Stacking takes over whole compressed blocks, so it can neither leave out a deleted document
    // nor change the compression.
    if (has_deletes || store.decompressor() != writer_compressor) return false;
    // The count stops at 7, which spares a walk over all checkpoints of a large store: 5 blocks
    // are refused, 6 pass, and 500 pass after counting 7.
    std::size_t blocks = 0;
    store::CheckpointIterator checkpoints = store.block_checkpoints();
    while (blocks <= kMinStoreBlocksToStack && checkpoints.next()) ++blocks;
    return blocks >= kMinStoreBlocksToStack;
}

FendraResult<IndexMerger> IndexMerger::open(Schema schema, IndexSettings settings, std::vector<Segment> segments) {
    // One empty entry per segment, so no segment has its deletes replaced.
    std::vector<std::optional<AliveBitSet>> alive_sets(segments.size());
    return open_with_alive_sets(std::move(schema), std::move(settings), std::move(segments), std::move(alive_sets));
}

FendraResult<IndexMerger> IndexMerger::open_with_alive_sets(Schema schema, IndexSettings settings,
                                                            std::vector<Segment> segments,
                                                            std::vector<std::optional<AliveBitSet>> alive_sets) {
    std::vector<std::shared_ptr<SegmentReader>> readers;
    readers.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        // A segment whose documents are all deleted gets no reader and no ordinal.
        if (segment.meta().num_deleted_docs() >= segment.meta().max_doc()) continue;
        // The index i counts skipped segments too, while ordinals do not: if segment 0 was
        // skipped, segment 1 still takes alive_sets[1] but becomes reader 0.
        std::optional<AliveBitSet> alive = i < alive_sets.size() ? std::move(alive_sets[i]) : std::nullopt;
        readers.push_back(TRY(SegmentReader::open(segment.directory(), segment.meta(), schema, std::move(alive))));
    }
    // Summed in 64 bits, since several 32-bit counts together could wrap and slip under the limit.
    std::uint64_t total = 0;
    for (const auto& reader : readers) total += reader->num_docs();
    if (settings.sort_by_field) {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<SegmentReader>>> keyed;
        keyed.reserve(readers.size());
        for (auto& reader : readers) {
            const SortAccessor accessor = TRY(SortAccessor::open(*reader, settings.sort_by_field->field));
            keyed.emplace_back(accessor.min_value(), std::move(reader));
        }
        // The key is the minimum in both orders.
        if (settings.sort_by_field->order == Order::Asc) {
            std::ranges::stable_sort(keyed, std::ranges::less{}, [](const auto& k) { return k.first; });
        } else {
            std::ranges::stable_sort(keyed, std::ranges::greater{}, [](const auto& k) { return k.first; });
        }
        // Equal minima keep their given order, as the sorts are stable. From here on a reader's
        // place in this list is the segment_ord that the mapping's addresses refer to.
        readers.clear();
        for (auto& [key, reader] : keyed) readers.push_back(std::move(reader));
    }
    const std::uint32_t max_doc = TRY(check_merged_doc_count(total));
    return IndexMerger(std::move(schema), std::move(settings), std::move(readers), max_doc);
}

FendraResult<void> IndexMerger::write_fieldnorms(SegmentSerializer& serializer, const MergeDocIdMapping& mapping) {
    merger_debug("write-fieldnorms");
    std::optional<FieldNormsSerializer> fieldnorms = serializer.extract_fieldnorms_serializer();
    // Without a norms serializer there is nothing to write, and the stage succeeds.
    if (!fieldnorms) return {};
    // A byte a document goes out in pieces of this size, not in one buffer of the merged segment's size.
    std::vector<std::uint8_t> piece;
    piece.reserve(kFieldNormPieceBytes);
    std::vector<FieldNormReader> inputs;
    for (std::uint32_t f = 0; f < m_schema.num_fields(); ++f) {
        const Field field{f};
        const FieldEntry& entry = m_schema.entry(field);
        if (!entry.is_indexed() || !entry.has_fieldnorms()) continue;
        inputs.clear();
        // One reader per input, in the order of m_readers, so that segment_ord can index the list
        // directly.
        for (const auto& reader : m_readers) inputs.push_back(TRY(reader->get_fieldnorms_reader(field)));
        directory::ByteCountingWriter& out = fieldnorms->field_output(field);
        piece.clear();
        // The mapping lists old addresses by new document id, so the byte at offset n belongs to
        // merged document n.
        for (const DocAddress& address : mapping.new_to_old) {
            piece.push_back(inputs[address.segment_ord].fieldnorm_id(address.doc_id));
            if (piece.size() == kFieldNormPieceBytes) {
                TRY(out.write_all(piece));
                piece.clear();
            }
        }
        // Writes what did not fill a piece: 40000 documents go out as two pieces of 16384 bytes
        // and a last one of 7232.
        TRY(out.write_all(piece));
        TRY(out.flush());
    }
    // Closing here matters for the order of stages: write_postings opens this file for reading.
    TRY(std::move(*fieldnorms).close());
    return {};
}

FendraResult<void> IndexMerger::write_postings(SegmentSerializer& serializer, const MergeDocIdMapping& mapping) {
    merger_debug("write-postings");
    // These are the merged norms that write_fieldnorms has just written, already in new document
    // id order, not those of the inputs.
    const FileSlice fieldnorm_file = TRY(serializer.segment().open_read(segment::SegmentComponent::FieldNorms));
    const FieldNormReaders merged_norms = TRY(FieldNormReaders::open(fieldnorm_file));
    for (std::uint32_t f = 0; f < m_schema.num_fields(); ++f) {
        const Field field{f};
        const FieldEntry& entry = m_schema.entry(field);
        if (!entry.is_indexed()) continue;
        std::optional<FieldNormReader> norms = TRY(merged_norms.get_field(field));
        // The count adds up over all fields and is never reset, so it covers the whole write.
        m_terms_copied += TRY(merge_field_postings(field, entry.field_type(), serializer.get_postings_serializer(),
                                                   std::move(norms), m_readers, mapping, m_postings_options));
    }
    return {};
}

FendraResult<void> IndexMerger::write_storable_fields(store::StoreWriter& store, const MergeDocIdMapping& mapping) {
    merger_debug("write-storagefields");
    const TimedSpan span(kMergerLogTarget, "write-storable-fields");
    merger_debug("write-storable-field");
    if (!mapping.is_trivial()) {
        merger_debug("non-trivial-doc-id-mapping");
        std::vector<store::StoreReader> stores;
        stores.reserve(m_readers.size());
        for (const auto& reader : m_readers) stores.push_back(TRY(reader->get_store_reader(kShuffledStoreCacheBlocks)));
        std::vector<store::AliveDocIterator> docs;
        docs.reserve(m_readers.size());
        for (std::size_t s = 0; s < m_readers.size(); ++s) {
            const auto& alive = m_readers[s]->alive_bitset();
            docs.push_back(stores[s].iter_alive_docs(alive ? &*alive : nullptr));
        }
        for (const DocAddress& address : mapping.new_to_old) {
            // Each input is read forward only, and the address picks the input but not the
            // document. This relies on the mapping naming an input's live documents in ascending
            // order: the addresses (0,0), (1,0), (0,1) take the first document of input 0, the
            // first of input 1, then the second of input 0.
            std::optional<FendraResult<SharedBytes>> next = docs[address.segment_ord].next();
            if (!next) {
                return std::unexpected(FendraError::data_corruption(
                    "unexpected missing document in docstore on merge, doc address " + doc_address_debug(address)));
            }
            const SharedBytes bytes = TRY(std::move(*next));
            TRY(store.store_bytes(bytes.as_span()));
        }
        return {};
    }
    merger_debug("trivial-doc-id-mapping");
    // With a trivial mapping the inputs follow one another whole, so one store is open at a time
    // and each input can choose by itself between stacking and copying.
    for (std::uint32_t ordinal = 0; ordinal < m_readers.size(); ++ordinal) {
        const auto& reader = m_readers[ordinal];
        const store::StoreReader input = TRY(reader->get_store_reader(kSequentialStoreCacheBlocks));
        // Compares the reader's counts, so deletes that came in through a replaced alive set are
        // noticed as well.
        const bool has_deletes = reader->num_docs() != reader->max_doc();
        if (store_can_be_stacked(input, has_deletes, store.compressor())) {
            TRY(store.stack(input));
            continue;
        }
        const auto& alive = reader->alive_bitset();
        store::AliveDocIterator docs = input.iter_alive_docs(alive ? &*alive : nullptr);
        std::uint32_t written = 0;
        while (std::optional<FendraResult<SharedBytes>> next = docs.next()) {
            const SharedBytes bytes = TRY(std::move(*next));
            TRY(store.store_bytes(bytes.as_span()));
            ++written;
        }
        // A store shorter than the segment would shift every later document onto another's postings.
        if (written != reader->num_docs()) {
            // The second number is how many documents the input yielded; it matches an old
            // document id only if no earlier document is deleted.
            return std::unexpected(FendraError::data_corruption(
                "unexpected missing document in docstore on merge, doc address " +
                doc_address_debug(DocAddress{ordinal, written})));
        }
    }
    return {};
}

FendraResult<void> IndexMerger::write_fast_fields(SegmentSerializer& serializer, const MergeDocIdMapping& mapping) {
    merger_debug("write-fastfields");
    const TimedSpan span(kMergerLogTarget, "write-fast-fields");
    const auto required = fastfield::required_fast_columns(m_schema);
    std::vector<columnar::ColumnarReader> inputs;
    inputs.reserve(m_readers.size());
    for (const auto& reader : m_readers) {
        if (const fastfield::FastFieldReaders* fast = reader->fast_fields()) {
            inputs.push_back(fast->columnar());
        } else {
            // An input without fast fields still needs an entry, or later inputs would move to a
            // wrong ordinal. It gets max_doc rows, not the live count, because rows are addressed
            // by old document id.
            inputs.push_back(TRY(empty_columnar(reader->max_doc())));
        }
    }
    columnar::MergeOrder order;
    if (mapping.kind == MappingKind::Stacked) {
        order = columnar::stacked_order(inputs);
    } else {
        // Outside the stacked case every new row names its input and old row, and the alive sets
        // go along with the row map.
        columnar::ShuffledOrder shuffled;
        shuffled.new_to_old_rows.reserve(mapping.new_to_old.size());
        for (const DocAddress& address : mapping.new_to_old) {
            shuffled.new_to_old_rows.push_back({address.segment_ord, address.doc_id});
        }
        shuffled.alive_bitsets = mapping.alive_sets;
        order = std::move(shuffled);
    }
    fastfield::FileWriteSink sink(serializer.get_fast_field_write());
    TRY(columnar::merge_columnar(inputs, required, order, sink));
    return {};
}

FendraResult<std::uint32_t> IndexMerger::write(SegmentSerializer serializer) {
    // Computed once and shared, because stages that worked from different mappings would attach
    // postings to the wrong stored documents.
    const MergeDocIdMapping mapping = TRY(compute_merge_doc_id_mapping(m_readers, m_settings.sort_by_field));
    TRY(write_fieldnorms(serializer, mapping));
    TRY(write_postings(serializer, mapping));
    TRY(write_storable_fields(serializer.get_store_writer(), mapping));
    // Unlike the stages above, which pass their errors on unchanged, a failure here is always
    // reported as an I/O error.
    if (auto written = write_fast_fields(serializer, mapping); !written) {
        return std::unexpected(as_io_error(written.error()));
    }
    merger_debug("close-serializer");
    // Closing consumes the serializer, so it has to come after the last stage that writes through
    // it.
    TRY(std::move(serializer).close());
    return m_max_doc;
}

}  // namespace fendra::indexer
