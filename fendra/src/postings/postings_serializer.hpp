#pragma once
// The postings serializer: writes each field's terms, handed over in term order, into the segment's `.idx` (postings),
// `.pos` (positions, positions/position_serializer.hpp) and `.term` (term dictionary) composite files.
//
// Postings section of one field in `.idx` (composite section (field, 0)):
//   total_num_tokens   u64 LE   tokens of the field in the segment
//   terms              ...      each term's postings, in dictionary order; a TermInfo's postings range counts from
//                               the byte after total_num_tokens
// Postings of one term, doc_freq documents:
//   skip_len           VInt     bytes of the skip entries                        only when doc_freq >= 128
//   skip entries       ...      one per full block (postings_format.hpp)         only when doc_freq >= 128
//   full blocks        for each 128 documents:
//     doc ids          16 × doc_bits bytes, strictly-sorted delta coding: d_i = doc_i − doc_{i−1} − 1, with
//                      doc_{−1} = the previous block's last doc, or for the first block no predecessor (d_0 = doc_0)
//     term freqs       16 × tf_bits bytes, the 128 frequencies minus 1, plain  only when the term carries frequencies
//   tail doc ids       VInt each: doc − previous doc (previous = last doc of the last full block, else 0)
//   tail term freqs    VInt each: the frequency itself (not minus 1)          only when the term carries frequencies
// Skip data comes first so that a reader skips whole blocks (16 × (doc_bits + tf_bits) bytes) without decoding them.
// A term carries frequencies when the field records them and the writer opened it so (the doc-id recorder and the
// non-text values of JSON fields do not, so their skip entries are 5 bytes in any field).
//
// Calling order per term: new_term, write_doc per document (increasing ids), close_term; then close.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/mapped_allocator.hpp"
#include "fendra/src/directory/composite_file.hpp"
#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"
#include "fendra/src/query/bm25.hpp"
#include "fendra/src/postings/postings_format.hpp"
#include "fendra/src/positions/position_serializer.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/termdict/term_dictionary_builder.hpp"
#include "fendra/src/termdict/term_info.hpp"

namespace fendra::directory {
class Directory;
class ScratchFile;
}

namespace fendra {

// A term's blocks beyond this many bytes go to the field serializer's scratch file, when it has one.
inline constexpr std::size_t kPostingsSpillBytes = 64 * 1024;

class FieldSerializer {
public:
    FieldSerializer(FieldSerializer&&) noexcept = default;
    FieldSerializer& operator=(FieldSerializer&&) noexcept = default;

    // Opens a term: `term` is the dictionary key (strictly increasing from term to term). term_doc_freq only feeds
    // the block-max weight. A term opened while another is open is a fault.
    [[nodiscard]] IoResult<void> new_term(std::span<const std::uint8_t> term, std::uint32_t term_doc_freq,
                                          bool record_term_freq);
    // Right after new_term, in a positions field: the widths of the term's position blocks, worked out from the
    // deltas its write_doc calls will bring (PositionBlockWidths), so that its positions stream out as they come.
    [[nodiscard]] IoResult<void> announce_position_widths(std::span<const std::uint8_t> widths);
    // One document of the open term; in a positions field term_freq must equal position_deltas.size().
    void write_doc(std::uint32_t doc, std::uint32_t term_freq, std::span<const std::uint32_t> position_deltas);

    // A term whose documents all come from one input segment, in the same order, each id the same distance
    // higher (a merge of segments without deletes), is copied instead of written doc by doc: its full blocks
    // (copy_block), then its last documents and its positions (copy_tail) go out as the input stored them,
    // re-encoded only where a value depends on where the ids start. The input must have been written with this
    // serializer's record option. Between new_term and close_term, in place of write_doc; nothing may be pending.
    //
    // A full block: `docs` its new ids and `freqs` their frequencies, decoded (the skip entry's last doc, the
    // frequency sum and the block's best document come from them, the best by this segment's field lengths), and
    // `stored` the block as the input wrote it. Its doc ids are deltas from the block before, so only the term's
    // first block (whose first delta is its first id) and a block of another delta coding are encoded anew; the
    // frequencies keep their bytes.
    struct StoredBlock {
        std::span<const std::uint8_t> bytes;  // doc ids then frequencies: 16 × (doc width + tf width) bytes
        std::uint8_t doc_bits = 0;            // the skip entry's byte, delta-coding flag included
        std::uint8_t tf_bits = 0;
    };
    void copy_block(std::span<const std::uint32_t, kCompressionBlockSize> docs,
                    std::span<const std::uint32_t, kCompressionBlockSize> freqs, const StoredBlock& stored);
    // The term's last `num_docs` documents (0..127) as the input's VInt tail (`stored`: their doc deltas, then
    // their frequencies when the term has them), `first_doc` the first one's new id; then, in a positions field,
    // the term's whole position stream as the input stored it (positions do not depend on doc ids). Only the
    // tail's first value is re-encoded, and only when the term has no full block (it is then an id, otherwise a
    // distance from the last block's end).
    [[nodiscard]] IoResult<void> copy_tail(std::uint32_t num_docs, std::uint32_t first_doc,
                                           std::span<const std::uint8_t> stored,
                                           std::span<const std::uint8_t> positions);
    // Writes the open term (nothing when none is open).
    [[nodiscard]] IoResult<void> close_term();
    // Closes the open term, then finishes the field's positions and dictionary sections.
    [[nodiscard]] IoResult<void> close() &&;

