/*
 * Opens a table from its footer and turns key bounds or block addresses into bytes of its data
 * part. open reads only the footer and the index; the blocks stay an unread slice until
 * stream_start or read_block asks for them. Range lookups go from keys to block numbers, then to
 * byte offsets, so they select whole blocks and may include keys outside the bounds. Offsets taken
 * from the index are checked for order before slicing.
 */
#include "fendra-sstable/src/opened_table.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/writer.hpp"

namespace fendra::sstable {
namespace {

constexpr std::uint32_t kOldestVersion = 2;
constexpr std::size_t kFstLenLen = 8;

}  // namespace

IoResult<OpenedTable> OpenedTable::open(const FileSlice& file) {
    if (file.len() < kFooterLen) return std::unexpected(IoError::fill_whole_buffer());
    const std::size_t footer_start = file.len() - kFooterLen;
    const SharedBytes footer = TRY(file.read_bytes_slice(footer_start, file.len()));
    // The footer holds the index offset at byte 0, the term count at byte 8 and the version at
    // byte 16, all little-endian.
    const std::uint64_t index_offset = load_u64_le(footer.data());
    const std::uint64_t num_terms = load_u64_le(footer.data() + 8);
    const std::uint32_t version = load_u32_le(footer.data() + 16);
    // The version decides what the rest of the footer means, so it is checked before the offset is used.
    if (version != kOldestVersion && version != kSSTableVersion)
        return std::unexpected(
            IoError::other("Unsuported sstable version, expected one of [2, 3], found " + std::to_string(version)));
    const FileSlice body = file.slice_to(footer_start);
    // An offset equal to the body length passes and leaves the index part empty.
    if (index_offset > body.len())
        return std::unexpected(IoError::invalid_data("sstable index offset " + std::to_string(index_offset) +
                                                     " lies past " + std::to_string(body.len()) + " bytes"));
    auto [data, index_slice] = body.split(static_cast<std::size_t>(index_offset));
    SharedBytes index_bytes = TRY(index_slice.read_bytes());
    if (version == kOldestVersion) {
        auto index = TRY(SSTableIndex::load_v2(std::move(index_bytes)));
        return OpenedTable(std::move(data), std::move(index), num_terms);
    }
    // A version 3 index ends with the length of its fst as eight bytes; version 2 has no such tail
    // and has returned already.
    if (index_bytes.len() < kFstLenLen) return std::unexpected(IoError::fill_whole_buffer());
    auto [index_body, fst_len_bytes] = index_bytes.split(index_bytes.len() - kFstLenLen);
    const std::uint64_t fst_len = load_u64_le(fst_len_bytes.data());
    // data is copied here, not moved: argument order is unspecified, so a move could empty it
    // before data.len() is read.
    if (fst_len == 0) return OpenedTable(data, SSTableIndex::v3_empty(data.len()), num_terms);
    auto index = TRY(SSTableIndex::load_v3(std::move(index_body), fst_len));
    return OpenedTable(std::move(data), std::move(index), num_terms);
}

IoResult<FileSlice> OpenedTable::file_slice_for_range(const KeyBound& lower, const KeyBound& upper,
                                                      std::optional<std::uint64_t> limit) const {
    std::optional<std::uint64_t> first;
    if (!lower.is_unbounded()) {
        first = TRY(m_index.locate_with_key(lower.key()));
        // No block can hold a key at or above the lower bound, so nothing matches. For the upper
        // bound the same answer leaves last unset, and the range runs to the end of the data.
        if (!first) return FileSlice::empty();
    }
    std::optional<std::uint64_t> last;
    if (!upper.is_unbounded()) last = TRY(m_index.locate_with_key(upper.key()));
    // An upper bound below the lower one selects no block.
    if (first && last && *last < *first) return FileSlice::empty();
    if (limit) {
        // The first match may be the last key of its block, so the limit is counted from the start
        // of the next one. With first at block 2, block 3 starting at ordinal 300 and a limit of
        // 50, the range reaches the block of ordinal 350, while the matches end at 348 at the
        // latest. Without a next block there is nothing to cut.
        if (const auto next = m_index.get_block(first ? *first + 1 : 0)) {
            // Caps the addition, so that a limit near the 64-bit maximum does not wrap round to a
            // low ordinal and cut the range short.
            const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - next->first_ordinal;
            const std::uint64_t lim = m_index.locate_with_ord(next->first_ordinal + std::min(*limit, room));
            last = last ? std::min(*last, lim) : lim;
        }
    }
    std::uint64_t start = 0;
    if (first) {
        const auto block = m_index.get_block(*first);
        if (!block)
            return std::unexpected(
                IoError::invalid_data("sstable index: block " + std::to_string(*first) + " is missing"));
        start = block->range.start;
    }
    std::uint64_t end = m_data.len();
    if (last) {
        // If the index has no such block, end stays at the end of the data.
        if (const auto block = m_index.get_block(*last)) end = block->range.end;
    }
    if (start > end)
        return std::unexpected(IoError::invalid_data("sstable index: blocks " + std::to_string(start) + ".." +
                                                     std::to_string(end) + " are reversed"));
    return m_data.try_slice(static_cast<std::size_t>(start), static_cast<std::size_t>(end), "sstable blocks");
}

IoResult<StreamStart> OpenedTable::stream_start(const KeyBound& lower, const KeyBound& upper,
                                                std::optional<std::uint64_t> limit) const {
    const FileSlice slice = TRY(file_slice_for_range(lower, upper, limit));
    StreamStart start{TRY(slice.read_bytes()), std::nullopt};
    // An empty slice has no first key to number, so the second index lookup is skipped.
    if (!lower.is_unbounded() && !slice.is_empty()) {
        // The slice begins with this block, so a first ordinal of 300 gives 299. A block starting
        // at ordinal 0 has no ordinal before it and leaves the field empty.
        if (const auto block = TRY(m_index.get_block_with_key(lower.key())); block && block->first_ordinal > 0)
            start.ordinal_before = block->first_ordinal - 1;
    }
    return start;
}

IoResult<SharedBytes> OpenedTable::read_block(const BlockAddr& addr) const {
    if (addr.range.start > addr.range.end)
        return std::unexpected(IoError::invalid_data("sstable index: block range " + std::to_string(addr.range.start) +
                                                     ".." + std::to_string(addr.range.end) + " is reversed"));
    // The slice ends with the block, so a reader over these bytes stops there and does not run
    // into the next block.
    const FileSlice block = TRY(m_data.try_slice(static_cast<std::size_t>(addr.range.start),
                                                 static_cast<std::size_t>(addr.range.end), "sstable block"));
    return block.read_bytes();
}

}  // namespace fendra::sstable
