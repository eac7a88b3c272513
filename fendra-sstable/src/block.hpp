#pragma once
// Data blocks of a sorted string table.
//
// Block on disk:
//   length       u32 LE  payload length + 1 (0 is the end marker that follows the last block)
//   compression  u8      0 = payload stored as is, 1 = payload is one zstd frame
//   payload      length - 1 bytes: the values section then the keys section (compressed or not)
// kBlockHeaderLen = 4 + 1.
//
// Keys section: one record per key. keep = bytes shared with the previous key of the block (0 for the first key),
// add = the remaining bytes:
//   header  1 byte add * 16 + keep when both are below 16; else kVIntMode (0x01), LEB128 keep, LEB128 add
//   suffix  add bytes
// The short form 0x01 (keep 1, add 0) cannot occur: keys strictly increase, so add is 0 only for an empty first
// key (header 0x00). 0x01 is therefore always the long form.
//
// Payloads of at most kCompressThreshold bytes are stored as is; larger ones are compressed at zstd level 3 and
// kept compressed only when the frame is smaller.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-sstable/src/sink.hpp"

namespace fendra::sstable {

constexpr std::uint8_t kVIntMode = 0x01;
constexpr std::size_t kBlockHeaderLen = 4 + 1;
constexpr std::size_t kCompressThreshold = 2048;
constexpr int kZstdLevel = 3;
constexpr std::uint8_t kStoredAsIs = 0;
constexpr std::uint8_t kZstdCompressed = 1;

[[nodiscard]] std::size_t common_prefix_len(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

// Appends one key record (header and suffix) to a keys section.
void append_key_record(std::vector<std::uint8_t>& keys, std::uint64_t keep, std::span<const std::uint8_t> suffix);

// Writes one block of `values` followed by `keys`. `scratch` holds the values on entry and is reused for the
// payload; both are left for the caller to clear. Zstd failures are IoErrors of kind Other.
[[nodiscard]] IoResult<void> write_block(CountingWriter& out, std::vector<std::uint8_t>& scratch,
                                         std::span<const std::uint8_t> keys);

}  // namespace fendra::sstable
