/*
 * Finds a document's bytes inside a decompressed block by reading the block from its end. The
 * count in the last bytes gives the size of the offset table before it, and the table gives the
 * document's bounds. Only positions are returned; no document bytes are copied.
 */
#include "fendra/src/store/document_block.hpp"

#include <string>

#include "fendra-common/src/try.hpp"

namespace fendra::store {

IoResult<std::uint32_t> store_block_num_docs(const SharedBytes& block) {
    if (block.len() < kDocCountSize) {
        return std::unexpected(IoError::invalid_data("doc store block of " + std::to_string(block.len()) +
                                                     " bytes has no document count"));
    }
    return load_u32_le(block.data() + block.len() - kDocCountSize);
}

FendraResult<DocByteRange> store_block_document_range(const SharedBytes& block, std::uint32_t position) {
    const std::uint32_t count = TRY(store_block_num_docs(block));
    if (count < position) return std::unexpected(FendraError::internal_error("Attempted to read doc from wrong block"));
    // Also the answer for position 0 in a block that holds no documents.
    if (count == position) return std::unexpected(FendraError(IoError::fill_whole_buffer()));
    // Computed in 64 bits because a damaged count can pass 32: 2^30 documents would need
    // 4294967300 bytes.
    const std::uint64_t trailer = std::uint64_t{kDocOffsetSize} * count + kDocCountSize;
    if (trailer > block.len()) {
        return std::unexpected(FendraError(IoError::invalid_data(
            "doc store block of " + std::to_string(block.len()) + " bytes is shorter than its table of " +
            std::to_string(count) + " documents")));
    }
    // Documents of 10, 20 and 5 bytes make a block of 51: the trailer is 4 * 3 + 4 = 16, so the
    // table starts at 35, and position 2 spans 30..35.
    const std::size_t table = block.len() - static_cast<std::size_t>(trailer);
    const std::uint8_t* offsets = block.data() + table;
    const std::size_t start = load_u32_le(offsets + kDocOffsetSize * position);
    const std::size_t end =
        position + 1 < count ? load_u32_le(offsets + kDocOffsetSize * (position + 1)) : table;
    // Equal bounds pass: they mark an empty document.
    if (start > end || end > table) {
        return std::unexpected(FendraError(IoError::invalid_data(
            "doc store block: document " + std::to_string(position) + " spans " + std::to_string(start) + ".." +
            std::to_string(end) + " outside the " + std::to_string(table) + " bytes of documents")));
    }
    return DocByteRange{start, end};
}

}  // namespace fendra::store
