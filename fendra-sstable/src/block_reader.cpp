/*
 * Hands out one block at a time from a region of length-prefixed blocks, and reads fields from the
 * block it holds. read_block takes a block off the front of m_region and leaves its plain payload
 * in m_buffer, either copied or run through decompress. The field readers then consume that
 * payload by moving m_offset, which read_block sets back to zero. Spans handed out point into
 * m_buffer, so loading another block ends their use.
 */
#include "fendra-sstable/src/block_reader.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"
#include "fendra-sstable/src/block.hpp"

namespace fendra::sstable {
namespace {

struct DctxFree {
    void operator()(ZSTD_DCtx* ctx) const noexcept { ZSTD_freeDCtx(ctx); }
};

IoError zstd_error(std::size_t code) { return IoError::invalid_data(std::string("zstd: ") + ZSTD_getErrorName(code)); }

constexpr std::size_t kFirstOutputLen = 64 * 1024;

}  // namespace

IoResult<bool> BlockReader::read_block() {
    m_offset = 0;
    m_buffer.clear();
    if (m_region.is_empty()) return false;
    if (m_region.len() < 4) return std::unexpected(IoError::unexpected_eof("failed to read block_len"));
    const std::uint32_t len = load_u32_le(m_region.data());
    m_region.advance(4);
    // len counts the compression byte too, so 1 means an empty payload and ends reading just as 0
    // does. A len of 11 is one compression byte and 10 payload bytes, 15 bytes with the prefix.
    if (len <= 1) return false;
    if (m_region.len() < len) return std::unexpected(IoError::unexpected_eof("failed to read block content"));
    const std::uint8_t compression = m_region[0];
    const std::span<const std::uint8_t> payload(m_region.data() + 1, len - 1);
    if (compression == kZstdCompressed) {
        TRY(decompress(payload));
    } else {
        m_buffer.assign(payload.begin(), payload.end());
    }
    m_region.advance(len);
    return true;
}

IoResult<void> BlockReader::decompress(std::span<const std::uint8_t> frame) {
    // Unknown and error come back as huge unsigned values, so both must be told apart before the
    // size is compared with kMaxPayloadLen.
    const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR)
        return std::unexpected(IoError::invalid_data("zstd: not a zstd frame header"));
    std::uint64_t limit = kUnknownSizeLimit;
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN) {
        if (stated > kMaxPayloadLen)
            return std::unexpected(IoError::invalid_data("zstd: frame states " + std::to_string(stated) +
                                                         " bytes, more than a block can hold"));
        limit = stated;
    }
    // A context costs far more to create than a block costs to decompress, so each thread keeps one and resets it.
    thread_local std::unique_ptr<ZSTD_DCtx, DctxFree> ctx(ZSTD_createDCtx());
    if (!ctx) return std::unexpected(IoError(IoErrorKind::OutOfMemory, "zstd: no decompression context"));
    // A frame that failed midway leaves the thread's context inside it; without the reset the next
    // frame would be read as its continuation.
    ZSTD_DCtx_reset(ctx.get(), ZSTD_reset_session_only);
    ZSTD_inBuffer in{frame.data(), frame.size(), 0};
    std::size_t produced = 0;
    // A limit of 0 gives an empty buffer, which sends the loop straight to the probe.
    m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, kFirstOutputLen)));
    for (;;) {
        if (produced == m_buffer.size()) {
            if (m_buffer.size() >= limit) {
                // Full at the limit: the frame must end here, which a zero-capacity call confirms.
                ZSTD_outBuffer probe{nullptr, 0, 0};
                const std::size_t r = ZSTD_decompressStream(ctx.get(), &probe, &in);
                if (ZSTD_isError(r)) return std::unexpected(zstd_error(r));
                if (r != 0)
                    return std::unexpected(IoError::invalid_data("zstd: frame decompresses past " +
                                                                 std::to_string(limit) + " bytes"));
                break;
            }
            // Growth doubles up to the limit: a 100,000-byte frame of unknown size goes from
            // 65,536 to 131,072, and the final resize trims it to 100,000.
            m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, m_buffer.size() * 2)));
        }
        ZSTD_outBuffer out{m_buffer.data(), m_buffer.size(), produced};
        const std::size_t r = ZSTD_decompressStream(ctx.get(), &out, &in);
        if (ZSTD_isError(r)) return std::unexpected(zstd_error(r));
        produced = out.pos;
        if (r == 0) break;  // frame complete
        // zstd wants more input though none is left and output room remains. With a full buffer it
        // may only have bytes left to flush, so the loop grows instead.
        if (in.pos == in.size && out.pos < out.size)
            return std::unexpected(IoError::invalid_data("zstd: frame is truncated"));
    }
    if (in.pos != in.size) return std::unexpected(IoError::invalid_data("zstd: stray bytes after the frame"));
    m_buffer.resize(produced);
    return {};
}

IoResult<std::uint64_t> BlockReader::read_vint() {
    ByteCursor cursor = rest();
    const std::size_t before = cursor.size();
    auto value = leb128_deserialize_u64(cursor);
    // The decoder shortens only the local cursor, so the bytes it took are the difference in size:
    // 10 before and 8 after moves m_offset by 2.
    m_offset += before - cursor.size();
    return value;
}

IoResult<std::uint8_t> BlockReader::read_u8() {
    if (buffer_used_up()) return std::unexpected(IoError::fill_whole_buffer());
    return m_buffer[m_offset++];
}

IoResult<std::span<const std::uint8_t>> BlockReader::read_bytes(std::uint64_t n) {
    // Compares with what is left instead of adding n to m_offset, since a huge n from the data
    // could wrap the sum.
    if (n > m_buffer.size() - std::min(m_offset, m_buffer.size()))
        return std::unexpected(IoError::invalid_data("sstable key suffix of " + std::to_string(n) +
                                                     " bytes runs past its block"));
    const auto bytes = std::span<const std::uint8_t>(m_buffer).subspan(m_offset, static_cast<std::size_t>(n));
    m_offset += static_cast<std::size_t>(n);
    return bytes;
}

}  // namespace fendra::sstable
