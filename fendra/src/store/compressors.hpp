#pragma once
// How one block of the document store is stored, by compressor:
//   none   the uncompressed block, unchanged
//   lz4    u32 LE length of the uncompressed block, then the block in the LZ4 block format (raw block, no frame)
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra/src/store/footer.hpp"

namespace fendra::store {

constexpr std::size_t kLz4LengthPrefix = 4;

// Replaces `out` with the stored form of `block` (the buffer's capacity is reused). An LZ4 failure is InvalidData
// with the compressor's description.
[[nodiscard]] IoResult<void> compress_block(DocStoreCompressor compressor, std::span<const std::uint8_t> block,
                                            std::vector<std::uint8_t>& out);

// The uncompressed block from its stored bytes. none: the bytes themselves (shared, no copy). lz4: fewer than 4
// bytes is InvalidData with no message; a length no LZ4 block of this size can decode to is InvalidData before
// anything is allocated; a malformed block is InvalidData with the decoder's description; a block that decodes to
// fewer bytes than announced is InvalidData "doc store block not completely decompressed, data corruption".
[[nodiscard]] IoResult<SharedBytes> decompress_block(DocStoreCompressor compressor, SharedBytes stored);

// The largest output an LZ4 block of `compressed_len` bytes can decode to: every input byte adds at most 255 to a
// length, and one sequence's token and offset can make up to 19 bytes of match.
[[nodiscard]] constexpr std::uint64_t lz4_max_decoded_len(std::uint64_t compressed_len) noexcept {
    return compressed_len * 255 + 19;
}

}  // namespace fendra::store
