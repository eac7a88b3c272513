#pragma once
// VInt: the engine's variable-length unsigned integers, and the LEB128 used inside sorted-string-table blocks.
//
// VInt layout: 7-bit groups, least significant group first, one group per byte; bit 7 is SET on the LAST byte of
// a value and clear on every other one (the reverse of LEB128). 0 is 80, 127 is FF, 128 is 00 81, 300 is 2C 82.
// A u64 takes 1..10 bytes (the tenth carries only bit 63, so it is always 81); a u128 takes 1..19 bytes.
//
// LEB128 layout: the same groups, but bit 7 is set on every byte EXCEPT the last. The two are never mixed in
// one format; each writer states which one it uses.
//
// Readers take a cursor (a span of the bytes left) and shorten it past what they consume. They never read past
// the span and never shift past the value's width: a value longer than its maximum length, or whose last group
// carries bits above the width, is an InvalidData error.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"

namespace fendra {

using u128 = unsigned __int128;
using ByteCursor = std::span<const std::uint8_t>;

constexpr std::size_t kVIntMaxLen = 10;      // ceil(64 / 7)
constexpr std::size_t kVIntU128MaxLen = 19;  // ceil(128 / 7)
constexpr std::size_t kVIntU32MaxLen = 5;    // ceil(32 / 7)

// Writes the encoding at the start of `buffer` and returns the bytes used (1..10).
std::size_t vint_serialize(std::uint64_t value, std::span<std::uint8_t, kVIntMaxLen> buffer) noexcept;
// Appends the encoding to `out` (no allocation besides the vector's growth).
// Byte by byte into the vector: the writers call this for every number of a block's tail, where inserting a
// 1-byte range cost a library call.
template <class Alloc>
inline void vint_serialize_into_vec(std::uint64_t value, std::vector<std::uint8_t, Alloc>& out) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value & 0x7F));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
}
// Appends the 128-bit encoding (1..19 bytes).
void vint_serialize_u128(u128 value, std::vector<std::uint8_t>& out);
// Bytes the encoding of `value` takes.
[[nodiscard]] std::size_t vint_len(std::uint64_t value) noexcept;

// Reads one value. When the cursor ends before a terminating byte: InvalidData "Reach end of buffer while reading
// VInt" and the cursor is left empty. More than 10 bytes without a terminator, or a tenth byte with more than bit
// 63: InvalidData, the bytes inspected are consumed.
[[nodiscard]] IoResult<std::uint64_t> vint_deserialize(ByteCursor& cursor);
[[nodiscard]] IoResult<u128> vint_deserialize_u128(ByteCursor& cursor);
// The fast 32-bit reader for buffers the engine wrote itself: looks for the terminator within five bytes first.
// No terminator there, or a buffer that ends before it: InvalidData "Corrupted data. Invalid VInt 32" (the cursor
// is left unchanged). Bits of the fifth group above bit 31 fall off.
[[nodiscard]] IoResult<std::uint32_t> vint_read_u32(ByteCursor& cursor);

// LEB128 (sorted-string-table blocks).
std::size_t leb128_serialize_u64(std::uint64_t value, std::span<std::uint8_t, kVIntMaxLen> buffer) noexcept;
void leb128_serialize_into_vec(std::uint64_t value, std::vector<std::uint8_t>& out);
void leb128_serialize_u128(u128 value, std::vector<std::uint8_t>& out);
// Same failure rules as vint_deserialize, with "Reach end of buffer while reading LEB128".
[[nodiscard]] IoResult<std::uint64_t> leb128_deserialize_u64(ByteCursor& cursor);
[[nodiscard]] IoResult<std::uint32_t> leb128_deserialize_u32(ByteCursor& cursor);
[[nodiscard]] IoResult<u128> leb128_deserialize_u128(ByteCursor& cursor);

}  // namespace fendra
