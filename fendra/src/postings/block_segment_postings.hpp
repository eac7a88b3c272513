#pragma once
// BlockSegmentPostings reads one term's postings (postings_serializer.hpp writes them) block by block: each step
// yields up to 128 ascending doc ids and, when asked, their term frequencies, decoded by the shared SIMD block
// codec in one call per block. Slots past the valid ones hold kTerminated, so the 128-slot array is always sorted
// and a cursor that runs past the end reads kTerminated without a bounds test.
//
// Opening checks every count, width and length against the bytes (skip length, entry count and size, bit widths,
// the packed blocks' total size, the tail's VInts) and the skip entries' last docs (each at least a block above
// the one before, the last one leaving room below the segment's end for the tail), so a damaged file is an error
// there and decoding afterwards never reads outside the term's bytes.
//
// Decoding checks each block's docs with a bound per block: a full block's docs cannot wrap (below 25 bits a
// block of strict deltas adds less than 2^31 to a doc below 2^31) and must end on the doc its skip entry gives;
// wider or non-strict blocks, and the tail, are checked doc by doc. A block that fails ends the list as damaged
// (postings_damage.hpp), so every doc a cursor yields is below the segment's end and above the one before.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"
#include "fendra/src/postings/postings_damage.hpp"
#include "fendra/src/postings/skip_reader.hpp"
#include "fendra/src/query/bm25.hpp"

namespace fendra {

enum class FreqReadingOption : std::uint8_t { NoFreq, SkipFreq, ReadFreq };

class BlockSegmentPostings {
public:
    // The list with no documents.
    BlockSegmentPostings();

    // doc_freq documents in `slice` (one term's postings range) of a segment of max_doc documents, written for a
    // field of `record_option`, read for `requested`. The first block is decoded before it returns, and its
    // damage is an error of opening.
    [[nodiscard]] static IoResult<BlockSegmentPostings> open(std::uint32_t doc_freq, const FileSlice& slice,
                                                             IndexRecordOption record_option,
                                                             IndexRecordOption requested,
                                                             std::uint32_t max_doc = kTerminated);
    [[nodiscard]] static IoResult<BlockSegmentPostings> open_bytes(std::uint32_t doc_freq, SharedBytes bytes,
                                                                   IndexRecordOption record_option,
                                                                   IndexRecordOption requested,
                                                                   std::uint32_t max_doc = kTerminated);

    // A list shorter than one block (doc_freq < 128: nothing but the VInt tail) decoded straight into `docs` and
    // `freqs` (1 in every slot whose frequency is not read), with the checks and errors of open_bytes; gives the
    // count. For a caller that reads such a list once, front to back, and needs no cursor.
    struct ShortList {
        std::array<std::uint32_t, kCompressionBlockSize> docs;
        std::array<std::uint32_t, kCompressionBlockSize> freqs;
    };
    [[nodiscard]] static IoResult<std::uint32_t> decode_short(std::uint32_t doc_freq, const SharedBytes& bytes,
                                                              IndexRecordOption record_option,
                                                              IndexRecordOption requested, ShortList& out,
                                                              std::uint32_t max_doc = kTerminated);
    [[nodiscard]] static IoResult<std::uint32_t> decode_short(std::uint32_t doc_freq,
                                                              std::span<const std::uint8_t> bytes,
                                                              IndexRecordOption record_option,
                                                              IndexRecordOption requested, ShortList& out,
                                                              std::uint32_t max_doc = kTerminated);

    // The valid docs of the current block (empty once the list is exhausted) and their decoded frequencies (empty
    // when none were decoded).
    [[nodiscard]] std::span<const std::uint32_t> docs() const noexcept { return {m_docs.data(), m_doc_len}; }
    [[nodiscard]] std::span<const std::uint32_t> freqs() const noexcept { return {m_freqs.data(), m_freq_len}; }
    // Any of the 128 slots, whatever the lengths.
    [[nodiscard]] std::uint32_t doc(std::size_t i) const noexcept { return m_docs[i]; }
    [[nodiscard]] std::uint32_t freq(std::size_t i) const noexcept { return m_freqs[i]; }
    [[nodiscard]] const std::array<std::uint32_t, kCompressionBlockSize>& doc_block() const noexcept { return m_docs; }
    [[nodiscard]] const std::array<std::uint32_t, kCompressionBlockSize>& freq_block() const noexcept {
        return m_freqs;
    }

