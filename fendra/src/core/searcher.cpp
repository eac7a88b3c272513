/*
 * Answers term statistics and fetches stored documents across a fixed list of segments held in a
 * shared Inner. The segment readers and store readers are parallel lists, so a DocAddress's
 * segment_ord is an index into both. Statistics are summed over the segments, while term and
 * document lookups are batched so that their memory waits overlap. The first error met ends a
 * call, with no partial result.
 */
#include "fendra/src/core/searcher.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra/src/schema/binary_document.hpp"

namespace fendra {

FendraResult<Searcher> Searcher::create(Schema schema, std::shared_ptr<const directory::Directory> directory,
                                        std::shared_ptr<const Executor> executor,
                                        std::vector<std::shared_ptr<SegmentReader>> segment_readers,
                                        std::shared_ptr<const SearcherGeneration> generation,
                                        std::size_t store_cache_blocks) {
    std::map<segment::SegmentId, std::optional<std::uint64_t>> segments;
    // The delete opstamp is compared along with the id, so the same segments with other deletes do
    // not match the generation either.
    for (const auto& reader : segment_readers) segments.emplace(reader->segment_id(), reader->delete_opstamp());
    if (segments != generation->segments)
        fatal("Set of segments referenced by this Searcher and its SearcherGeneration must match");
    std::vector<store::StoreReader> store_readers;
    store_readers.reserve(segment_readers.size());
    // Opened in reader order, which keeps both lists aligned, and before segment_readers is moved
    // into Inner below.
    for (const auto& reader : segment_readers) store_readers.push_back(TRY(reader->get_store_reader(store_cache_blocks)));
    auto inner = std::make_shared<Inner>(Inner{std::move(schema), std::move(directory), std::move(executor),
                                               std::move(segment_readers), std::move(store_readers),
                                               std::move(generation)});
    return Searcher(std::move(inner));
}

std::uint64_t Searcher::num_docs() const noexcept {
    std::uint64_t total = 0;
    for (const auto& reader : m_inner->segment_readers) total += reader->num_docs();
    return total;
}

// A segment without the term adds nothing: frequencies of 3, none and 4 give 7. Going through
// term_infos also prefetches the term's postings.
FendraResult<std::uint64_t> Searcher::doc_freq(const Term& term) const {
    std::uint64_t total = 0;
    for (const std::optional<TermInfo>& info : TRY(term_infos(term)))
        if (info) total += info->doc_freq;
    return total;
}

// Gives one slot per segment, in segment order, and an empty slot where the dictionary lacks the
// term. Callers can therefore match a slot to its segment by index.
FendraResult<std::vector<std::optional<TermInfo>>> Searcher::term_infos(const Term& term) const {
    const auto& readers = m_inner->segment_readers;
    // The inverted indexes stay alive through these handles while the dictionaries are read.
    std::vector<std::shared_ptr<const InvertedIndexReader>> indexes;
    std::vector<const TermDictionary*> dicts;
    indexes.reserve(readers.size());
    dicts.reserve(readers.size());
    for (const auto& reader : readers) {
        indexes.push_back(TRY(reader->inverted_index(term.field())));
        dicts.push_back(&indexes.back()->terms());
    }
    // Every segment's dictionary at once: one lookup's memory waits overlap the others'.
    std::vector<IoResult<std::optional<TermInfo>>> found(readers.size());
    TermDictionary::get_in_each(dicts, term.value_bytes(), found);
    std::vector<std::optional<TermInfo>> infos;
    infos.reserve(readers.size());
    // Errors are unpacked only after the whole batch has run, so the one returned is the first in
    // segment order, and no postings are prefetched before every lookup has succeeded.
    for (auto& info : found) infos.push_back(TRY(std::move(info)));
    // The term's postings are read next in every segment: their first misses overlap here too.
    for (std::size_t i = 0; i < infos.size(); ++i)
        if (infos[i]) indexes[i]->prefetch_postings(*infos[i]);
    return infos;
}

FendraResult<std::uint64_t> Searcher::total_tokens(Field field) const {
    std::uint64_t total = 0;
    for (const auto& reader : m_inner->segment_readers) {
        const auto inverted_index = TRY(reader->inverted_index(field));
        total += inverted_index->total_num_tokens();
    }
    return total;
}

// Sums max_doc where num_docs sums the readers' own num_docs, so the two totals need not agree.
FendraResult<std::uint64_t> Searcher::total_docs() const {
    std::uint64_t total = 0;
    for (const auto& reader : m_inner->segment_readers) total += reader->max_doc();
    return total;
}

FendraResult<Document> Searcher::doc(DocAddress address) const {
    // at() checks the ordinal and throws std::out_of_range for a segment outside this searcher's
    // list; the store's own failures come back as errors.
    Document document = TRY(m_inner->store_readers.at(address.segment_ord).get(address.doc_id));
    TRY(check_document_fields(m_inner->schema, document));
    return document;
}

// Works in three passes: locate every document, prefetch every table entry, then read the bytes.
// Merging the loops would make each document wait for its own misses. The output follows the input
// order, and an address given twice yields two entries.
FendraResult<std::vector<SharedBytes>> Searcher::documents_bytes(std::span<const DocAddress> addresses) const {
    std::vector<store::StoreReader::Located> located;
    located.reserve(addresses.size());
    for (const DocAddress& address : addresses)
        located.push_back(TRY(m_inner->store_readers.at(address.segment_ord).locate(address.doc_id)));
    for (const auto& l : located) store::StoreReader::prefetch_table(l);
    std::vector<SharedBytes> bytes;
    bytes.reserve(located.size());
    for (const auto& l : located) {
        bytes.push_back(TRY(store::StoreReader::document_bytes(l)));
        // Only a hint: it starts loading the document's first bytes, which the callers decode once
        // the whole list is ready.
        __builtin_prefetch(bytes.back().data());
    }
    return bytes;
}

FendraResult<std::vector<std::optional<SharedBytes>>> Searcher::first_texts(std::span<const DocAddress> addresses,
                                                                            Field field) const {
    const std::vector<SharedBytes> bytes = TRY(documents_bytes(addresses));
    std::vector<std::optional<SharedBytes>> out;
    out.reserve(bytes.size());
    for (const SharedBytes& b : bytes) {
        // The span points into b and would dangle once the local list is gone, so it is turned
        // into offsets and cut again as a SharedBytes that can be returned.
        const std::optional<std::span<const std::uint8_t>> text = TRY(binary_document_first_text(b.as_span(), field));
        if (!text) {
            // The empty entry keeps out[i] in step with addresses[i].
            out.emplace_back();
            continue;
        }
        // Subtracting the pointers is valid only because the text lies inside b's own buffer. A
        // text starting 12 bytes in and 5 long becomes slice(12, 17).
        const auto start = static_cast<std::size_t>(text->data() - b.data());
        out.emplace_back(b.slice(start, start + text->size()));
    }
    return out;
}

// Decodes only after all the bytes are gathered, in address order; one document that fails to
// decode fails the whole batch.
FendraResult<std::vector<Document>> Searcher::docs(std::span<const DocAddress> addresses) const {
    const std::vector<SharedBytes> bytes = TRY(documents_bytes(addresses));
    std::vector<Document> out;
    out.reserve(bytes.size());
    for (const SharedBytes& b : bytes) out.push_back(TRY(binary_document_deserialize(b.as_span())));
    return out;
}

}  // namespace fendra
