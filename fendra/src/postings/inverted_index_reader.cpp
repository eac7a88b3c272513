/*
 * Turns a term's TermInfo into cursors or decoded values over one field's postings and positions
 * sections. The dictionary lookup gives byte ranges; a read cuts its range out of the section,
 * with a bounds check, and passes the bytes to the block, short-list or position decoder together
 * with the field's record option where the layout depends on it. The readers ending in _in cut the
 * range from a section the caller has already read, the others slice the file. Nothing changes
 * after construction, so calls may come in any order.
 */
#include "fendra/src/postings/inverted_index_reader.hpp"

#include <algorithm>
#include <string>

#include "fendra-common/src/try.hpp"

namespace fendra {

IoResult<InvertedIndexReader> InvertedIndexReader::create(TermDictionary terms, const FileSlice& postings,
                                                          FileSlice positions, IndexRecordOption record_option,
                                                          std::uint32_t max_doc) {
    // A section shorter than the 8-byte token count, an empty one included, is an error here,
    // before the split at byte 8.
    if (postings.len() < kPostingsHeaderSize) return std::unexpected(IoError::fill_whole_buffer());
    auto [header, body] = postings.split(kPostingsHeaderSize);
    const SharedBytes header_bytes = TRY(header.read_bytes());
    // Checked again on the bytes really read: load_u64_le takes a bare pointer and cannot tell how
    // many bytes stand behind it.
    if (header_bytes.len() < kPostingsHeaderSize) return std::unexpected(IoError::fill_whole_buffer());
    // Just the body is kept, so postings ranges count from the first byte after the token count: a
    // range starting at 0 begins at byte 8 of the section.
    return InvertedIndexReader(std::move(terms), std::move(body), std::move(positions), record_option,
                               load_u64_le(header_bytes.data()), max_doc);
}

InvertedIndexReader InvertedIndexReader::empty(IndexRecordOption record_option) {
    return InvertedIndexReader(TermDictionary::empty(), FileSlice::empty(), FileSlice::empty(), record_option, 0,
                               kTerminated);
}

// The handle may cover more than the slice, so the slice's first byte is the handle's start plus
// slice.start(). The end is compared with the bytes held, so a non-null result has the whole slice
// behind it.
const std::uint8_t* InvertedIndexReader::in_memory(const FileSlice& slice) noexcept {
    const auto* handle = dynamic_cast<const SharedBytesHandle*>(slice.handle().get());
    if (handle == nullptr || slice.end() > handle->bytes().len() || slice.is_empty()) return nullptr;
    return handle->bytes().data() + slice.start();
}

void InvertedIndexReader::prefetch_postings(const TermInfo& info) const noexcept {
    const ByteRange range = info.postings_range;
    // A range that is empty, reversed or past the section is skipped without a word, as there is
    // no way to return an error. The test also keeps the pointers below inside the section and
    // makes end - 1 a valid byte.
    if (m_postings_in_memory == nullptr || range.start >= range.end || range.end > m_postings.len()) return;
    constexpr std::size_t kLine = 64;
    // The head (skip length, skip entries, the first block) and the tail (the last, partial block's VInts).
    constexpr std::size_t kHead = 2 * kLine, kTail = 4 * kLine;
    const std::uint8_t* begin = m_postings_in_memory + range.start;
    const std::uint8_t* end = m_postings_in_memory + range.end;
    // At most two lines: a 100-byte range is touched at offsets 0 and 64, a 40-byte one at 0
    // alone.
    for (const std::uint8_t* p = begin; p < end && p < begin + kHead; p += kLine) __builtin_prefetch(p);
    // A 1000-byte range is touched at offsets 744, 808, 872 and 936. The min keeps a range under
    // 256 bytes from starting before begin; its head and tail then overlap, which costs a few
    // repeated hints.
    for (const std::uint8_t* p = end - std::min<std::size_t>(kTail, range.end - range.start); p < end; p += kLine)
        __builtin_prefetch(p);
    // The steps are not aligned to cache lines, so the last bytes may lie in a line that no step
    // above has touched.
    __builtin_prefetch(end - 1);
}

IoResult<std::uint32_t> InvertedIndexReader::doc_freq(const Term& term) const {
    const std::optional<TermInfo> info = TRY(get_term_info(term));
    return info ? info->doc_freq : 0;
}

IoResult<BlockSegmentPostings> InvertedIndexReader::read_block_postings(const TermInfo& info,
                                                                        IndexRecordOption requested) const {
    const FileSlice slice = TRY(m_postings.try_slice(info.postings_range.start, info.postings_range.end,
                                                     "postings range of a term"));
    // Both options go along: the recorded one tells how the bytes are laid out, the requested one
    // what the caller wants decoded.
    return BlockSegmentPostings::open(info.doc_freq, slice, m_record_option, requested, m_max_doc);
}

IoResult<std::uint32_t> InvertedIndexReader::read_short_postings(const TermInfo& info, IndexRecordOption requested,
                                                                 BlockSegmentPostings::ShortList& out) const {
    const FileSlice slice = TRY(m_postings.try_slice(info.postings_range.start, info.postings_range.end,
                                                     "postings range of a term"));
    // The smaller option is the one with less detail, so a request for positions on a field that
    // holds doc ids alone becomes a request for doc ids.
    return BlockSegmentPostings::decode_short(info.doc_freq, TRY(slice.read_bytes()), m_record_option,
                                              std::min(requested, m_record_option), out, m_max_doc);
}

IoResult<SegmentPostings> InvertedIndexReader::read_postings(const TermInfo& info,
                                                             IndexRecordOption requested) const {
    const IndexRecordOption option = std::min(requested, m_record_option);
    BlockSegmentPostings block = TRY(read_block_postings(info, option));
    std::optional<PositionReader> positions;
    // Tests the lowered option, so a field without positions gets a cursor with no position reader
    // instead of an error.
    if (option == IndexRecordOption::WithFreqsAndPositions) {
        positions = TRY(read_positions(info));
    }
    return IoResult<SegmentPostings>(std::in_place, std::move(block), std::move(positions));
}

namespace {

// The same check and message as the per-term slice of the section would give.
IoResult<std::span<const std::uint8_t>> term_range(std::span<const std::uint8_t> section, const ByteRange& range,
                                                   std::string_view what) {
    // With start > end ruled out first, the subtraction below cannot wrap. A range ending exactly
    // at the section's size is valid, and start == end gives an empty span.
    if (range.start > range.end || range.end > section.size()) {
        return std::unexpected(IoError::invalid_data(std::string(what) + ": range " + std::to_string(range.start) +
                                                     ".." + std::to_string(range.end) + " outside " +
                                                     std::to_string(section.size()) + " bytes"));
    }
    return section.subspan(range.start, range.end - range.start);
}

}  // namespace

IoResult<std::uint32_t> InvertedIndexReader::read_short_postings_in(std::span<const std::uint8_t> postings,
                                                                    const TermInfo& info, IndexRecordOption requested,
                                                                    BlockSegmentPostings::ShortList& out) const {
    // The range is checked against the span passed in, not against m_postings, so the span must be
    // the whole section for the offsets to fit.
    const auto bytes = TRY(term_range(postings, info.postings_range, "postings range of a term"));
    return BlockSegmentPostings::decode_short(info.doc_freq, bytes, m_record_option, std::min(requested, m_record_option),
                                              out, m_max_doc);
}

IoResult<std::uint64_t> InvertedIndexReader::read_all_positions_in(std::span<const std::uint8_t> positions,
                                                                   const TermInfo& info,
                                                                   std::vector<std::uint32_t>& values) const {
    return decode_position_stream(TRY(term_range(positions, info.positions_range, "positions range of a term")), values);
}

IoResult<PositionReader> InvertedIndexReader::read_positions(const TermInfo& info) const {
    const FileSlice slice = TRY(m_positions.try_slice(info.positions_range.start, info.positions_range.end,
                                                      "positions range of a term"));
    return PositionReader::open(TRY(slice.read_bytes()));
}

}  // namespace fendra
