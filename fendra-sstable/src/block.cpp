/*
 * Encodes the blocks of a sorted string table. common_prefix_len gives the keep count that
 * append_key_record stores in front of a key's remaining bytes. write_block then joins the values
 * with the finished keys section and settles whether the payload goes out compressed before it
 * writes the header, because the header comes first and carries the final payload length.
 */
#include "fendra-sstable/src/block.hpp"

#include <zstd.h>

#include <limits>
#include <memory>
#include <string>

#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra::sstable {
namespace {

// Lets the thread_local pointer in write_block release its context when the thread ends.
struct CctxFree {
    void operator()(ZSTD_CCtx* ctx) const noexcept { ZSTD_freeCCtx(ctx); }
};

IoResult<void> write_header(CountingWriter& out, std::size_t payload_len, std::uint8_t compression) {
    // The largest 32-bit value is refused too: the stored length is payload_len + 1, which would
    // wrap to 0 and read as the end marker.
    if (payload_len >= std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(IoError::invalid_input("sstable block of " + std::to_string(payload_len) +
                                                      " bytes does not fit its length field"));
    std::vector<std::uint8_t> header;
    append_u32_le(header, static_cast<std::uint32_t>(payload_len + 1));
    header.push_back(compression);
    return out.write(header);
}

}  // namespace

std::size_t common_prefix_len(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

void append_key_record(std::vector<std::uint8_t>& keys, std::uint64_t keep, std::span<const std::uint8_t> suffix) {
    const std::uint64_t add = suffix.size();
    if (keep < 16 && add < 16) {
        // For example, keep 3 and add 5 give 5 * 16 + 3 = 0x53, which splits back with % 16 and /
        // 16.
        keys.push_back(static_cast<std::uint8_t>(add * 16 + keep));
    } else {
        keys.push_back(kVIntMode);
        leb128_serialize_into_vec(keep, keys);
        leb128_serialize_into_vec(add, keys);
    }
    keys.insert(keys.end(), suffix.begin(), suffix.end());
}

IoResult<void> write_block(CountingWriter& out, std::vector<std::uint8_t>& scratch,
                           std::span<const std::uint8_t> keys) {
    const std::size_t total = scratch.size() + keys.size();
    if (total <= kCompressThreshold) {
        TRY(write_header(out, total, kStoredAsIs));
        TRY(out.write(scratch));
        return out.write(keys);
    }
    // From here on scratch holds the whole payload, so the uncompressed fallback at the end writes
    // scratch alone; writing keys as well would store them twice.
    scratch.insert(scratch.end(), keys.begin(), keys.end());
    std::vector<std::uint8_t> compressed(ZSTD_compressBound(scratch.size()));
    // Creating a compression context costs more than compressing a block: each thread keeps one.
    thread_local std::unique_ptr<ZSTD_CCtx, CctxFree> ctx(ZSTD_createCCtx());
    if (!ctx) return std::unexpected(IoError(IoErrorKind::OutOfMemory, "zstd: no compression context"));
    const std::size_t n = ZSTD_compressCCtx(ctx.get(), compressed.data(), compressed.size(), scratch.data(),
                                            scratch.size(), kZstdLevel);
    if (ZSTD_isError(n)) return std::unexpected(IoError::other(ZSTD_getErrorName(n)));
    if (n < total) {
        TRY(write_header(out, n, kZstdCompressed));
        return out.write(std::span(compressed).first(n));
    }
    TRY(write_header(out, total, kStoredAsIs));
    return out.write(scratch);
}

}  // namespace fendra::sstable
