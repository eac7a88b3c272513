/*
 * Turns one block of the document store into its stored form and back. The compressor value picks
 * the path: the bytes pass through unchanged, or LZ4 output goes behind a 4-byte length, which
 * decoding needs because a raw LZ4 block does not carry its decoded size. The functions share no
 * state, and sizes are checked before the casts to int that the LZ4 interface requires.
 */
#include "fendra/src/store/compressors.hpp"

#include <lz4.h>

#include <limits>
#include <string>

namespace fendra::store {

IoResult<void> compress_block(DocStoreCompressor compressor, std::span<const std::uint8_t> block,
                              std::vector<std::uint8_t>& out) {
    out.clear();
    if (compressor == DocStoreCompressor::None) {
        out.insert(out.end(), block.begin(), block.end());
        return {};
    }
    // The cast to int below relies on this limit, and LZ4_compressBound gives a usable size only
    // up to it.
    if (block.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
        return std::unexpected(IoError::invalid_data("lz4: input of " + std::to_string(block.size()) +
                                                     " bytes is larger than the block format allows"));
    }
    const int source_len = static_cast<int>(block.size());
    const int bound = LZ4_compressBound(source_len);
    // Room for the worst case, since data that does not compress grows a little; the last resize
    // cuts the buffer to what was written.
    out.resize(kLz4LengthPrefix + static_cast<std::size_t>(bound));
    const int written = LZ4_compress_default(reinterpret_cast<const char*>(block.data()),
                                             reinterpret_cast<char*>(out.data() + kLz4LengthPrefix), source_len, bound);
    if (written <= 0 && source_len > 0) {
        return std::unexpected(IoError::invalid_data("lz4: compression failed"));
    }
    // Low byte first on every host: a length of 70000 is 0x00011170 and is stored as 70 11 01 00.
    const auto len = static_cast<std::uint32_t>(block.size());
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(len >> (8 * i));
    out.resize(kLz4LengthPrefix + static_cast<std::size_t>(written));
    return {};
}

IoResult<SharedBytes> decompress_block(DocStoreCompressor compressor, SharedBytes stored) {
    if (compressor == DocStoreCompressor::None) return stored;
    if (stored.len() < kLz4LengthPrefix) return std::unexpected(IoError(IoErrorKind::InvalidData));
    const std::uint32_t announced = load_u32_le(stored.data());
    const std::size_t compressed_len = stored.len() - kLz4LengthPrefix;
    // A false length must be refused before it sizes the buffer: 10 compressed bytes allow at most
    // 10 * 255 + 19 = 2569. The two int limits keep the casts in the decoder call exact.
    if (announced > lz4_max_decoded_len(compressed_len) || compressed_len > std::numeric_limits<int>::max() ||
        announced > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return std::unexpected(IoError::invalid_data("lz4: " + std::to_string(compressed_len) +
                                                     " compressed bytes cannot decode to the announced " +
                                                     std::to_string(announced) + " bytes"));
    }
    // One byte at least, so the decoder always gets a real buffer.
    std::vector<std::uint8_t> block(announced == 0 ? 1 : announced);
    // The capacity given is the announced length, not the buffer's size, so the spare byte for an
    // announced 0 is never offered to the decoder.
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(stored.data() + kLz4LengthPrefix),
                                            reinterpret_cast<char*>(block.data()), static_cast<int>(compressed_len),
                                            static_cast<int>(announced));
    if (decoded < 0) {
        return std::unexpected(IoError::invalid_data("lz4: malformed compressed block"));
    }
    if (static_cast<std::uint32_t>(decoded) != announced) {
        return std::unexpected(IoError::invalid_data("doc store block not completely decompressed, data corruption"));
    }
    // Takes the spare byte off again when 0 was announced; for other lengths the size already
    // matches.
    block.resize(announced);
    return SharedBytes::from_vector(std::move(block));
}

}  // namespace fendra::store
