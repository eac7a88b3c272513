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

// Damage found on opening (or in a list decoded at once): the error, also noted for the search that opens the
// list (postings_damage.hpp).
IoError corrupt(const std::string& what) {
    PostingsDamageScope::report(what);
    return IoError::invalid_data("postings: " + what);
}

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

// Full blocks of strict deltas at most this wide cannot wrap: 128 steps of (delta + 1) <= 2^24 add at most 2^31 to
// a previous doc below 2^31 (the skip entries were checked against the segment's end).
constexpr unsigned kNoWrapDocBits = 24;

// Whether docs[0, n) rise, each above the one before it (the first above prev, when prev is not 0: a list's first
// block starts after "doc 0" and may hold doc 0 itself), and stay below max_doc. One pass without a branch.
bool docs_sound(const std::uint32_t* docs, std::size_t n, std::uint32_t prev, std::uint32_t max_doc) noexcept {
    if (n == 0) return true;
    bool descends = prev != 0 && docs[0] <= prev;
    for (std::size_t i = 1; i < n; ++i) descends |= docs[i] <= docs[i - 1];
    return !descends && docs[n - 1] < max_doc;
}

// What docs_sound found wrong: the first doc not above the one before it, or else the last one, at or past max_doc.
[[gnu::cold]] PostingsDamage docs_damage(const std::uint32_t* docs, std::size_t n, std::uint32_t prev,
                                         std::uint32_t max_doc) noexcept {
    if (prev != 0 && docs[0] <= prev) return PostingsDamage{PostingsDamage::Kind::OutOfOrder, docs[0], prev};
    for (std::size_t i = 1; i < n; ++i)
        if (docs[i] <= docs[i - 1]) return PostingsDamage{PostingsDamage::Kind::OutOfOrder, docs[i], docs[i - 1]};
    return PostingsDamage{PostingsDamage::Kind::PastEnd, docs[n - 1], max_doc};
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
                                                           IndexRecordOption requested, ShortList& out,
                                                           std::uint32_t max_doc) {
    return decode_short(doc_freq, bytes.as_span(), record_option, requested, out, max_doc);
}

IoResult<std::uint32_t> BlockSegmentPostings::decode_short(std::uint32_t doc_freq, std::span<const std::uint8_t> bytes,
                                                           IndexRecordOption record_option,
                                                           IndexRecordOption requested, ShortList& out,
                                                           std::uint32_t max_doc) {
    FENDRA_CHECK(doc_freq < kCompressionBlockSize, "decode_short of a list with full blocks");
    TRY(check_tail(bytes, 0, doc_freq, record_option));
    std::size_t freq_len = 0;
    decode_tail(bytes.data(), bytes.data() + bytes.size(), doc_freq, 0,
                freq_reading_of(record_option, requested) == FreqReadingOption::ReadFreq,
                /*mark_unused=*/false, out.docs, out.freqs, freq_len);
    if (!docs_sound(out.docs.data(), doc_freq, 0, max_doc)) [[unlikely]]
        return std::unexpected(corrupt(docs_damage(out.docs.data(), doc_freq, 0, max_doc).describe()));
    if (freq_len < doc_freq) std::fill(out.freqs.begin(), out.freqs.begin() + doc_freq, 1u);
    return doc_freq;
}

BlockSegmentPostings::BlockSegmentPostings() {
    m_docs.fill(kTerminated);
    m_freqs.fill(1);
}

IoResult<BlockSegmentPostings> BlockSegmentPostings::open(std::uint32_t doc_freq, const FileSlice& slice,
                                                          IndexRecordOption record_option,
                                                          IndexRecordOption requested, std::uint32_t max_doc) {
    return open_bytes(doc_freq, TRY(slice.read_bytes()), record_option, requested, max_doc);
}

