/*
 * Encodes and decodes unsigned integers as 7-bit groups, using one reader and one writer template
 * for both layouts; a bool parameter decides whether a set bit 7 ends the value or continues it.
 * The public functions fix the width and the layout, and those that append to a vector first
 * encode into a stack buffer. vint_read_u32 stands apart, since it finds the terminator before it
 * decodes anything.
 */
#include "fendra-common/src/vint.hpp"

namespace fendra {
namespace {

constexpr std::uint8_t kStop = 0x80;

// Shared reader: `Terminator` tells whether a byte ends the value (VInt: bit 7 set; LEB128: bit 7 clear).
template <typename T, bool kStopBitMeansLast>
IoResult<T> read_varint(ByteCursor& cursor, const char* end_message, const char* overflow_message) {
    constexpr unsigned kWidth = sizeof(T) * 8;
    constexpr std::size_t kMaxLen = (kWidth + 6) / 7;
    // Bits the longest encoding has left for its last byte: 32 - 7 * 4 = 4 for 32 bits, 64 - 7 * 9
    // = 1 for 64 and 128 - 7 * 18 = 2 for 128.
    constexpr unsigned kLastGroupBits = kWidth - 7 * (kMaxLen - 1);
    T result = 0;
    std::size_t i = 0;
    for (; i < cursor.size(); ++i) {
        const std::uint8_t b = cursor[i];
        const bool last = kStopBitMeansLast ? (b & kStop) != 0 : (b & kStop) == 0;
        // Held as T so that the shift below works at the value's full width.
        const T group = b & 0x7F;
        // Tested before the shift, so excess bits are refused instead of dropped. In 32-bit LEB128
        // a fifth byte of 0F passes, while 10 leaves 0x10 >> 4 = 1 and fails. A byte here that
        // does not end the value fails too, which keeps 7 * i below the width.
        if (i == kMaxLen - 1 && (!last || (group >> kLastGroupBits) != 0)) {
            cursor = cursor.subspan(i + 1);
            return std::unexpected(IoError::invalid_data(overflow_message));
        }
        // Padded encodings are accepted: the VInt bytes 00 80 give 0, just as 80 alone does.
        result |= group << (7 * i);
        if (last) {
            cursor = cursor.subspan(i + 1);
            return result;
        }
    }
    // An empty cursor comes straight here.
    cursor = cursor.subspan(cursor.size());
    return std::unexpected(IoError::invalid_data(end_message));
}

template <typename T, bool kStopBitMeansLast>
std::size_t write_varint(T value, std::uint8_t* out) noexcept {
    std::size_t n = 0;
    while (true) {
        const auto group = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        // Tested after the shift, so 0 still produces one byte. For 300 in LEB128, the first pass
        // writes AC and leaves 2, and the second writes 02. The caller must provide room for the
        // longest encoding of T.
        if (value == 0) {
            out[n++] = kStopBitMeansLast ? static_cast<std::uint8_t>(group | kStop) : group;
            return n;
        }
        out[n++] = kStopBitMeansLast ? group : static_cast<std::uint8_t>(group | kStop);
    }
}

}  // namespace

std::size_t vint_len(std::uint64_t value) noexcept {
    std::size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

std::size_t vint_serialize(std::uint64_t value, std::span<std::uint8_t, kVIntMaxLen> buffer) noexcept {
    return write_varint<std::uint64_t, true>(value, buffer.data());
}

void vint_serialize_u128(u128 value, std::vector<std::uint8_t>& out) {
    std::array<std::uint8_t, kVIntU128MaxLen> buffer;
    const std::size_t n = write_varint<u128, true>(value, buffer.data());
    // Only the first n bytes were written; the rest of the buffer is uninitialised and must not be
    // appended.
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

IoResult<std::uint64_t> vint_deserialize(ByteCursor& cursor) {
    return read_varint<std::uint64_t, true>(cursor, "Reach end of buffer while reading VInt",
                                            "VInt does not fit in 64 bits");
}

IoResult<u128> vint_deserialize_u128(ByteCursor& cursor) {
    return read_varint<u128, true>(cursor, "Reach end of buffer while reading VInt",
                                   "VInt does not fit in 128 bits");
}

IoResult<std::uint32_t> vint_read_u32(ByteCursor& cursor) {
    // Capping at the bytes left keeps the scan inside the cursor; an empty one gives limit 0 and
    // takes the error path.
    const std::size_t limit = cursor.size() < kVIntU32MaxLen ? cursor.size() : kVIntU32MaxLen;
    std::size_t n = 0;
    while (n < limit && (cursor[n] & kStop) == 0) ++n;
    if (n == limit) return std::unexpected(IoError::invalid_data("Corrupted data. Invalid VInt 32"));
    std::uint32_t result = 0;
    // The terminator at n carries a group as well, hence i <= n. For 2C 82, n is 1 and the result
    // is 44 + (2 << 7) = 300.
    for (std::size_t i = 0; i <= n; ++i) result |= static_cast<std::uint32_t>(cursor[i] & 0x7F) << (7 * i);
    cursor = cursor.subspan(n + 1);
    return result;
}

std::size_t leb128_serialize_u64(std::uint64_t value, std::span<std::uint8_t, kVIntMaxLen> buffer) noexcept {
    return write_varint<std::uint64_t, false>(value, buffer.data());
}

void leb128_serialize_into_vec(std::uint64_t value, std::vector<std::uint8_t>& out) {
    std::array<std::uint8_t, kVIntMaxLen> buffer;
    const std::size_t n = leb128_serialize_u64(value, buffer);
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

void leb128_serialize_u128(u128 value, std::vector<std::uint8_t>& out) {
    std::array<std::uint8_t, kVIntU128MaxLen> buffer;
    const std::size_t n = write_varint<u128, false>(value, buffer.data());
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

IoResult<std::uint64_t> leb128_deserialize_u64(ByteCursor& cursor) {
    return read_varint<std::uint64_t, false>(cursor, "Reach end of buffer while reading LEB128",
                                             "LEB128 does not fit in 64 bits");
}

// Stricter than vint_read_u32: a fifth group with bits above bit 31 is an error, and a failed read
// still moves the cursor.
IoResult<std::uint32_t> leb128_deserialize_u32(ByteCursor& cursor) {
    return read_varint<std::uint32_t, false>(cursor, "Reach end of buffer while reading LEB128",
                                             "LEB128 does not fit in 32 bits");
}

IoResult<u128> leb128_deserialize_u128(ByteCursor& cursor) {
    return read_varint<u128, false>(cursor, "Reach end of buffer while reading LEB128",
                                    "LEB128 does not fit in 128 bits");
}

}  // namespace fendra
