/*
 * Builds a doc store file from front to back: compressed blocks or whole block areas of other
 * stores, then the skip index and the footer. The output's byte counter and the next document id
 * are the shared state; together they place each new checkpoint directly behind the one before.
 * Checkpoints enter the skip index only after their bytes were written without error. close comes
 * last and consumes the object.
 */
#include "fendra/src/store/block_compressor.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/mapped_file.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/store/compressors.hpp"

namespace fendra::store {

IoResult<void> BlockCompressor::compress_block_and_write(std::span<const std::uint8_t> block,
                                                         std::uint32_t num_docs_in_block) {
    FENDRA_CHECK(num_docs_in_block > 0, "assertion failed: num_docs_in_block > 0");
    TRY(compress_block(m_compressor, block, m_intermediary));
    const std::uint64_t start = m_output.written_bytes();
    TRY(m_output.write_all(m_intermediary));
    const std::uint64_t end = m_output.written_bytes();
    // Both ranges are half-open: three documents starting at id 10 give 10 to 13, and the next
    // block starts at 13.
    m_skip_index.insert({{m_first_doc_in_block, m_first_doc_in_block + num_docs_in_block}, {start, end}});
    m_first_doc_in_block += num_docs_in_block;
    return {};
}

IoResult<void> BlockCompressor::stack(const StoreReader& reader) {
    // Both shifts are taken before the copy moves the counter. With 1000 bytes and 10 documents
    // already here, a source checkpoint of documents 0 to 5 and bytes 0 to 200 becomes 10 to 15
    // and 1000 to 1200.
    const std::uint64_t byte_shift = m_output.written_bytes();
    const std::uint32_t doc_shift = m_first_doc_in_block;
    const std::uint64_t area_len = reader.block_data().len();
    if (reader.decompressor() != m_compressor) {
        return std::unexpected(IoError::invalid_input("doc store to stack uses compressor " +
                                                      std::to_string(static_cast<int>(reader.decompressor())) +
                                                      ", this store " + std::to_string(static_cast<int>(m_compressor))));
    }

    // Check the source's checkpoints before anything is written, so a damaged input fails the merge cleanly.
    std::vector<Checkpoint> shifted;
    // Starting from zero holds the first checkpoint to the same rule as the later ones.
    Checkpoint previous{{0, 0}, {0, 0}};
    CheckpointIterator checkpoints = reader.block_checkpoints();
    while (auto c = checkpoints.next()) {
        // The limit is compared by subtraction, since adding doc_shift first could wrap in 32 bits
        // and hide the overflow.
        if (!c->follows(previous) || c->doc_range.end < c->doc_range.start ||
            c->doc_range.end > std::numeric_limits<std::uint32_t>::max() - doc_shift) {
            return std::unexpected(IoError::invalid_data("doc store to stack: checkpoint " + c->debug() +
                                                         " does not follow " + previous.debug()));
        }
        previous = *c;
        shifted.push_back({{c->doc_range.start + doc_shift, c->doc_range.end + doc_shift},
                           {c->byte_range.start + byte_shift, c->byte_range.end + byte_shift}});
    }
    // Bytes beyond the last checkpoint would be copied but belong to no block. A source without
    // checkpoints passes only if its block area is empty.
    if (previous.byte_range.end != area_len) {
        return std::unexpected(IoError::invalid_data("doc store to stack: its checkpoints end at byte " +
                                                     std::to_string(previous.byte_range.end) + " of " +
                                                     std::to_string(area_len)));
    }

    const SharedBytes area = TRY(reader.block_data().read_bytes());
    const std::span<const std::uint8_t> bytes = area.as_span();
    for (std::size_t at = 0; at < bytes.size(); at += kStackPieceBytes) {
        const std::size_t len = std::min(kStackPieceBytes, bytes.size() - at);
        TRY(m_output.write_all(bytes.subspan(at, len)));
        // From the piece before's last page on, which that piece's release may have left partly read.
        const std::size_t from = at >= kStackPieceBytes ? at - kStackPieceBytes / 4 : 0;
        release_mapped_pages(bytes.data() + from, at + len - from);
    }
    // Left until the copy is complete, so a failed write adds no checkpoints and leaves the next
    // document id alone. An empty source changes neither.
    for (const Checkpoint& c : shifted) {
        m_skip_index.insert(c);
        m_first_doc_in_block = c.doc_range.end;
    }
    return {};
}

IoResult<void> BlockCompressor::close() && {
    // Read before the index is written, because the footer records where the block area ends and
    // the index begins.
    const std::uint64_t offset = m_output.written_bytes();
    TRY(std::move(m_skip_index).serialize_into(m_output));
    std::vector<std::uint8_t> footer;
    doc_store_footer_serialize({offset, m_compressor}, footer);
    TRY(m_output.write_all(footer));
    TRY(m_output.flush());
    return m_output.terminate();
}

}  // namespace fendra::store