IoResult<BlockSegmentPostings> BlockSegmentPostings::open_bytes(std::uint32_t doc_freq, SharedBytes bytes,
                                                                IndexRecordOption record_option,
                                                                IndexRecordOption requested, std::uint32_t max_doc) {
    if (doc_freq >= kTerminated || doc_freq > max_doc)
        return std::unexpected(corrupt("document count " + std::to_string(doc_freq) + " in a segment of " +
                                       std::to_string(max_doc) + " documents"));
    const std::uint32_t num_blocks = doc_freq / kCompressionBlockSize;
    SharedBytes skip_data;
    SharedBytes data = bytes;
    IndexRecordOption entry_option = record_option;
    // The packed blocks' total size, which is where the tail starts.
    std::uint64_t block_bytes = 0;
    if (doc_freq >= kCompressionBlockSize) {
        ByteCursor cursor = bytes.as_span();
        const IoResult<std::uint64_t> read_len = vint_deserialize(cursor);
        if (!read_len) {
            PostingsDamageScope::report("skip length cut off");
            return std::unexpected(read_len.error());
        }
        const std::uint64_t skip_len = *read_len;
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
        // Last docs, widths and the packed blocks' total size. Each block holds 128 docs above the previous
        // block's last, so its own last is at least 128 higher (at least 127 for the first); with the tail's docs
        // after the last block's, all stay below the segment's end. A seek by these entries then always moves
        // forward, and never past kTerminated.
        std::uint64_t lowest_last = kCompressionBlockSize - 1;
        for (std::uint32_t b = 0; b < num_blocks; ++b) {
            const std::uint8_t* entry = skip_data.data() + std::size_t{b} * entry_size;
            const std::uint32_t last = load_u32_le(entry);
            if (last < lowest_last)
                return std::unexpected(corrupt("block " + std::to_string(b) + " ends at document " +
                                               std::to_string(last) + ", below " + std::to_string(lowest_last)));
            lowest_last = std::uint64_t{last} + kCompressionBlockSize;
            const unsigned doc_bits = entry[4] & kDocBitsMask;
            const unsigned tf_bits = entry_option == IndexRecordOption::Basic ? 0 : entry[5];
            if (doc_bits > 32 || tf_bits > 32)
                return std::unexpected(corrupt("block " + std::to_string(b) + " bit width above 32"));
            block_bytes += 16u * (doc_bits + tf_bits);
        }
        const std::uint64_t last_doc = lowest_last - kCompressionBlockSize + doc_freq % kCompressionBlockSize;
        if (last_doc >= max_doc)
            return std::unexpected(corrupt("documents up to " + std::to_string(last_doc) + " in a segment of " +
                                           std::to_string(max_doc) + " documents"));
        if (block_bytes > data.len())
            return std::unexpected(corrupt("blocks of " + std::to_string(block_bytes) + " bytes past the term's " +
                                           std::to_string(data.len())));
    }
    BlockSegmentPostings out;
    out.m_freq_reading = freq_reading_of(entry_option, requested);
    out.m_doc_freq = doc_freq;
    out.m_max_doc = max_doc;
    out.m_skip = SkipReader(skip_data, doc_freq, entry_option);
    TRY(check_tail(data.as_span(), static_cast<std::size_t>(block_bytes), doc_freq % kCompressionBlockSize, entry_option));
    out.m_data = std::move(data);
    out.decode_block();
    if (out.m_damage) return std::unexpected(corrupt(out.m_damage->describe()));
    return out;
}

void BlockSegmentPostings::decode_block() noexcept {
    ++m_block_serial;
    const BlockInfo& info = m_skip.block_info();
    const std::uint32_t prev = m_skip.last_doc_in_previous_block();
    bool sound = true;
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
        sound = out[kCompressionBlockSize - 1] == m_skip.last_doc_in_block();
        if (!info.strict_delta || info.doc_num_bits > kNoWrapDocBits) [[unlikely]]
            sound = sound && docs_sound(out, kCompressionBlockSize, prev, m_max_doc);
    } else {
        m_docs.fill(kTerminated);
        const std::uint32_t n = info.tail_num_docs;
        m_doc_len = n;
        if (n > 0) {
            const std::uint8_t* p = m_data.data() + m_skip.byte_offset();
            const std::uint8_t* end = m_data.data() + m_data.len();
            decode_tail(p, end, n, prev, m_freq_reading == FreqReadingOption::ReadFreq, /*mark_unused=*/true, m_docs,
                        m_freqs, m_freq_len);
            sound = docs_sound(m_docs.data(), n, prev, m_max_doc);
        } else if (m_freq_reading == FreqReadingOption::ReadFreq) {
            m_freq_len = 0;
        }
    }
    m_loaded = true;
    if (!sound) [[unlikely]]
        end_as_damaged(block_damage());
}

PostingsDamage BlockSegmentPostings::block_damage() const noexcept {
    const BlockInfo& info = m_skip.block_info();
    const std::uint32_t prev = m_skip.last_doc_in_previous_block();
    if (!info.bit_packed || !info.strict_delta || info.doc_num_bits > kNoWrapDocBits) {
        if (!docs_sound(m_docs.data(), m_doc_len, prev, m_max_doc))
            return docs_damage(m_docs.data(), m_doc_len, prev, m_max_doc);
    }
    return PostingsDamage{PostingsDamage::Kind::BlockEnd, m_docs[kCompressionBlockSize - 1],
                          m_skip.last_doc_in_block()};
}

void BlockSegmentPostings::end_as_damaged(const PostingsDamage& damage) noexcept {
    if (!m_damage) m_damage = damage;
    PostingsDamageScope::report(damage.describe());
    m_skip.finish();
    m_docs.fill(kTerminated);
    m_doc_len = 0;
    m_freq_len = 0;
    m_has_block_max_score = false;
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