    // To the next block, decoded.
    void advance() noexcept;
    // Index in the block of the first doc >= target, after moving to the block that may hold it.
    [[nodiscard]] std::size_t seek(std::uint32_t target) noexcept {
        shallow_seek(target);
        load_block();
        return search_block(target);
    }
    // Moves the skip reader to the block that may hold target, without decoding it.
    void shallow_seek(std::uint32_t target) noexcept {
        if (m_skip.seek(target)) {
            m_loaded = false;
            m_has_block_max_score = false;
        }
    }
    // Decodes the current block if it is not decoded yet.
    void load_block() noexcept {
        if (!m_loaded) decode_block();
    }
    // An upper bound of the BM25 scores of the current block's documents, cached until the block changes.
    // `written_with` is the weight whose length factors picked each block's best document when the segment was
    // written (the segment's own average field length); when the query's average differs, another document of
    // the block may score best, and the bound is widened to cover every document the stored one dominated.
    [[nodiscard]] float block_max_score(const FieldNormReader& fieldnorms, const Bm25Weight& weight,
                                        const Bm25Weight* written_with = nullptr) noexcept;

    [[nodiscard]] std::uint32_t doc_freq() const noexcept { return m_doc_freq; }
    // What ended the list early, when a block turned out damaged.
    [[nodiscard]] const std::optional<PostingsDamage>& damage() const noexcept { return m_damage; }
    // Changes every time a block is decoded: what a reader derived from the decoded block stays valid while it
    // is unchanged.
    [[nodiscard]] std::uint32_t block_serial() const noexcept { return m_block_serial; }
    [[nodiscard]] bool block_is_loaded() const noexcept { return m_loaded; }
    [[nodiscard]] const SkipReader& skip_reader() const noexcept { return m_skip; }
    [[nodiscard]] FreqReadingOption freq_reading_option() const noexcept { return m_freq_reading; }

    // First slot >= target by a fixed seven-step branch-free binary search (the kTerminated padding keeps the
    // whole array sorted). 0..127.
    [[nodiscard]] std::size_t search_block(std::uint32_t target) const noexcept {
        const std::uint32_t* d = m_docs.data();
        std::size_t start = d[63] < target ? 64 : 0;
        start += d[start + 31] < target ? 32 : 0;
        start += d[start + 15] < target ? 16 : 0;
        start += d[start + 7] < target ? 8 : 0;
        start += d[start + 3] < target ? 4 : 0;
        start += d[start + 1] < target ? 2 : 0;
        start += d[start] < target ? 1 : 0;
        return start;
    }

private:
    // Decodes the current block and checks its docs; a damaged block ends the list.
    void decode_block() noexcept;
    // What is wrong with the decoded block that decode_block found damaged.
    [[gnu::cold]] [[nodiscard]] PostingsDamage block_damage() const noexcept;
    [[gnu::cold]] void end_as_damaged(const PostingsDamage& damage) noexcept;

    std::array<std::uint32_t, kCompressionBlockSize> m_docs;
    std::array<std::uint32_t, kCompressionBlockSize> m_freqs;
    std::size_t m_doc_len = 0;
    std::size_t m_freq_len = 0;
    FreqReadingOption m_freq_reading = FreqReadingOption::NoFreq;
    bool m_loaded = true;
    bool m_has_block_max_score = false;
    float m_block_max_score = 0.0f;
    std::uint32_t m_doc_freq = 0;
    std::uint32_t m_max_doc = kTerminated;
    std::uint32_t m_block_serial = 0;
    std::optional<PostingsDamage> m_damage;
    SharedBytes m_data;  // the block data: full blocks, then the tail
    SkipReader m_skip;
};

}  // namespace fendra
