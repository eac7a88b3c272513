#pragma once
// InvertedIndexReader: one field's inverted index in one segment: its term dictionary, postings section and
// positions section (written by postings_serializer.hpp). It decodes only the section's token count; postings are
// read by the cursors it opens. Immutable and shared between threads; every cursor belongs to its caller.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra/src/postings/block_segment_postings.hpp"
#include "fendra/src/postings/segment_postings.hpp"
#include "fendra/src/schema/term.hpp"
#include "fendra/src/termdict/term_dictionary.hpp"

namespace fendra {

class InvertedIndexReader {
public:
    // postings: the field's whole postings section (token count included); positions: its positions section;
    // max_doc: the segment's document count, which every doc id the postings give stays below.
    [[nodiscard]] static IoResult<InvertedIndexReader> create(TermDictionary terms, const FileSlice& postings,
                                                              FileSlice positions, IndexRecordOption record_option,
                                                              std::uint32_t max_doc = kTerminated);
    // A field without postings in the segment: no terms, no tokens.
    [[nodiscard]] static InvertedIndexReader empty(IndexRecordOption record_option);

    [[nodiscard]] const TermDictionary& terms() const noexcept { return m_terms; }
    // The term's value bytes (after its 5-byte header) looked up in the dictionary.
    [[nodiscard]] IoResult<std::optional<TermInfo>> get_term_info(const Term& term) const {
        return m_terms.get(term.value_bytes());
    }
    // Deleted documents included; 0 for an absent term.
    [[nodiscard]] IoResult<std::uint32_t> doc_freq(const Term& term) const;
    [[nodiscard]] std::uint64_t total_num_tokens() const noexcept { return m_total_num_tokens; }
    [[nodiscard]] IndexRecordOption record_option() const noexcept { return m_record_option; }

    // Blocks of up to 128 docs; frequencies are decoded when asked for and recorded.
    [[nodiscard]] IoResult<BlockSegmentPostings> read_block_postings(const TermInfo& info,
                                                                     IndexRecordOption requested) const;
    // A list of fewer than 128 documents (info.doc_freq < 128) decoded at once, with the errors read_block_postings
    // would give; the count.
    [[nodiscard]] IoResult<std::uint32_t> read_short_postings(const TermInfo& info, IndexRecordOption requested,
                                                              BlockSegmentPostings::ShortList& out) const;
    // The doc cursor on the term's first doc, asking for at most what the field recorded; positions are opened only
    // for a positions request on a positions field.
    [[nodiscard]] IoResult<SegmentPostings> read_postings(const TermInfo& info, IndexRecordOption requested) const;
    // The term's position stream (position_reader.hpp), for a field that records positions.
    [[nodiscard]] IoResult<PositionReader> read_positions(const TermInfo& info) const;

    // A walk over every term (a merge) reads the two sections once, zero-copy over a memory map, and then each
    // term's bytes as a plain range of them: no slice or shared handle per term.
    [[nodiscard]] IoResult<SharedBytes> postings_section() const { return m_postings.read_bytes(); }
    [[nodiscard]] IoResult<SharedBytes> positions_section() const { return m_positions.read_bytes(); }
    // As read_short_postings, over postings_section()'s bytes.
    [[nodiscard]] IoResult<std::uint32_t> read_short_postings_in(std::span<const std::uint8_t> postings,
                                                                 const TermInfo& info, IndexRecordOption requested,
                                                                 BlockSegmentPostings::ShortList& out) const;
    // The term's whole position stream decoded into `values` (decode_position_stream), over positions_section()'s
    // bytes; the number of values.
    [[nodiscard]] IoResult<std::uint64_t> read_all_positions_in(std::span<const std::uint8_t> positions,
                                                                const TermInfo& info,
                                                                std::vector<std::uint32_t>& values) const;

    // Asks the processor to fetch the parts of the term's postings that opening them reads first (the skip data
    // and first block, and the tail), so that the misses of several terms and segments overlap instead of
    // waiting one after another. Only over postings in memory (a memory map); it reads nothing and never fails.
    void prefetch_postings(const TermInfo& info) const noexcept;

private:
    InvertedIndexReader(TermDictionary terms, FileSlice postings, FileSlice positions, IndexRecordOption option,
                        std::uint64_t total_num_tokens, std::uint32_t max_doc)
        : m_terms(std::move(terms)),
          m_postings(std::move(postings)),
          m_positions(std::move(positions)),
          m_record_option(option),
          m_total_num_tokens(total_num_tokens),
          m_max_doc(max_doc),
          m_postings_in_memory(in_memory(m_postings)) {}

    // The first byte of the slice when its handle holds its bytes in memory; null otherwise.
    static const std::uint8_t* in_memory(const FileSlice& slice) noexcept;

    TermDictionary m_terms;
    FileSlice m_postings;  // after the token count
    FileSlice m_positions;
    IndexRecordOption m_record_option;
    std::uint64_t m_total_num_tokens;
    std::uint32_t m_max_doc;
    const std::uint8_t* m_postings_in_memory;  // m_postings' bytes, kept alive by its handle; may be null
};

}  // namespace fendra
