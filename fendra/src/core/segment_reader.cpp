/*
 * Opens one segment's files into a fixed view and builds per-field inverted indexes from it on
 * demand. Opening loads the component files, compares them with the metadata and with one another,
 * then combines the stored deletes with the caller's alive set; an error at any step returns
 * before a reader exists. Later lookups slice the composite files by field id and keep finished
 * indexes in a map behind a shared mutex, the one state that changes after opening.
 */
#include "fendra/src/core/segment_reader.hpp"

#include <mutex>
#include <string>

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_checks.hpp"
#include "fendra/src/log/log.hpp"
#include "fendra/src/postings/postings_serializer.hpp"

namespace fendra {

namespace {

constexpr std::string_view kLogTarget = "fendra::index::segment_reader";

// The record option a field's inverted index is read with; none for a field that is not indexed.
std::optional<IndexRecordOption> reading_option(const FieldType& type) {
    // Text and JSON fields bring their own record option. A facet gets Basic without is_indexed
    // being asked, and the other kinds get Basic only when it says yes.
    switch (type.kind()) {
        case FieldTypeKind::Text:
        case FieldTypeKind::JsonObject: return type.index_record_option();
        case FieldTypeKind::Facet: return IndexRecordOption::Basic;
        default: return type.is_indexed() ? std::optional(IndexRecordOption::Basic) : std::nullopt;
    }
}

std::expected<directory::CompositeFile, FendraError> open_composite(const directory::Directory& dir,
                                                                   const std::string& path) {
    const FileSlice file = TRY(dir.open_read(path));
    return TRY(directory::CompositeFile::open(file));
}

}  // namespace

std::optional<AliveBitSet> intersect_alive_bitsets(std::optional<AliveBitSet> left,
                                                   std::optional<AliveBitSet> right) {
    if (left && right) {
        // Sets over different document counts have no meaningful intersection. SegmentReader::open
        // compares each set with max_doc before calling, so there a mismatch comes back as an
        // error and does not reach this check.
        FENDRA_CHECK(left->bitset().max_value() == right->bitset().max_value(),
                     "assertion failed: left.max_value() == right.max_value()");
        return AliveBitSet::intersect_words(*left, *right);
    }
    // With neither set present this returns the empty right, which the reader takes as no document
    // deleted.
    return left ? std::move(left) : std::move(right);
}

std::expected<std::shared_ptr<SegmentReader>, FendraError> SegmentReader::open(
    const directory::Directory& directory, const segment::SegmentMeta& meta, Schema schema,
    std::optional<AliveBitSet> custom_alive) {
    using segment::SegmentComponent;
    // Failing to open the terms, store, postings or field norms fails the whole open. Only
    // positions and fast fields may be absent.
    auto terms = TRY(open_composite(directory, meta.relative_path(SegmentComponent::Terms)));
    FileSlice store_file = TRY(directory.open_read(meta.relative_path(SegmentComponent::Store)));
    auto postings = TRY(open_composite(directory, meta.relative_path(SegmentComponent::Postings)));
    // A segment whose fields keep no positions has no positions file; one that is there but cannot be read (a
    // folder or a FIFO in its place, a damaged footer) is an error like any other component's, not a segment
    // without positions.
    std::optional<directory::CompositeFile> positions;
    if (auto file = directory.open_read(meta.relative_path(SegmentComponent::Positions)))
        positions = TRY(directory::CompositeFile::open(*file));
    else if (file.error().kind() != OpenReadError::Kind::FileDoesNotExist)
        return std::unexpected(FendraError(std::move(file).error()));
    std::optional<fastfield::FastFieldReaders> fast_fields;
    const std::string fast_path = meta.relative_path(SegmentComponent::FastFields);
    if (TRY(directory.exists(fast_path))) {
        // An empty file is what a segment writer without fast-field output leaves: it holds no columns.
        const FileSlice fast_file = TRY(directory.open_read(fast_path));
        if (!fast_file.is_empty()) fast_fields = TRY(fastfield::FastFieldReaders::open(fast_file, schema));
    }
    const FileSlice norms_file = TRY(directory.open_read(meta.relative_path(SegmentComponent::FieldNorms)));
    auto fieldnorms = TRY(FieldNormReaders::open(norms_file));
    // Every file must be this segment's (segment_checks.hpp): one of another segment's, in its place, is damage.
    TRY(check_segment_postings(terms, postings, positions, schema, meta));
    // A store that its own reader cannot open passes this check; that error surfaces later, from
    // get_store_reader. What is refused here is a readable store with another document count.
    TRY(check_segment_store(store_file, meta));
    if (fast_fields) TRY(check_segment_fast_fields(*fast_fields, meta));
    TRY(check_segment_field_norms(fieldnorms, schema, meta));

    std::optional<AliveBitSet> deletes;
    // The metadata decides: with no deletions recorded, the deletes file is not even looked for.
    if (meta.num_deleted_docs() > 0) {
        // Every bit is a document that exists or not: the file is checked whole against its footer's checksum.
        const FileSlice file = TRY(directory.open_read_verified(meta.relative_path(SegmentComponent::Delete)));
        deletes = TRY(AliveBitSet::open(TRY(file.read_bytes())));
        // Must run before the caller's set is mixed in, because it compares the alive count with
        // the metadata: 10 documents with 2 recorded as deleted must leave exactly 8 alive here.
        TRY(check_segment_deletes(*deletes, meta));
    }
    // This set comes from the caller and not from a file, so a wrong size is an invalid argument,
    // not data corruption.
    if (custom_alive && custom_alive->bitset().max_value() != meta.max_doc())
        return std::unexpected(FendraError::invalid_argument("alive set of " +
                                                             std::to_string(custom_alive->bitset().max_value()) +
                                                             " documents for a segment of " +
                                                             std::to_string(meta.max_doc())));
    auto alive = intersect_alive_bitsets(std::move(deletes), std::move(custom_alive));
    // The constructor is private, so make_shared cannot be used. It counts num_docs from the
    // combined set: of 10 documents, 2 deleted and 3 others hidden by the caller give 5, while
    // max_doc stays 10.
    return std::shared_ptr<SegmentReader>(new SegmentReader(meta.id(), meta.delete_opstamp(), std::move(schema),
                                                            std::move(terms), std::move(store_file), std::move(postings),
                                                            std::move(positions), std::move(fast_fields),
                                                            std::move(fieldnorms),
                                                            std::move(alive), meta.max_doc()));
}

std::expected<std::shared_ptr<const InvertedIndexReader>, FendraError> SegmentReader::inverted_index(
    Field field) const {
    {
        // The shared lock ends with this block, so building an index does not hold up other
        // fields' lookups. Holding it further would deadlock on the exclusive lock taken below by
        // the same thread.
        std::shared_lock lock(m_cache_lock);
        if (auto it = m_inv_idx_cache.find(field.id); it != m_inv_idx_cache.end()) return it->second;
    }
    const FieldEntry& entry = m_schema.entry(field);
    const std::optional<IndexRecordOption> option = reading_option(entry.field_type());
    if (!option) {
        // Nothing is cached on this path, so the message is emitted again on each call for such a
        // field.
        log::emit(log::Level::Warn, kLogTarget,
                  [&] { return "Field " + debug_quoted(entry.name()) + " does not seem indexed."; });
        return std::make_shared<const InvertedIndexReader>(InvertedIndexReader::empty(IndexRecordOption::Basic));
    }
    const std::optional<FileSlice> postings = m_postings.open_read(field.id);
    // Looked up before the terms on purpose: no postings section means an empty field, whereas
    // postings without a term dictionary contradict each other and are reported as corruption.
    if (!postings) return std::make_shared<const InvertedIndexReader>(InvertedIndexReader::empty(*option));
    const std::optional<FileSlice> terms = m_terms.open_read(field.id);
    if (!terms)
        return std::unexpected(FendraError::data_corruption(
            "Failed to open field " + debug_quoted(entry.name()) +
            "'s term dictionary in the composite file. Has the schema been modified?"));
    const std::optional<FileSlice> positions = m_positions ? m_positions->open_read(field.id) : std::nullopt;
    if (!positions)
        return std::unexpected(FendraError::data_corruption("Failed to open field " + debug_quoted(entry.name()) +
                                                            "'s positions in the composite file. Has the schema "
                                                            "been modified?"));
    auto dictionary = TRY(TermDictionary::open_typed(*terms));
    auto reader = std::make_shared<const InvertedIndexReader>(
        TRY(InvertedIndexReader::create(std::move(dictionary), *postings, *positions, *option, m_max_doc)));
    // Threads that missed the cache together each build a reader, and the last to get here
    // replaces the earlier entry. Callers already holding the replaced one keep it valid through
    // their shared_ptr.
    std::unique_lock lock(m_cache_lock);
    m_inv_idx_cache[field.id] = reader;
    return reader;
}

std::vector<std::uint32_t> SegmentReader::doc_ids_alive() const {
    std::vector<std::uint32_t> out;
    // m_num_docs was counted from the same alive set that for_each_alive walks, so one allocation
    // is enough.
    out.reserve(m_num_docs);
    for_each_alive([&](std::uint32_t doc) { out.push_back(doc); });
    return out;
}

std::expected<FieldNormReader, FendraError> SegmentReader::get_fieldnorms_reader(Field field) const {
    // Two failures stay apart: an error while reading the norms is passed on as it is, while a
    // field that has none becomes a schema error.
    std::optional<FieldNormReader> reader = TRY(m_fieldnorms.get_field(field));
    if (!reader)
        return std::unexpected(FendraError::schema_error(
            "Field norm not found for field " + debug_quoted(m_schema.entry(field).name()) +
            ". Was the field set to record norm during indexing?"));
    return std::move(*reader);
}

}  // namespace fendra