    [[nodiscard]] IndexRecordOption mode() const noexcept { return m_mode; }

private:
    friend class InvertedIndexSerializer;
    FieldSerializer(TermDictionaryBuilder builder, directory::ByteCountingWriter& term_out,
                    directory::ByteCountingWriter& postings_out, directory::ByteCountingWriter& positions_out,
                    IndexRecordOption mode, std::optional<FieldNormReader> fieldnorm_reader,
                    std::uint64_t total_num_tokens, std::unique_ptr<directory::ScratchFile> postings_scratch);

    void write_block();
    // One full block of 128 documents; `stored` as for copy_block, or null to encode it all.
    void emit_block(const std::uint32_t* docs, const std::uint32_t* freqs, const StoredBlock* stored);
    [[nodiscard]] std::uint64_t postings_written() const noexcept {
        return m_postings_out->written_bytes() - m_postings_start;
    }

    std::optional<TermDictionaryBuilder> m_builder;
    directory::ByteCountingWriter* m_term_out;
    directory::ByteCountingWriter* m_postings_out;
    std::uint64_t m_postings_start;
    std::unique_ptr<PositionSerializer> m_positions;
    IndexRecordOption m_mode;
    std::optional<FieldNormReader> m_fieldnorm_reader;
    float m_average_fieldnorm = 0.0f;

    // Current term.
    bool m_term_open = false;
    bool m_term_has_freq = false;
    std::optional<Bm25Weight> m_length_factors;  // the field's, when it has norms
    // Whether the current term's blocks record their best score, by the field's length factors (the term's own
    // weight does not change which document of a block scores best). A flag, not a copy of the weight: a copy
    // per term cost two reference counts up and down.
    bool m_term_scores_blocks = false;
    bool m_positions_copied = false;  // the term's position stream went out whole (copy_tail)
    TermInfo m_term_info;
    std::uint32_t m_last_doc_id_encoded = 0;
    std::array<std::uint32_t, kCompressionBlockSize> m_docs{};
    std::array<std::uint32_t, kCompressionBlockSize> m_freqs{};
    std::size_t m_block_len = 0;
    // The term's blocks until it closes (its skip data goes ahead of them): with a scratch file (a merge's), at most
    // about kPostingsSpillBytes of them, the rest in the scratch; without one, a common term's whole list.
    MappedVector<std::uint8_t> m_postings_buffer;
    std::unique_ptr<directory::ScratchFile> m_postings_scratch;
    std::optional<IoError> m_spill_error;  // the first failed spill, answered by close_term
    MappedVector<std::uint8_t> m_skip_buffer;
};

class InvertedIndexSerializer {
public:
    // Takes the three composite writers of the segment's `.term`, `.idx` and `.pos` files.
    InvertedIndexSerializer(Schema schema, directory::CompositeWrite terms, directory::CompositeWrite postings,
                            directory::CompositeWrite positions);

    // Opens the field's sections (term, postings, positions, in that order) and writes the token count. Every field
    // gets a positions section, empty unless the field records positions. field must be in the schema.
    [[nodiscard]] IoResult<FieldSerializer> new_field(Field field, std::uint64_t total_num_tokens,
                                                      std::optional<FieldNormReader> fieldnorm_reader);
    // Finishes the three files.
    [[nodiscard]] IoResult<void> close() &&;
    // Fields opened from now on keep their term infos in scratch files of `directory` until their transducer is
    // done, and each term's blocks past kPostingsSpillBytes until its skip data is written, instead of in memory (a
    // merge: both grow with the merged segment).
    void spill_to(std::shared_ptr<const directory::Directory> directory) {
        m_scratch_directory = std::move(directory);
    }
    // The directory given to spill_to, or null.
    [[nodiscard]] const std::shared_ptr<const directory::Directory>& scratch_directory() const noexcept {
        return m_scratch_directory;
    }

private:
    Schema m_schema;
    std::shared_ptr<const directory::Directory> m_scratch_directory;
    directory::CompositeWrite m_terms;
    directory::CompositeWrite m_postings;
    directory::CompositeWrite m_positions;
};

// The record option a field's postings are written with: text and JSON fields their indexing option's, every
// other kind basic.
[[nodiscard]] IndexRecordOption postings_mode_of(const FieldType& type) noexcept;

}  // namespace fendra
