#pragma once
// Reads the data blocks that block.hpp writes, one at a time, from a region of a table.
//
// Decoding is bounded: a length that runs past the region, a zstd frame that is damaged, truncated, followed by
// stray bytes, or that decompresses past its stated content size (or past kUnknownSizeLimit when it states none)
// is an error. Decompressed output grows only as zstd produces it, so a forged content size never causes a large
// allocation, and a frame may not state more than kMaxPayloadLen, the most a stored-as-is block could hold.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"

namespace fendra::sstable {

class BlockReader {
public:
    static constexpr std::size_t kUnknownSizeLimit = 1'048'576;
    static constexpr std::uint64_t kMaxPayloadLen = 0xFFFF'FFFEu;

    explicit BlockReader(SharedBytes region) noexcept : m_region(std::move(region)) {}

    // Loads the next block into the buffer. false: the region or the end marker is reached.
    // "failed to read block_len" / "failed to read block content" (UnexpectedEof) on a cut block.
    [[nodiscard]] IoResult<bool> read_block();

    [[nodiscard]] std::span<const std::uint8_t> buffer() const noexcept { return m_buffer; }
    // The bytes of the current block not read yet.
    [[nodiscard]] std::span<const std::uint8_t> rest() const noexcept {
        return std::span(m_buffer).subspan(m_offset);
    }
    [[nodiscard]] bool buffer_used_up() const noexcept { return m_offset >= m_buffer.size(); }
    // LEB128 at the read offset; one that runs past the block is an InvalidData error.
    [[nodiscard]] IoResult<std::uint64_t> read_vint();
    [[nodiscard]] IoResult<std::uint8_t> read_u8();
    // The next n bytes as a view of the buffer (valid until the next read_block).
    [[nodiscard]] IoResult<std::span<const std::uint8_t>> read_bytes(std::uint64_t n);
    void advance(std::size_t n) noexcept { m_offset += n; }

private:
    [[nodiscard]] IoResult<void> decompress(std::span<const std::uint8_t> frame);

    SharedBytes m_region;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_offset = 0;
};

}  // namespace fendra::sstable
