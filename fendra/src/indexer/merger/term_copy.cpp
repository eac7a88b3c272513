/*
 * Carries one term of a single input into the merged field by handing the FieldSerializer the
 * stored bytes, with doc ids raised by a constant shift. Both copiers cut their ranges out of the
 * input's sections through one bounds check and find the end of the VInt tail by skipping over its
 * values. The short copier finishes its checks before it opens the term, so it can still back out
 * with false. The long copier opens the term first and copies as it decodes, so damage met later
 * becomes an error.
 */
#include "fendra/src/indexer/merger/term_copy.hpp"

#include <array>
#include <string>

#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"
#include "fendra/src/core/postings_pass.hpp"
#include "fendra/src/positions/position_reader.hpp"
#include "fendra/src/postings/tail_vints.hpp"

namespace fendra::indexer {

namespace {

// The term's bytes in one of its input's sections; a range outside it is damage, as the cursors report it.
IoResult<std::span<const std::uint8_t>> copied_range(std::span<const std::uint8_t> section, const ByteRange& range,
                                                    const char* what) {
    // Testing start against end first keeps the subtraction below from wrapping. An empty range at
    // the very end, such as 10..10 of 10 bytes, passes and gives an empty span.
    if (range.start > range.end || range.end > section.size()) {
        return std::unexpected(IoError::invalid_data(std::string(what) + ": range " + std::to_string(range.start) +
                                                     ".." + std::to_string(range.end) + " outside " +
                                                     std::to_string(section.size()) + " bytes"));
    }
    return section.subspan(range.start, range.end - range.start);
}

// Where a VInt tail of n documents (and their frequencies, when `with_freqs`) ends, from `p`; null when the bytes
// end first or the frequencies are not there.
const std::uint8_t* copied_tail_end(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t n,
                                    bool with_freqs) noexcept {
    // The skip moves p past the ids, so p then stands on the first frequency.
    if (!tail_vints::skip(p, end, n)) return nullptr;
    if (!with_freqs || n == 0) return p;
    // Ids that run exactly to the end leave no room for frequencies, which for n above zero means
    // they are absent.
    if (p == end || !tail_vints::skip(p, end, n)) return nullptr;
    return p;
}

}  // namespace

std::string position_count_damage(std::uint64_t positions, std::uint64_t freq_sum) {
    return std::to_string(positions) + " positions for frequencies adding up to " + std::to_string(freq_sum);
}

FendraResult<bool> copy_short_term(FieldSerializer& out, std::span<const std::uint8_t> key,
                                   const TermCopySource& source, IndexRecordOption record_option, bool has_freqs,
                                   std::uint32_t shift, BlockSegmentPostings::ShortList& scratch) {
    const TermInfo& info = source.info;
    const IoResult<std::span<const std::uint8_t>> postings =
        copied_range(source.postings_section, info.postings_range, "postings range of a term");
    if (!postings) return false;
    std::uint32_t n = 0;
    {
        // Damage found here is left to the walk, which reports it.
        const PostingsDamageScope quiet;
        const IoResult<std::uint32_t> decoded = BlockSegmentPostings::decode_short(
            info.doc_freq, *postings, source.index.record_option(), record_option, scratch, source.reader.max_doc());
        if (!decoded) return false;
        n = *decoded;
    }
    // The copy below reads docs[0], so an empty list cannot go on.
    if (n == 0) return false;
    const std::uint8_t* begin = postings->data();
    const std::uint8_t* tail_end = copied_tail_end(begin, begin + postings->size(), n, has_freqs);
    if (tail_end == nullptr) return false;
    std::span<const std::uint8_t> positions;
    if (has_positions(record_option)) {
        const IoResult<std::span<const std::uint8_t>> stream =
            copied_range(source.positions_section, info.positions_range, "positions range of a term");
        if (!stream) return false;
        const IoResult<std::uint64_t> values = position_stream_len(*stream);
        std::uint64_t freq_sum = 0;
        if (has_freqs)
            for (std::uint32_t i = 0; i < n; ++i) freq_sum += scratch.freqs[i];
        // Frequencies 2, 1 and 3 need a stream of exactly 6 values. Without frequencies the sum
        // stays 0, and only an empty stream passes.
        if (!values || *values != freq_sum) return false;
        positions = *stream;
    }
    // Nothing has been written up to here; from this call on a failure is returned as an error,
    // since false would promise an untouched serializer.
    TRY(out.new_term(key, n, has_freqs));
    // Ids 5, 9, 12 with shift 100 become 105, 109, 112: the gaps 4 and 3 stay, so only the first
    // id is passed. Bytes of the range past tail_end are left out.
    TRY(out.copy_tail(n, scratch.docs[0] + shift,
                      std::span<const std::uint8_t>(begin, static_cast<std::size_t>(tail_end - begin)), positions));
    TRY(out.close_term());
    return true;
}

FendraResult<void> copy_long_term(FieldSerializer& out, std::span<const std::uint8_t> key,
                                  const TermCopySource& source, SegmentPostings& cursor, bool has_freqs,
                                  bool with_positions, std::uint32_t shift) {
    const TermInfo& info = source.info;
    const auto damaged = [&](const std::string& what) {
        return std::unexpected(postings_damage_error(source.reader, what));
    };
    // The cursor opened these very bytes and checked their skip data.
    const std::span<const std::uint8_t> postings =
        TRY(copied_range(source.postings_section, info.postings_range, "postings range of a term"));
    ByteCursor at = postings;
    // Reading the length moves the cursor on to the skip data; the blocks start skip_len bytes
    // later, and the skip reader's byte offsets count from there.
    const std::uint64_t skip_len = TRY(vint_deserialize(at));
    if (skip_len > at.size()) return damaged("skip length past the term's bytes");
    const std::span<const std::uint8_t> blocks = at.subspan(static_cast<std::size_t>(skip_len));

    TRY(out.new_term(key, info.doc_freq, has_freqs));
    BlockSegmentPostings& block = cursor.block_cursor();
    std::array<std::uint32_t, kCompressionBlockSize> docs;
    std::uint64_t freq_sum = 0;
    for (;;) {
        // Checked at the top of each turn, so damage from the last advance is seen before the
        // block is used or the loop ends.
        if (const auto& damage = block.damage()) return damaged(damage->describe());
        const SkipReader& skip = block.skip_reader();
        const BlockInfo& entry = skip.block_info();
        // The first entry that is not bit-packed is the tail, and the cursor stays on it for the
        // code after the loop.
        if (!entry.bit_packed) break;
        // 128 values of b bits fill 16 * b bytes: 5 doc bits and 2 frequency bits make 112.
        const std::size_t len = 16u * (entry.doc_num_bits + entry.tf_num_bits);
        for (std::size_t i = 0; i < kCompressionBlockSize; ++i) docs[i] = block.doc(i) + shift;
        if (has_freqs)
            for (std::size_t i = 0; i < kCompressionBlockSize; ++i) freq_sum += block.freq(i);
        const auto doc_bits = static_cast<std::uint8_t>(entry.doc_num_bits | (entry.strict_delta ? kStrictDeltaFlag : 0));
        out.copy_block(docs, block.freq_block(),
                       FieldSerializer::StoredBlock{blocks.subspan(skip.byte_offset(), len), doc_bits,
                                                    entry.tf_num_bits});
        // Advancing has to follow the copy, because the entry, the offset and the frequencies all
        // describe the cursor's current block.
        block.advance();
    }
    // 300 documents leave a tail of 44, while 256 fill two blocks and leave none.
    const auto n = static_cast<std::uint32_t>(block.docs().size());
    if (has_freqs && block.freqs().size() != n) return damaged("tail frequencies missing");
    const std::size_t tail_start = block.skip_reader().byte_offset();
    const std::uint8_t* tail_end =
        copied_tail_end(blocks.data() + tail_start, blocks.data() + blocks.size(), n, has_freqs);
    if (tail_end == nullptr) return damaged("tail of " + std::to_string(n) + " documents truncated");
    std::span<const std::uint8_t> positions;
    if (with_positions) {
        if (has_freqs)
            for (std::uint32_t i = 0; i < n; ++i) freq_sum += block.freq(i);
        positions = TRY(copied_range(source.positions_section, info.positions_range, "positions range of a term"));
        if (cursor.num_positions() != freq_sum) return damaged(position_count_damage(cursor.num_positions(), freq_sum));
    }
    // Called even for an empty tail, with 0 as first id, because this call also hands over the
    // positions of the whole term, blocks included.
    TRY(out.copy_tail(n, n > 0 ? block.doc(0) + shift : 0,
                      std::span<const std::uint8_t>(blocks.data() + tail_start,
                                                    static_cast<std::size_t>(tail_end - (blocks.data() + tail_start))),
                      positions));
    return {};
}

}  // namespace fendra::indexer
