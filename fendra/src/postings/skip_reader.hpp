#pragma once
// SkipReader walks one term's skip entries (postings_format.hpp), one per full block of 128 documents, and knows
// without decoding any block where the current block starts, its last doc, its bit widths and its block-max data.
// The list is single-level: moving n blocks reads n entries. The entries were checked when the postings were opened
// (block_segment_postings.cpp: sizes, widths, and last docs that rise by at least a block each and stay below the
// segment's end), so reading them here is unchecked, and a seek always moves to a block ending at or past its
// target.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fendra-common/src/shared_bytes.hpp"
#include "fendra/src/postings/postings_format.hpp"
#include "fendra/src/schema/field_options.hpp"

namespace fendra {

struct BlockInfo {
    bool bit_packed = false;          // false: the VInt tail
    std::uint8_t doc_num_bits = 0;
    bool strict_delta = false;
    std::uint8_t tf_num_bits = 0;
    std::uint32_t tf_sum = 0;
    std::uint8_t block_max_fieldnorm_id = 0;
    std::uint32_t block_max_term_freq = 0;
    std::uint32_t tail_num_docs = 0;  // on the tail: its documents (0..127)
};

class SkipReader {
public:
    static constexpr std::size_t kTailOffset = std::numeric_limits<std::size_t>::max();

    SkipReader() { m_info.tail_num_docs = 0; }
    // Entries of `entry_option`'s size; with doc_freq < 128 the reader starts on the tail.
    SkipReader(SharedBytes skip_data, std::uint32_t doc_freq, IndexRecordOption entry_option);

    // To the next block.
    void advance() noexcept;
    // Forward until last_doc_in_block() >= target, or onto the tail (whose last doc is kTerminated, so a target
    // above it, from a caller or from damaged doc ids, stops there too); true when it moved.
    bool seek(std::uint32_t target) noexcept {
        if (m_last_doc_in_block >= target || !m_info.bit_packed) return false;
        do {
            advance();
        } while (m_last_doc_in_block < target && m_info.bit_packed);
        return true;
    }

    // Past the tail, as after the list's last block (a damaged list ends there).
    void finish() noexcept {
        m_remaining_docs = 0;
        m_byte_offset = kTailOffset;
        enter_tail();
    }

    [[nodiscard]] std::uint32_t last_doc_in_block() const noexcept { return m_last_doc_in_block; }
    [[nodiscard]] std::uint32_t last_doc_in_previous_block() const noexcept { return m_last_doc_in_previous_block; }
    [[nodiscard]] std::uint64_t position_offset() const noexcept { return m_position_offset; }
    [[nodiscard]] std::size_t byte_offset() const noexcept { return m_byte_offset; }
    [[nodiscard]] std::uint32_t remaining_docs() const noexcept { return m_remaining_docs; }
    [[nodiscard]] const BlockInfo& block_info() const noexcept { return m_info; }

private:
    void read_block_info() noexcept;
    void enter_tail() noexcept {
        m_last_doc_in_block = kTerminated;
        m_info = BlockInfo{};
        m_info.tail_num_docs = m_remaining_docs;
    }

    const std::uint8_t* m_next = nullptr;  // next undecoded entry
    SharedBytes m_skip_data;               // keeps the bytes alive
    IndexRecordOption m_entry_option = IndexRecordOption::Basic;
    std::size_t m_byte_offset = 0;
    std::uint64_t m_position_offset = 0;
    std::uint32_t m_last_doc_in_block = kTerminated;
    std::uint32_t m_last_doc_in_previous_block = 0;
    std::uint32_t m_remaining_docs = 0;
    BlockInfo m_info;
};

}  // namespace fendra
