/*
 * Steps through the skip entries of one term, keeping running offsets into the packed blocks and
 * the position stream. The constructor and advance either decode the next entry or enter the tail,
 * which has no entry: 300 documents give two full blocks and a tail of 44.
 */
#include "fendra/src/postings/skip_reader.hpp"

namespace fendra {

SkipReader::SkipReader(SharedBytes skip_data, std::uint32_t doc_freq, IndexRecordOption entry_option)
    : m_skip_data(std::move(skip_data)), m_entry_option(entry_option), m_remaining_docs(doc_freq) {
    m_next = m_skip_data.data();
    if (doc_freq < kCompressionBlockSize) {
        enter_tail();
    } else {
        read_block_info();
    }
}

void SkipReader::read_block_info() noexcept {
    const std::uint8_t* p = m_next;
    m_last_doc_in_block = load_u32_le(p);
    BlockInfo info;
    info.bit_packed = true;
    info.doc_num_bits = p[4] & kDocBitsMask;
    info.strict_delta = (p[4] & kStrictDeltaFlag) != 0;
    switch (m_entry_option) {
        case IndexRecordOption::Basic: break;
        case IndexRecordOption::WithFreqs:
            info.tf_num_bits = p[5];
            info.block_max_fieldnorm_id = p[6];
            info.block_max_term_freq = p[7] == 255 ? 0xFFFFFFFFu : p[7];
            break;
        case IndexRecordOption::WithFreqsAndPositions:
            info.tf_num_bits = p[5];
            info.tf_sum = load_u32_le(p + 6);
            info.block_max_fieldnorm_id = p[10];
            info.block_max_term_freq = p[11] == 255 ? 0xFFFFFFFFu : p[11];
            break;
    }
    m_info = info;
    m_next = p + skip_entry_size(m_entry_option);
}

void SkipReader::advance() noexcept {
    if (m_info.bit_packed) {
        m_remaining_docs -= kCompressionBlockSize;
        // 128 values of b bits take 16 * b bytes: widths 5 and 3 move the offset by 128. These are
        // the widths of the block being left, so this runs before read_block_info replaces m_info.
        m_byte_offset += 16u * (m_info.doc_num_bits + m_info.tf_num_bits);
        m_position_offset += m_info.tf_sum;
    } else {
        m_remaining_docs = 0;
        m_byte_offset = kTailOffset;
    }
    // Saved before the next entry or the tail overwrites it.
    m_last_doc_in_previous_block = m_last_doc_in_block;
    if (m_remaining_docs >= kCompressionBlockSize) {
        read_block_info();
    } else {
        enter_tail();
    }
}

}  // namespace fendra
