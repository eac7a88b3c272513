#pragma once
// Constants and the skip-entry layout shared by the postings writer (postings_serializer.hpp) and its readers.
//
// Skip entry of one full 128-document block, little-endian; its size follows from what the term carries:
//   last_doc        u32  highest doc id of the block (absolute)                        always
//   doc_bits        u8   bits 0-5 the doc bit width, bit 6 set (strict delta coding)   always
//   tf_bits         u8   bit width of the stored term frequencies minus 1              with frequencies
//   tf_sum          u32  sum of the block's 128 term frequencies (positions of block)  with positions
//   bm_fieldnorm    u8   fieldnorm id of the block's best-scoring document             with frequencies
//   bm_tf           u8   its term frequency, 255 when 255 or more                      with frequencies
#include <cstddef>
#include <cstdint>

#include "fendra/src/schema/field_options.hpp"

namespace fendra {

inline constexpr std::size_t kCompressionBlockSize = 128;
// The doc id read past the end of a postings list: the largest signed 32-bit value, so every target compares below.
inline constexpr std::uint32_t kTerminated = 0x7FFFFFFFu;

inline constexpr std::uint8_t kStrictDeltaFlag = 0x40;
inline constexpr std::uint8_t kDocBitsMask = 0x3F;

inline constexpr std::size_t kSkipEntryBasicSize = 4 + 1;
inline constexpr std::size_t kSkipEntryFreqSize = 4 + 1 + 1 + 1 + 1;
inline constexpr std::size_t kSkipEntryPositionSize = 4 + 1 + 1 + 4 + 1 + 1;

[[nodiscard]] constexpr std::size_t skip_entry_size(IndexRecordOption option) noexcept {
    switch (option) {
        case IndexRecordOption::Basic: return kSkipEntryBasicSize;
        case IndexRecordOption::WithFreqs: return kSkipEntryFreqSize;
        case IndexRecordOption::WithFreqsAndPositions: return kSkipEntryPositionSize;
    }
    return kSkipEntryBasicSize;
}

// The u64 total token count at the head of every field's postings section.
inline constexpr std::size_t kPostingsHeaderSize = 8;

}  // namespace fendra
