#include "fendra/src/postings/block_segment_postings.hpp"

#include <algorithm>
#include <limits>

#include <cmath>
#include <string>

#include "fendra-bitpacker/src/block_codec.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"
#include "fendra/src/postings/tail_vints.hpp"

namespace fendra {

namespace bp = bitpacker;

namespace {

IoError corrupt(const std::string& what) { return IoError::invalid_data("postings: " + what); }

// The tail: its doc deltas must all be in the bytes, and so must its frequencies when there are any.
IoResult<void> check_tail(std::span<const std::uint8_t> data, std::size_t tail_start, std::uint32_t tail_docs,
                          IndexRecordOption entry_option) {
    const std::uint8_t* p = data.data() + tail_start;
    const std::uint8_t* end = data.data() + data.size();
    if (!tail_vints::skip(p, end, tail_docs))
        return std::unexpected(corrupt("tail of " + std::to_string(tail_docs) + " documents truncated"));
    if (p < end && entry_option != IndexRecordOption::Basic && !tail_vints::skip(p, end, tail_docs))
        return std::unexpected(corrupt("tail frequencies truncated"));
    return {};
}

FreqReadingOption freq_reading_of(IndexRecordOption entry_option, IndexRecordOption requested) {
    return entry_option == IndexRecordOption::Basic ? FreqReadingOption::NoFreq
           : requested != IndexRecordOption::Basic  ? FreqReadingOption::ReadFreq
                                                    : FreqReadingOption::SkipFreq;
}

using Slots = std::array<std::uint32_t, kCompressionBlockSize>;

// The tail's n documents after `prev` from p on, then, when asked for and present, their frequencies (freq_len
// becomes n, and with mark_unused the slots past n hold kTerminated, as a cursor's block needs; a short list read
// once front to back does not, and clearing the 128 slots per list was a measurable part of a merge); the bytes
// were checked by check_tail. Doc slots past n are left as they are.
void decode_tail(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t n, std::uint32_t prev, bool read_freqs,
                 bool mark_unused, Slots& docs, Slots& freqs, std::size_t& freq_len) {
    p = tail_vints::decode<true>(p, n, prev, docs.data());
    if (read_freqs && p < end) {
        if (mark_unused) freqs.fill(kTerminated);
        tail_vints::decode<false>(p, n, 0, freqs.data());
        freq_len = n;
    }
}

}  // namespace

IoResult<std::uint32_t> BlockSegmentPostings::decode_short(std::uint32_t doc_freq, const SharedBytes& bytes,
                                                           IndexRecordOption record_option,
                                                           IndexRecordOption requested, ShortList& out) {
    return decode_short(doc_freq, bytes.as_span(), record_option, requested, out);
}

IoResult<std::uint32_t> BlockSegmentPostings::decode_short(std::uint32_t doc_freq, std::span<const std::uint8_t> bytes,
                                                           IndexRecordOption record_option,
                                                           IndexRecordOption requested, ShortList& out) {
    FENDRA_CHECK(doc_freq < kCompressionBlockSize, "decode_short of a list with full blocks");
    TRY(check_tail(bytes, 0, doc_freq, record_option));
    std::size_t freq_len = 0;
    decode_tail(bytes.data(), bytes.data() + bytes.size(), doc_freq, 0,
                freq_reading_of(record_option, requested) == FreqReadingOption::ReadFreq,
                /*mark_unused=*/false, out.docs, out.freqs, freq_len);
    if (freq_len < doc_freq) std::fill(out.freqs.begin(), out.freqs.begin() + doc_freq, 1u);
    return doc_freq;
}

BlockSegmentPostings::BlockSegmentPostings() {
    m_docs.fill(kTerminated);
    m_freqs.fill(1);
}

IoResult<BlockSegmentPostings> BlockSegmentPostings::open(std::uint32_t doc_freq, const FileSlice& slice,
                                                          IndexRecordOption record_option,
                                                          IndexRecordOption requested) {
    return open_bytes(doc_freq, TRY(slice.read_bytes()), record_option, requested);
}

IoResult<BlockSegmentPostings> BlockSegmentPostings::open_bytes(std::uint32_t doc_freq, SharedBytes bytes,
                                                                IndexRecordOption record_option,
                                                                IndexRecordOption requested) {
    if (doc_freq >= kTerminated) return std::unexpected(corrupt("document count " + std::to_string(doc_freq)));
    const std::uint32_t num_blocks = doc_freq / kCompressionBlockSize;
    SharedBytes skip_data;
    SharedBytes data = bytes;
    IndexRecordOption entry_option = record_option;
    // The packed blocks' total size, which is where the tail starts.
    std::uint64_t block_bytes = 0;
    if (doc_freq >= kCompressionBlockSize) {
        ByteCursor cursor = bytes.as_span();
        const std::uint64_t skip_len = TRY(vint_deserialize(cursor));
        const std::size_t header = bytes.len() - cursor.size();
        if (skip_len > cursor.size())
            return std::unexpected(corrupt("skip length " + std::to_string(skip_len) + " past the term's " +
                                           std::to_string(cursor.size()) + " bytes"));
        skip_data = bytes.slice(header, header + skip_len);
        data = bytes.slice_from(header + skip_len);
        // A term written without frequencies in a field that records them has 5-byte entries.
        if (skip_len < std::uint64_t{kSkipEntryFreqSize} * num_blocks) entry_option = IndexRecordOption::Basic;
        const std::size_t entry_size = skip_entry_size(entry_option);
        if (skip_len != std::uint64_t{entry_size} * num_blocks)
            return std::unexpected(corrupt("skip data of " + std::to_string(skip_len) + " bytes for " +
                                           std::to_string(num_blocks) + " blocks"));
        // Widths and the packed blocks' total size.
        for (std::uint32_t b = 0; b < num_blocks; ++b) {
            const std::uint8_t* entry = skip_data.data() + std::size_t{b} * entry_size;
            const unsigned doc_bits = entry[4] & kDocBitsMask;
            const unsigned tf_bits = entry_option == IndexRecordOption::Basic ? 0 : entry[5];
            if (doc_bits > 32 || tf_bits > 32)
                return std::unexpected(corrupt("block " + std::to_string(b) + " bit width above 32"));
            block_bytes += 16u * (doc_bits + tf_bits);
        }
        if (block_bytes > data.len())
            return std::unexpected(corrupt("blocks of " + std::to_string(block_bytes) + " bytes past the term's " +
                                           std::to_string(data.len())));
    }
    BlockSegmentPostings out;
    out.m_freq_reading = freq_reading_of(entry_option, requested);
    out.m_doc_freq = doc_freq;
    out.m_skip = SkipReader(skip_data, doc_freq, entry_option);
    TRY(check_tail(data.as_span(), static_cast<std::size_t>(block_bytes), doc_freq % kCompressionBlockSize, entry_option));
    out.m_data = std::move(data);
    out.m_loaded = false;
    out.load_block();
    return out;
}

void BlockSegmentPostings::decode_block() noexcept {
    ++m_block_serial;
    const BlockInfo& info = m_skip.block_info();
    const std::uint32_t prev = m_skip.last_doc_in_previous_block();
    if (info.bit_packed) {
        const std::uint8_t* p = m_data.data() + m_skip.byte_offset();
        std::uint32_t* out = m_docs.data();
        if (info.strict_delta) {
            bp::detail::block_decode_fastest(bp::Delta::StrictlySorted, p, prev != 0 ? prev : 0xFFFFFFFFu,
                                     info.doc_num_bits, out);
        } else {
            bp::detail::block_decode_fastest(bp::Delta::Sorted, p, prev, info.doc_num_bits, out);
        }
        m_doc_len = kCompressionBlockSize;
        if (m_freq_reading == FreqReadingOption::ReadFreq) {
            std::uint32_t* freqs = m_freqs.data();
            bp::detail::block_decode_fastest(bp::Delta::None, p + 16u * info.doc_num_bits, 0,
                                     info.tf_num_bits, freqs);
            if (info.strict_delta)
                for (std::size_t i = 0; i < kCompressionBlockSize; ++i) freqs[i] += 1;
            m_freq_len = kCompressionBlockSize;
        }
    } else {
        m_docs.fill(kTerminated);
        const std::uint32_t n = info.tail_num_docs;
        m_doc_len = n;
        if (n > 0) {
            const std::uint8_t* p = m_data.data() + m_skip.byte_offset();
            const std::uint8_t* end = m_data.data() + m_data.len();
            decode_tail(p, end, n, prev, m_freq_reading == FreqReadingOption::ReadFreq, /*mark_unused=*/true, m_docs,
                        m_freqs, m_freq_len);
        } else if (m_freq_reading == FreqReadingOption::ReadFreq) {
            m_freq_len = 0;
        }
    }
    m_loaded = true;
}

void BlockSegmentPostings::advance() noexcept {
    m_skip.advance();
    m_loaded = false;
    m_has_block_max_score = false;
    load_block();
}

namespace {

// The bound of a block from its stored best document (id, tf), chosen with the length factors of `written_with`.
// Every document (f, t) of the block has t / (c_w(f) + t) <= m, the stored document's factor. With r the written
// average over the query's, the query's length factor is c_q(f) = 0.3 + r × (c_w(f) − 0.3). For r >= 1,
// c_q >= c_w and m still bounds every factor; for r < 1, c_w >= t(1 − m)/m gives
// t / (c_q + t) <= t / (0.3(1 − r) + r t (1 − m)/m + t) < m / (m + r(1 − m)). A few ulps of margin cover the
// rounding of these steps.
float stored_block_bound(const Bm25Weight& weight, const Bm25Weight* written_with, std::uint8_t fieldnorm_id,
                         std::uint32_t term_freq) noexcept {
    const float own = weight.score(fieldnorm_id, term_freq);
    if (!written_with || written_with->average_fieldnorm() == weight.average_fieldnorm()) return own;
    const float m = written_with->tf_factor(fieldnorm_id, term_freq);
    const float r = written_with->average_fieldnorm() / weight.average_fieldnorm();
    const float factor = r >= 1.0f ? m : m / (m + r * (1.0f - m));
    const float widened = factor * weight.weight() * (1.0f + 8.0f * std::numeric_limits<float>::epsilon());
    return std::max(own, widened);
}

}  // namespace

float BlockSegmentPostings::block_max_score(const FieldNormReader& fieldnorms, const Bm25Weight& weight,
                                            const Bm25Weight* written_with) noexcept {
    if (m_has_block_max_score) return m_block_max_score;
    const BlockInfo& info = m_skip.block_info();
    if (info.bit_packed) {
        // A term frequency of 0 in the entry means the field's entries carry no block-max data (docs-only
        // postings, or a field without norms): every real block has a frequency of at least 1. Then only the
        // term's bound is safe.
        if (info.block_max_term_freq == 0) return weight.max_score();
        m_block_max_score = stored_block_bound(weight, written_with, info.block_max_fieldnorm_id,
                                               info.block_max_term_freq);
    } else if (m_loaded && (m_freq_reading != FreqReadingOption::ReadFreq || m_freq_len >= m_doc_len)) {
        // Without decoded frequencies the cursor reports 1 for every document (the slots hold 1), so the bound
        // is over what score() will actually see.
        float best = 0.0f;
        for (std::size_t i = 0; i < m_doc_len; ++i) {
            const float s = weight.score(fieldnorms.fieldnorm_id(m_docs[i]), m_freqs[i]);
            if (!std::isnan(s) && s > best) best = s;
        }
        m_block_max_score = best;
    } else {
        return weight.max_score();
    }
    m_has_block_max_score = true;
    return m_block_max_score;
}

}  // namespace fendra
