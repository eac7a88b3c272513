#pragma once
// TermInfo: how many documents hold a term and where its postings and positions lie in the field's slices.
//
// Serialized form, 28 bytes, little-endian:
//   doc_freq          u32
//   postings start    u64
//   postings length   u32   (end - start; an end below its start is written as 0)
//   positions start   u64
//   positions length  u32
// A length that does not fit in u32 cannot be written: one term's postings and positions each stay below 4 GiB.
#include "fendra-common/src/io_error.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace fendra {

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    [[nodiscard]] std::uint64_t len() const noexcept { return end > start ? end - start : 0; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct TermInfo {
    std::uint32_t doc_freq = 0;
    ByteRange postings_range;
    ByteRange positions_range;
    friend bool operator==(const TermInfo&, const TermInfo&) = default;
};

inline constexpr std::size_t kTermInfoSize = 4 + 8 + 4 + 8 + 4;

// Appends the 28-byte form. Fails, writing nothing, when a length does not fit in u32.
[[nodiscard]] IoResult<void> term_info_serialize(const TermInfo& info, std::vector<std::uint8_t>& out);

// Reads the 28-byte form from the front of `bytes` ("failed to fill whole buffer" when shorter).
[[nodiscard]] IoResult<TermInfo> term_info_deserialize(std::span<const std::uint8_t> bytes);

}  // namespace fendra
