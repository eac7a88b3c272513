#include "fendra/src/core/segment_checks.hpp"

#include <string>

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/postings/postings_format.hpp"
#include "fendra/src/store/store_reader.hpp"
#include "fendra/src/termdict/term_dictionary.hpp"

namespace fendra {

namespace {

using segment::SegmentComponent;

constexpr std::string_view kNotThisSegments = "the file does not belong to this segment";
constexpr std::string_view kNotWrittenTogether = "the term dictionary and this file were not written together";

FendraError misfit(const segment::SegmentMeta& meta, SegmentComponent component, std::string what,
                   std::string_view why = kNotThisSegments) {
    return FendraError::data_corruption_in_file(meta.relative_path(component), std::move(what) + ": " + std::string(why));
}

std::string documents(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " document" : " documents"); }

// Where the store's documents end: the last checkpoint of the skip index's top layer covers the last block. A
// store without layers holds none; a layer that fails to decode ends early, and so reads as too few.
std::uint32_t store_document_count(const store::StoreReader& reader) {
    const auto& layers = reader.skip_index().layers();
    if (layers.empty()) return 0;
    store::LayerCursor cursor(layers.front().as_span());
    std::uint32_t end = 0;
    while (const auto checkpoint = cursor.next()) end = checkpoint->doc_range.end;
    return end;
}

}  // namespace

FendraResult<void> check_segment_deletes(const AliveBitSet& deletes, const segment::SegmentMeta& meta) {
    // The set must describe this segment's documents, or lookups past its words would read outside them.
    const std::uint32_t covered = deletes.bitset().max_value();
    if (covered != meta.max_doc())
        return std::unexpected(misfit(meta, SegmentComponent::Delete,
                                      "deletes file of " + documents(covered) + " for a segment of " +
                                          std::to_string(meta.max_doc())));
    // Counted over whole words: a bit set past the last document counts too, so any flipped bit shows here.
    const std::uint64_t alive = deletes.num_alive_docs();
    const std::uint64_t deleted = alive <= meta.max_doc() ? meta.max_doc() - alive : 0;
    if (alive > meta.max_doc() || deleted != meta.num_deleted_docs())
        return std::unexpected(misfit(meta, SegmentComponent::Delete,
                                      "deletes file keeping " + std::to_string(alive) + " of " +
                                          documents(meta.max_doc()) + " where the segment's metadata records " +
                                          std::to_string(meta.num_deleted_docs()) + " deleted"));
    return {};
}

FendraResult<void> check_segment_field_norms(const FieldNormReaders& norms, const Schema& schema,
                                             const segment::SegmentMeta& meta) {
    for (std::uint32_t id = 0; id < schema.num_fields(); ++id) {
        const std::optional<FieldNormReader> reader = TRY(norms.get_field(Field{id}));
        if (!reader || reader->num_docs() == meta.max_doc()) continue;
        return std::unexpected(misfit(meta, SegmentComponent::FieldNorms,
                                      "norms of field " + debug_quoted(schema.fields()[id].name()) + " for " +
                                          documents(reader->num_docs()) + " in a segment of " +
                                          std::to_string(meta.max_doc())));
    }
    return {};
}

FendraResult<void> check_segment_store(const FileSlice& store_file, const segment::SegmentMeta& meta) {
    // A store that does not open at all is refused with its own reader's error, where a searcher or a merge opens
    // it; this check is about a store that reads, but another segment's.
    const auto reader = store::StoreReader::open(store_file, 0);
    if (!reader) return {};
    const std::uint32_t stored = store_document_count(*reader);
    if (stored == meta.max_doc()) return {};
    return std::unexpected(misfit(meta, SegmentComponent::Store,
                                  "document store of " + documents(stored) + " for a segment of " +
                                      std::to_string(meta.max_doc())));
}

FendraResult<void> check_segment_fast_fields(const fastfield::FastFieldReaders& fast, const segment::SegmentMeta& meta) {
    const std::uint32_t rows = fast.columnar().num_rows();
    if (rows == meta.max_doc()) return {};
    return std::unexpected(misfit(meta, SegmentComponent::FastFields,
                                  "fast fields of " + std::to_string(rows) + " rows for a segment of " +
                                      std::to_string(meta.max_doc())));
}

FendraResult<void> check_segment_postings(const directory::CompositeFile& terms, const directory::CompositeFile& postings,
                                          const std::optional<directory::CompositeFile>& positions, const Schema& schema,
                                          const segment::SegmentMeta& meta) {
    for (std::uint32_t id = 0; id < schema.num_fields(); ++id) {
        const std::optional<FileSlice> field_postings = postings.open_read(id);
        const std::optional<FileSlice> field_terms = terms.open_read(id);
        // A field the segment never filled; a field with one section and not the other is the inverted index's own
        // error, given when the field is first read.
        if (!field_postings || !field_terms || field_postings->len() < kPostingsHeaderSize) continue;
        const TermDictionary dictionary = TRY(TermDictionary::open_typed(*field_terms));
        TermInfo last;
        if (dictionary.num_terms() > 0) last = TRY(dictionary.term_info_from_ord(dictionary.num_terms() - 1));
        const std::string field = debug_quoted(schema.fields()[id].name());
        const std::uint64_t postings_end = field_postings->len() - kPostingsHeaderSize;
        if (last.postings_range.end != postings_end)
            return std::unexpected(misfit(meta, SegmentComponent::Postings,
                                          "postings of field " + field + " of " + std::to_string(postings_end) +
                                              " bytes where its terms end at byte " +
                                              std::to_string(last.postings_range.end),
                                          kNotWrittenTogether));
        const std::optional<FileSlice> field_positions = positions ? positions->open_read(id) : std::nullopt;
        if (field_positions && last.positions_range.end != field_positions->len())
            return std::unexpected(misfit(meta, SegmentComponent::Positions,
                                          "positions of field " + field + " of " + std::to_string(field_positions->len()) +
                                              " bytes where its terms end at byte " +
                                              std::to_string(last.positions_range.end),
                                          kNotWrittenTogether));
    }
    return {};
}

}  // namespace fendra
