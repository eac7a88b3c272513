#include "fendra/src/postings/inverted_index_reader.hpp"

#include "fendra-common/src/try.hpp"

namespace fendra {

IoResult<InvertedIndexReader> InvertedIndexReader::create(TermDictionary terms, const FileSlice& postings,
                                                          FileSlice positions, IndexRecordOption record_option) {
    if (postings.len() < kPostingsHeaderSize) return std::unexpected(IoError::fill_whole_buffer());
    auto [header, body] = postings.split(kPostingsHeaderSize);
    const SharedBytes header_bytes = TRY(header.read_bytes());
    if (header_bytes.len() < kPostingsHeaderSize) return std::unexpected(IoError::fill_whole_buffer());
    return InvertedIndexReader(std::move(terms), std::move(body), std::move(positions), record_option,
                               load_u64_le(header_bytes.data()));
}

InvertedIndexReader InvertedIndexReader::empty(IndexRecordOption record_option) {
    return InvertedIndexReader(TermDictionary::empty(), FileSlice::empty(), FileSlice::empty(), record_option, 0);
}

IoResult<std::uint32_t> InvertedIndexReader::doc_freq(const Term& term) const {
    const std::optional<TermInfo> info = TRY(get_term_info(term));
    return info ? info->doc_freq : 0;
}

IoResult<BlockSegmentPostings> InvertedIndexReader::read_block_postings(const TermInfo& info,
                                                                        IndexRecordOption requested) const {
    const FileSlice slice = TRY(m_postings.try_slice(info.postings_range.start, info.postings_range.end,
                                                     "postings range of a term"));
    return BlockSegmentPostings::open(info.doc_freq, slice, m_record_option, requested);
}

IoResult<std::uint32_t> InvertedIndexReader::read_short_postings(const TermInfo& info, IndexRecordOption requested,
                                                                 BlockSegmentPostings::ShortList& out) const {
    const FileSlice slice = TRY(m_postings.try_slice(info.postings_range.start, info.postings_range.end,
                                                     "postings range of a term"));
    return BlockSegmentPostings::decode_short(info.doc_freq, TRY(slice.read_bytes()), m_record_option,
                                              std::min(requested, m_record_option), out);
}

IoResult<SegmentPostings> InvertedIndexReader::read_postings(const TermInfo& info,
                                                             IndexRecordOption requested) const {
    const IndexRecordOption option = std::min(requested, m_record_option);
    BlockSegmentPostings block = TRY(read_block_postings(info, option));
    std::optional<PositionReader> positions;
    if (option == IndexRecordOption::WithFreqsAndPositions) {
        positions = TRY(read_positions(info));
    }
    return SegmentPostings(std::move(block), std::move(positions));
}

IoResult<PositionReader> InvertedIndexReader::read_positions(const TermInfo& info) const {
    const FileSlice slice = TRY(m_positions.try_slice(info.positions_range.start, info.positions_range.end,
                                                      "positions range of a term"));
    return PositionReader::open(TRY(slice.read_bytes()));
}

}  // namespace fendra
