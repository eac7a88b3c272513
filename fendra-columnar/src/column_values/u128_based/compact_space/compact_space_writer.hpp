#pragma once
// Writing 128-bit column values (IPv6 addresses) through the compact space, in two passes over the values: the first
// trains the space, the second writes one code per value.
//
// Layout of the values part of an IpAddr column:
//   1  num_values     VInt; repeats field 7 (a reader only checks that it is a complete VInt)
//   2  codec          u8, 1 = compact space (the only one)
//   3  codes          one code per value in value order, num_bits each, bit-packed least significant bit first:
//                     ceil(num_values * num_bits / 8) bytes, no padding (the footer follows at once, so a reader
//                     can always load 8 bytes from the byte holding a code's first bit)
//   -- footer: fields 4 to 10, num_bytes counted in field 11 --
//   4  flags          u64 LE, written 0; reserved, skipped unread
//   5  min_value      128-bit VInt (0 for an empty column)
//   6  max_value      128-bit VInt (0 for an empty column)
//   7  num_values     128-bit VInt (below 2^32)
//   8  num_bits       u8, 1..32: significant bits of the amplitude (the code of max_value)
//   9  range count    VInt
//   10 ranges         per covered range, in order: 128-bit VInt start - previous end (0 before the first range),
//                     then 128-bit VInt end - start
//   11 footer length  u32 LE, the bytes of fields 4 to 10
// First codes are not stored: the reader recomputes them from the range lengths.
#include <cstdint>
#include <functional>
#include <vector>

#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space.hpp"
#include "fendra-columnar/src/value.hpp"
#include "fendra-common/src/io_error.hpp"

namespace fendra::columnar {

// The codec byte of the values header (fields 1 and 2); the compact space is the only 128-bit codec.
enum class U128Codec : std::uint8_t { CompactSpace = 1 };

// One pass over a restartable sequence of addresses: calls the sink with every value, in order. Every pass yields the
// same values.
using IpPass = std::function<void(const std::function<void(const Ipv6Addr&)>&)>;

template <typename Range>
[[nodiscard]] IpPass pass_over_ips(const Range& values) {
    return [&values](const std::function<void(const Ipv6Addr&)>& sink) {
        for (const auto& v : values) sink(v);
    };
}

struct CompactSpaceParams {
    CompactSpace compact_space;
    u128 min_value = 0;
    u128 max_value = 0;
    std::uint32_t num_values = 0;
    std::uint8_t num_bits = 0;
};

// What training leaves for the second pass; consumed by compact_space_compressor_write.
struct CompactSpaceCompressor {
    CompactSpaceParams params;
};

// First pass. Invalid input when the values would need codes wider than 32 bits (see build_compact_space).
[[nodiscard]] IoResult<CompactSpaceCompressor> compact_space_compressor_train(const IpPass& values);

// Second pass: appends fields 3 to 11. A value the trained space does not cover (the second pass did not repeat the
// first) is invalid data "Could not convert value to compact_space. This is a bug."; what was appended stays.
[[nodiscard]] IoResult<void> compact_space_compressor_write(CompactSpaceCompressor&& compressor, const IpPass& values,
                                                            std::vector<std::uint8_t>& out);

// Both passes: appends fields 1 to 11.
[[nodiscard]] IoResult<void> serialize_u128_column_values(const IpPass& source, std::vector<std::uint8_t>& out);

}  // namespace fendra::columnar
