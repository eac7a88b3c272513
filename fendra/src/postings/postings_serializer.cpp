/*
 * Encodes a field's terms into its postings section, positions section and term dictionary.
 * new_field opens the three outputs and returns a FieldSerializer; each term then runs from
 * new_term through write_doc, or through copy_block and copy_tail for data already encoded, to
 * close_term. Full blocks and their skip entries gather in separate buffers, since the skip data
 * stands before the blocks but is complete only at the term's end. The dictionary gets the key at
 * new_term and the TermInfo at close_term, once the byte ranges are known.
 */
#include "fendra/src/postings/postings_serializer.hpp"

#include <string>

#include "fendra-bitpacker/src/block_codec.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"
#include "fendra/src/directory/directory.hpp"
#include "fendra/src/termdict/term_dictionary_sink.hpp"

namespace fendra {

namespace bp = bitpacker;

IndexRecordOption postings_mode_of(const FieldType& type) noexcept {
    return type.index_record_option().value_or(IndexRecordOption::Basic);
}

InvertedIndexSerializer::InvertedIndexSerializer(Schema schema, directory::CompositeWrite terms,
                                                 directory::CompositeWrite postings,
                                                 directory::CompositeWrite positions)
    : m_schema(std::move(schema)),
      m_terms(std::move(terms)),
      m_postings(std::move(postings)),
      m_positions(std::move(positions)) {}

IoResult<FieldSerializer> InvertedIndexSerializer::new_field(Field field, std::uint64_t total_num_tokens,
                                                             std::optional<FieldNormReader> fieldnorm_reader) {
    const FieldEntry& entry = m_schema.entry(field);
    auto& term_out = m_terms.for_field(field.id);
    auto& postings_out = m_postings.for_field(field.id);
    auto& positions_out = m_positions.for_field(field.id);
    std::vector<std::uint8_t> header;
    append_u64_le(header, total_num_tokens);
    // Written before the FieldSerializer is built, so the m_postings_start it takes lies behind
    // these 8 bytes. The reader strips them too before it applies a term's range.
    TRY(postings_out.write_all(header));
    TermInfoStoreWriter store;
    std::unique_ptr<directory::ScratchFile> postings_scratch;
    // With a scratch directory the term infos get two scratch files and the postings a third;
    // without one, a term's postings stay in memory until close_term.
    if (m_scratch_directory) {
        store = TermInfoStoreWriter(TRY(m_scratch_directory->open_scratch()), TRY(m_scratch_directory->open_scratch()));
        postings_scratch = TRY(m_scratch_directory->open_scratch());
    }
    auto builder = TRY(TermDictionaryBuilder::create(std::make_unique<CountingWriterSink>(term_out), std::move(store)));
    return FieldSerializer(std::move(builder), term_out, postings_out, positions_out,
                           postings_mode_of(entry.field_type()), std::move(fieldnorm_reader), total_num_tokens,
                           std::move(postings_scratch));
}

// The FieldSerializers hold pointers to writers owned by these three outputs, so they must be
// closed first. The first failure returns at once and leaves the later outputs unclosed.
IoResult<void> InvertedIndexSerializer::close() && {
    TRY(std::move(m_terms).close());
    TRY(std::move(m_postings).close());
    return std::move(m_positions).close();
}

FieldSerializer::FieldSerializer(TermDictionaryBuilder builder, directory::ByteCountingWriter& term_out,
                                 directory::ByteCountingWriter& postings_out,
                                 directory::ByteCountingWriter& positions_out, IndexRecordOption mode,
                                 std::optional<FieldNormReader> fieldnorm_reader, std::uint64_t total_num_tokens,
                                 std::unique_ptr<directory::ScratchFile> postings_scratch)
    : m_builder(std::move(builder)),
      m_term_out(&term_out),
      m_postings_out(&postings_out),
      m_postings_start(postings_out.written_bytes()),
      m_mode(mode),
      m_fieldnorm_reader(std::move(fieldnorm_reader)),
      m_postings_scratch(std::move(postings_scratch)) {
    // Zero documents would make the average a division by zero. Without length factors the skip
    // entries carry 0 for the best document's two bytes. 3000 tokens over 200 documents give an
    // average of 15.
    if (m_fieldnorm_reader && m_fieldnorm_reader->num_docs() > 0) {
        m_average_fieldnorm =
            static_cast<float>(total_num_tokens) / static_cast<float>(m_fieldnorm_reader->num_docs());
        // A block's best document is the one with the largest tf / (length factor + tf): the idf scales every
        // document of a term alike, so one set of length factors serves every term of the field.
        m_length_factors = Bm25Weight::for_idf(1.0f, m_average_fieldnorm);
    }
    if (mode == IndexRecordOption::WithFreqsAndPositions)
        m_positions = std::make_unique<PositionSerializer>(positions_out);
}

IoResult<void> FieldSerializer::new_term(std::span<const std::uint8_t> term, std::uint32_t term_doc_freq,
                                         bool record_term_freq) {
    FENDRA_CHECK(!m_term_open, "Called new_term, while the previous term was not closed.");
    m_term_open = true;
    m_block_len = 0;
    // 0 means that the term has no full block yet; emit_block and copy_tail test for it.
    m_last_doc_id_encoded = 0;
    const std::uint64_t postings_at = postings_written();
    const std::uint64_t positions_at = m_positions ? m_positions->written_bytes() : 0;
    // Both ranges start out empty at the current end of their sections; close_term moves the ends.
    // doc_freq counts up from 0 as documents arrive, and term_doc_freq serves just for the check
    // below.
    m_term_info = TermInfo{0, ByteRange{postings_at, postings_at}, ByteRange{positions_at, positions_at}};
    TRY(m_builder->insert_key(term));
    m_term_scores_blocks = false;
    m_positions_copied = false;
    // A term may carry less than its field: a number in a JSON field with positions has no
    // frequencies, and its skip entries stay at 5 bytes.
    m_term_has_freq = record_term_freq && m_mode != IndexRecordOption::Basic;
    if (m_term_has_freq && m_fieldnorm_reader && m_fieldnorm_reader->num_docs() != 0) {
        const std::uint32_t num_docs = m_fieldnorm_reader->num_docs();
        if (num_docs < term_doc_freq)
            fatal("assertion failed: total_num_docs >= term_doc_freq (" + std::to_string(num_docs) + " < " +
                  std::to_string(term_doc_freq) + ")");
        m_term_scores_blocks = m_length_factors.has_value();
    }
    return {};
}

IoResult<void> FieldSerializer::announce_position_widths(std::span<const std::uint8_t> widths) {
    FENDRA_CHECK(m_term_open && m_term_info.doc_freq == 0, "assertion failed: widths announced before the first doc");
    if (!m_positions) return {};
    return m_positions->open_term_with_widths(widths);
}

// Ids must rise strictly within a term, because blocks and tail store differences. The 128th
// pending document triggers the encoding of a block. An error while spilling that block is not
// visible here; close_term returns it.
void FieldSerializer::write_doc(std::uint32_t doc, std::uint32_t term_freq,
                                std::span<const std::uint32_t> position_deltas) {
    m_term_info.doc_freq += 1;
    m_docs[m_block_len] = doc;
    m_freqs[m_block_len] = term_freq;
    ++m_block_len;
    if (m_block_len == kCompressionBlockSize) write_block();
    if (m_positions) {
        // Holds for every document of a field with positions, so a term recorded without them must
        // come with a term_freq equal to its number of deltas.
        FENDRA_CHECK(term_freq == position_deltas.size(), "assertion failed: term_freq == position_deltas.len()");
        m_positions->write_positions_delta(position_deltas);
    }
}

void FieldSerializer::write_block() {
    emit_block(m_docs.data(), m_freqs.data(), nullptr);
    m_block_len = 0;
}

// The decoded ids and frequencies are needed beside the stored bytes, for the last id, the
// frequency sum and the best document. A pending document would end up after this block, out of
// order, hence the check. Positions are not written here: copy_tail takes the term's stream.
void FieldSerializer::copy_block(std::span<const std::uint32_t, kCompressionBlockSize> docs,
                                 std::span<const std::uint32_t, kCompressionBlockSize> freqs,
                                 const StoredBlock& stored) {
    FENDRA_CHECK(m_term_open && m_block_len == 0 && !m_positions_copied,
                 "assertion failed: a copied block with no document pending");
    m_term_info.doc_freq += kCompressionBlockSize;
    emit_block(docs.data(), freqs.data(), &stored);
}

// Appends one full block to m_postings_buffer and its entry to m_skip_buffer, in the byte order
// postings_format.hpp lays down. `stored` is null for documents that came through write_doc.
void FieldSerializer::emit_block(const std::uint32_t* docs, const std::uint32_t* freqs, const StoredBlock* stored) {
    std::uint8_t scratch[bp::kMaxBlockBytes];
    // The first block of a term has no predecessor (its first delta is its first id; no block ends at doc 0).
    const bool first = m_last_doc_id_encoded == 0;
    const bool strict = stored && (stored->doc_bits & kStrictDeltaFlag) != 0;
    // 128 values of w bits fill 16 × w bytes: width 5 gives 80.
    const std::size_t stored_doc_bytes = stored ? 16u * (stored->doc_bits & kDocBitsMask) : 0;
    std::uint8_t doc_bits = 0;
    // Stored deltas start from the last id of the block before, so the bytes can be copied if all
    // ids of the list moved by the same amount: 290 and 300 moved to 1290 and 1300 still differ by
    // 10. A term's first block holds its first id, which does change with the move, and so is
    // encoded anew, as is a block without the strict flag.
    if (strict && !first) {
        doc_bits = stored->doc_bits & kDocBitsMask;
        m_postings_buffer.insert(m_postings_buffer.end(), stored->bytes.begin(),
                                 stored->bytes.begin() + static_cast<std::ptrdiff_t>(stored_doc_bytes));
    } else {
        const bp::BlockIn in(docs, kCompressionBlockSize);
        const std::optional<std::uint32_t> initial =
            first ? std::nullopt : std::optional<std::uint32_t>(m_last_doc_id_encoded);
        doc_bits = bp::block_num_bits_strictly_sorted(in, initial);
        const std::size_t doc_bytes = bp::block_compress_strictly_sorted(in, initial, doc_bits, scratch);
        m_postings_buffer.insert(m_postings_buffer.end(), scratch, scratch + doc_bytes);
    }
    // Moved on only now, as the encoding above starts from the previous block's last id.
    m_last_doc_id_encoded = docs[kCompressionBlockSize - 1];
    append_u32_le(m_skip_buffer, m_last_doc_id_encoded);
    // Width 5 is written as 0x45.
    m_skip_buffer.push_back(static_cast<std::uint8_t>(doc_bits | kStrictDeltaFlag));

    if (m_term_has_freq) {
        std::uint32_t tf_sum = 0;
        for (std::size_t i = 0; i < kCompressionBlockSize; ++i) tf_sum += freqs[i];
        std::uint8_t tf_bits = 0;
        if (strict) {
            // Strict blocks store each frequency minus 1, as this writer does.
            tf_bits = stored->tf_bits;
            // The frequencies follow the source's doc bytes, even when the ids were encoded anew:
            // with doc width 5 and frequency width 3 they are bytes 80 to 127.
            const auto tf_bytes = stored->bytes.subspan(stored_doc_bytes, 16u * tf_bits);
            m_postings_buffer.insert(m_postings_buffer.end(), tf_bytes.begin(), tf_bytes.end());
        } else {
            std::array<std::uint32_t, kCompressionBlockSize> minus_one;
            // Frequencies 1 to 4 become 0 to 3 and fit in 2 bits instead of 3. A frequency of 0
            // would wrap to the largest u32, so each must be at least 1.
            for (std::size_t i = 0; i < kCompressionBlockSize; ++i) minus_one[i] = freqs[i] - 1;
            const bp::BlockIn tfs(minus_one);
            tf_bits = bp::block_num_bits(tfs);
            const std::size_t tf_bytes = bp::block_compress(tfs, tf_bits, scratch);
            m_postings_buffer.insert(m_postings_buffer.end(), scratch, scratch + tf_bytes);
        }
        m_skip_buffer.push_back(tf_bits);
        if (m_mode == IndexRecordOption::WithFreqsAndPositions) append_u32_le(m_skip_buffer, tf_sum);

        std::uint8_t best_fieldnorm_id = 0;
        std::uint32_t best_tf = 0;
        // Recomputed for copied blocks too, since the length factors depend on this field's
        // average fieldnorm.
        if (m_term_scores_blocks && m_fieldnorm_reader) {
            best_fieldnorm_id = m_fieldnorm_reader->fieldnorm_id(docs[0]);
            best_tf = freqs[0];
            float best = m_length_factors->tf_factor(best_fieldnorm_id, best_tf);
            for (std::size_t i = 1; i < kCompressionBlockSize; ++i) {
                const std::uint8_t id = m_fieldnorm_reader->fieldnorm_id(docs[i]);
                const float score = m_length_factors->tf_factor(id, freqs[i]);
                // On equal scores the later document wins.
                if (!(best > score)) {
                    best = score;
                    best_fieldnorm_id = id;
                    best_tf = freqs[i];
                }
            }
        }
        m_skip_buffer.push_back(best_fieldnorm_id);
        // Without the cap the cast would turn 300 into 44 and the stored bound would be too low.
        m_skip_buffer.push_back(static_cast<std::uint8_t>(best_tf < 255 ? best_tf : 255));
    }
    // Runs after a whole block, so the scratch file holds the term's earlier blocks in order; skip
    // entries stay in memory. This function returns nothing, so the first error is kept, and
    // spilling stops after it.
    if (m_postings_scratch && m_postings_buffer.size() >= kPostingsSpillBytes && !m_spill_error) {
        if (auto spilled = m_postings_scratch->append(m_postings_buffer); !spilled) m_spill_error = spilled.error();
        m_postings_buffer.clear();
    }
}

IoResult<void> FieldSerializer::copy_tail(std::uint32_t num_docs, std::uint32_t first_doc,
                                          std::span<const std::uint8_t> stored,
                                          std::span<const std::uint8_t> positions) {
    FENDRA_CHECK(m_term_open && m_block_len == 0 && !m_positions_copied && num_docs < kCompressionBlockSize,
                 "assertion failed: a copied tail with no document pending");
    m_term_info.doc_freq += num_docs;
    // A tail's first value counts from the last full block, or from 0 when there is none. In the
    // second case it is the id itself and must be replaced by first_doc; the later differences and
    // the frequencies stay as stored.
    if (num_docs > 0 && m_last_doc_id_encoded == 0) {
        // The first value is the first id: the term has no full block.
        std::size_t first_len = 0;
        // The last byte of a VInt has its high bit set, so the loop stops behind it; the size test
        // ends it on input that breaks off early.
        while (first_len < stored.size() && (stored[first_len++] & 0x80) == 0) {
        }
        vint_serialize_into_vec(first_doc, m_postings_buffer);
        stored = stored.subspan(first_len);
    }
    m_postings_buffer.insert(m_postings_buffer.end(), stored.begin(), stored.end());
    if (m_positions) {
        TRY(m_positions->write_stored_term(positions));
        // Tells close_term that the positions are already written, and bars further copies for
        // this term.
        m_positions_copied = true;
    }
    return {};
}

IoResult<void> FieldSerializer::close_term() {
    if (!m_term_open) return {};
    if (m_block_len > 0) {
        // Continues from the last full block, or from 0: ids 5, 9 and 20 alone are written as 5, 4
        // and 11.
        std::uint32_t previous = m_last_doc_id_encoded;
        for (std::size_t i = 0; i < m_block_len; ++i) {
            vint_serialize_into_vec(m_docs[i] - previous, m_postings_buffer);
            previous = m_docs[i];
        }
        // The frequencies follow all the doc differences and are stored whole here, not minus 1 as
        // in full blocks.
        if (m_term_has_freq)
            for (std::size_t i = 0; i < m_block_len; ++i) vint_serialize_into_vec(m_freqs[i], m_postings_buffer);
        m_block_len = 0;
    }
    // Checked before this term's first write to the output, as a failed spill has lost blocks that
    // the skip entries still count.
    if (m_spill_error) return std::unexpected(*m_spill_error);
    // Skip data exists from 128 documents on, and doc_freq tells whether to expect it. 300
    // documents with frequencies have two entries, so the length written is 16.
    if (m_term_info.doc_freq >= kCompressionBlockSize) {
        std::vector<std::uint8_t> len;
        vint_serialize_into_vec(m_skip_buffer.size(), len);
        TRY(m_postings_out->write_all(len));
        TRY(m_postings_out->write_all(m_skip_buffer));
    }
    if (m_postings_scratch && m_postings_scratch->size() > 0) {
        // The spilled blocks come before those still in the buffer. The file is then cleared so
        // that the next term starts empty.
        TRY(m_postings_scratch->copy_to(
            [this](std::span<const std::uint8_t> bytes) { return m_postings_out->write_all(bytes); }));
        m_postings_scratch->clear();
    }
    TRY(m_postings_out->write_all(m_postings_buffer));
    m_postings_buffer.clear();
    m_skip_buffer.clear();
    m_term_scores_blocks = false;
    // Taken after the last postings write, so the range covers skip data, blocks and tail.
    m_term_info.postings_range.end = postings_written();
    if (m_positions) {
        if (!m_positions_copied) TRY(m_positions->close_term());
        m_positions_copied = false;
        m_term_info.positions_range.end = m_positions->written_bytes();
    }
    TRY(m_builder->insert_value(m_term_info));
    m_term_open = false;
    return {};
}

// Closes a term left open, then the positions, and finishes the dictionary last, when the final
// TermInfo is in it. finish consumes the builder, so it is moved out of the optional first.
IoResult<void> FieldSerializer::close() && {
    TRY(close_term());
    if (m_positions) TRY(m_positions->close());
    auto builder = std::move(*m_builder);
    m_builder.reset();
    auto sink = TRY(std::move(builder).finish());
    return write_term_dictionary_type(*sink);
}

}  // namespace fendra
