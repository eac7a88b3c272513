#pragma once
// SegmentReader: the read view of one segment: its term dictionary, postings and positions composite files, its
// field norms and which documents are alive, with one InvertedIndexReader per field built on first use and shared.
// Immutable after opening except for that cache, which only grows; any number of threads may use it at once.
//
// The document store is held as a file slice; each caller opens its own store reader with the cache it wants.
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "fendra-common/src/alive_bitset.hpp"
#include "fendra/src/directory/composite_file.hpp"
#include "fendra/src/directory/directory.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/fastfield/readers.hpp"
#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"
#include "fendra/src/postings/inverted_index_reader.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/segment/segment_meta.hpp"
#include "fendra/src/store/store_reader.hpp"

namespace fendra {

class SegmentReader {
public:
    // Opens, in this order, the terms file, the document store file (kept as a slice), the postings and positions
    // files (an absent positions file reads as one without sections), the fast fields (when the segment has a
    // fast-field file), the field norms and, when the metadata records deleted documents, the deletes file (its
    // checksum verified); the caller's alive set, when given, is intersected with it. Each file is checked to be
    // this segment's (segment_checks.hpp): a DataCorruption error names the one that is not.
    [[nodiscard]] static std::expected<std::shared_ptr<SegmentReader>, FendraError> open(
        const directory::Directory& directory, const segment::SegmentMeta& meta, Schema schema,
        std::optional<AliveBitSet> custom_alive = std::nullopt);

    // The field's inverted index, shared. A field that is not indexed, or that no document of the segment filled,
    // gets an empty reader (not cached).
    [[nodiscard]] std::expected<std::shared_ptr<const InvertedIndexReader>, FendraError> inverted_index(
        Field field) const;

    // Alive doc ids in increasing order.
    [[nodiscard]] std::vector<std::uint32_t> doc_ids_alive() const;
    template <typename F>
    void for_each_alive(F&& f) const {
        if (m_alive) {
            for (auto it = m_alive->iter_alive(); auto doc = it.next();) f(*doc);
        } else {
            for (std::uint32_t d = 0; d < m_max_doc; ++d) f(d);
        }
    }
    [[nodiscard]] bool is_deleted(std::uint32_t doc) const noexcept { return m_alive && m_alive->is_deleted(doc); }

    [[nodiscard]] const segment::SegmentId& segment_id() const noexcept { return m_segment_id; }
    [[nodiscard]] std::optional<std::uint64_t> delete_opstamp() const noexcept { return m_delete_opstamp; }
    [[nodiscard]] std::uint32_t max_doc() const noexcept { return m_max_doc; }
    [[nodiscard]] std::uint32_t num_docs() const noexcept { return m_num_docs; }
    [[nodiscard]] const std::optional<AliveBitSet>& alive_bitset() const noexcept { return m_alive; }
    [[nodiscard]] const Schema& schema() const noexcept { return m_schema; }
    [[nodiscard]] const FieldNormReaders& fieldnorms_readers() const noexcept { return m_fieldnorms; }
    // The segment's fast-field (columnar) readers; null for a segment whose fast-field file is absent or empty
    // (what the segment writer leaves while it writes no columns), so no reader pretends to read columns that were
    // never written.
    [[nodiscard]] const fastfield::FastFieldReaders* fast_fields() const noexcept {
        return m_fast_fields ? &*m_fast_fields : nullptr;
    }
    // The document store's file (the file footer removed).
    [[nodiscard]] const FileSlice& store_file() const noexcept { return m_store_file; }
    // A reader of the document store caching that many decompressed blocks (the searcher asks for 100).
    [[nodiscard]] IoResult<store::StoreReader> get_store_reader(std::size_t cache_num_blocks) const {
        return store::StoreReader::open(m_store_file, cache_num_blocks);
    }
    // The field's norms, or the SchemaError of a field that keeps none.
    [[nodiscard]] std::expected<FieldNormReader, FendraError> get_fieldnorms_reader(Field field) const;

private:
    SegmentReader(segment::SegmentId id, std::optional<std::uint64_t> delete_opstamp, Schema schema,
                  directory::CompositeFile terms, FileSlice store_file, directory::CompositeFile postings,
                  std::optional<directory::CompositeFile> positions,
                  std::optional<fastfield::FastFieldReaders> fast_fields,
                  FieldNormReaders fieldnorms,
                  std::optional<AliveBitSet> alive, std::uint32_t max_doc)
        : m_segment_id(id),
          m_delete_opstamp(delete_opstamp),
          m_schema(std::move(schema)),
          m_terms(std::move(terms)),
          m_store_file(std::move(store_file)),
          m_postings(std::move(postings)),
          m_positions(std::move(positions)),
          m_fast_fields(std::move(fast_fields)),
          m_fieldnorms(std::move(fieldnorms)),
          m_alive(std::move(alive)),
          m_max_doc(max_doc),
          m_num_docs(m_alive ? m_alive->num_alive_docs() : max_doc) {}

    segment::SegmentId m_segment_id;
    std::optional<std::uint64_t> m_delete_opstamp;
    Schema m_schema;
    directory::CompositeFile m_terms;
    FileSlice m_store_file;
    directory::CompositeFile m_postings;
    std::optional<directory::CompositeFile> m_positions;  // none: the segment has no positions file
    std::optional<fastfield::FastFieldReaders> m_fast_fields;  // none: no fast-field file
    FieldNormReaders m_fieldnorms;
    std::optional<AliveBitSet> m_alive;
    std::uint32_t m_max_doc;
    std::uint32_t m_num_docs;

    mutable std::shared_mutex m_cache_lock;
    mutable std::unordered_map<std::uint32_t, std::shared_ptr<const InvertedIndexReader>> m_inv_idx_cache;
};

// Both present: their intersection (they must describe the same segment, a fault otherwise); one: that one.
[[nodiscard]] std::optional<AliveBitSet> intersect_alive_bitsets(std::optional<AliveBitSet> left,
                                                                 std::optional<AliveBitSet> right);

}  // namespace fendra
