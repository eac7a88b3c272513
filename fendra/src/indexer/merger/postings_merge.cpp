#include "fendra/src/indexer/merger/postings_merge.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "fendra-common/src/mapped_allocator.hpp"
#include "fendra-common/src/mapped_file.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/core/postings_pass.hpp"
#include "fendra/src/fieldnorm/fieldnorm_code.hpp"
#include "fendra/src/indexer/merger/term_copy.hpp"
#include "fendra/src/indexer/merger/timed_span.hpp"
#include "fendra/src/positions/position_serializer.hpp"
#include "fendra/src/termdict/term_list.hpp"
#include "fendra/src/termdict/term_merger.hpp"

namespace fendra::indexer {

namespace {

constexpr std::uint32_t kNoNewDoc = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kPositionsReserve = 1000;
// Terms are merged in order, so each input's two sections are read once, front to back: every this many bytes of
// them read (counted as each input's part of a term is done, so a common term's long lists do not pile up until
// the term ends), the pages behind are given back (release_mapped_pages), and the inputs' share of the merge's
// resident memory stays near this, whatever the size of the segments merged.
constexpr std::uint64_t kReleaseReadBytes = 256u << 10;
// Each release starts this far before where the previous one ended: its last page, partly read then, is whole now.
constexpr std::uint64_t kReleaseOverlapBytes = 64u << 10;
// Every this many terms merged, each input's term info store is given back up to the block of the ordinal read last
// (a merge reads every store front to back, by ordinal). The transducers are not read by the merged walk: each is
// walked alone into a term list first (term_list.hpp), since a walk in key order over several of them reads their
// shared suffix nodes, spread over each whole image, again and again, and would keep every input's transducer
// resident for the whole field (giving them back as it went only made it fault them in again).
constexpr std::uint64_t kReleaseDictionaryTerms = 1024;
// ... and the store's pages more than this far past that block: the system maps them in large pieces at a fault
// (up to 256 KiB seen), far ahead of the few kilobytes the next 1,024 terms read.
constexpr std::size_t kDictionaryAheadBytes = 64u << 10;

// How far each input's sections and term info store have been read, and the pages behind given back.
class ReadBehind {
public:
    ReadBehind(std::span<const std::shared_ptr<const InvertedIndexReader>> inverted,
               std::span<const SharedBytes> postings, std::span<const SharedBytes> positions)
        : m_inverted(inverted), m_postings(postings), m_positions(positions), m_postings_read(postings.size()),
          m_positions_read(positions.size()), m_postings_released(postings.size()),
          m_positions_released(positions.size()), m_postings_low(postings.size(), kNothingRead),
          m_positions_low(positions.size(), kNothingRead), m_term_ords(inverted.size()) {
        // Opening the inputs read their ends (footers, section tables), and the kernel mapped the pages around
        // those reads: they would stay until the field is merged, though the walk reaches them last.
        for (std::size_t s = 0; s < m_postings.size(); ++s) {
            release_mapped_pages(m_postings[s].data(), m_postings[s].len());
            release_mapped_pages(m_positions[s].data(), m_positions[s].len());
            m_inverted[s]->terms().term_info_store().release_pages();
        }
    }
    ReadBehind(const ReadBehind&) = delete;
    ReadBehind& operator=(const ReadBehind&) = delete;
    // Everything is behind once the field is merged.
    ~ReadBehind() {
        for (std::size_t s = 0; s < m_postings.size(); ++s) {
            release_mapped_pages(m_postings[s].data(), m_postings[s].len());
            release_mapped_pages(m_positions[s].data(), m_positions[s].len());
            m_inverted[s]->terms().release_pages();
        }
    }

    // The union's next term, found in these inputs.
    void term(std::span<const TermMatch> matches) {
        for (const TermMatch& match : matches) m_term_ords[match.segment_ord] = match.term_ord;
        if (++m_terms_since_release < kReleaseDictionaryTerms) return;
        m_terms_since_release = 0;
        for (std::size_t s = 0; s < m_inverted.size(); ++s) {
            m_inverted[s]->terms().term_info_store().release_pages_outside(m_term_ords[s], kDictionaryAheadBytes);
        }
    }

    // The term of `info` was read from input `ordinal` (a term walked twice is read twice).
    void read(std::uint32_t ordinal, const TermInfo& info) {
        m_postings_read[ordinal] = std::max<std::uint64_t>(m_postings_read[ordinal], info.postings_range.end);
        m_positions_read[ordinal] = std::max<std::uint64_t>(m_positions_read[ordinal], info.positions_range.end);
        m_postings_low[ordinal] = std::min<std::uint64_t>(m_postings_low[ordinal], info.postings_range.start);
        m_positions_low[ordinal] = std::min<std::uint64_t>(m_positions_low[ordinal], info.positions_range.start);
        m_since_release += info.postings_range.len() + info.positions_range.len();
        if (m_since_release < kReleaseReadBytes) return;
        m_since_release = 0;
        for (std::size_t s = 0; s < m_postings.size(); ++s) {
            release_read(m_postings[s], m_postings_read[s], m_postings_released[s], m_postings_low[s]);
            release_read(m_positions[s], m_positions_read[s], m_positions_released[s], m_positions_low[s]);
        }
    }

private:
    static constexpr std::uint64_t kNothingRead = std::numeric_limits<std::uint64_t>::max();

    // Gives back what was read of a section since its last release: from where that release ended (or from the
    // lowest byte read again since, when a term walked twice went back over its lists) up to `read`; then moves
    // the mark to `read` and forgets the lowest byte.
    static void release_read(const SharedBytes& section, std::uint64_t read, std::uint64_t& released,
                             std::uint64_t& low) {
        const std::uint64_t end = std::min<std::uint64_t>(read, section.len());
        const std::uint64_t from =
            std::min(low, released > kReleaseOverlapBytes ? released - kReleaseOverlapBytes : 0);
        low = kNothingRead;
        if (end <= from) return;
        release_mapped_pages(section.data() + from, static_cast<std::size_t>(end - from));
        released = std::max(released, end);
    }

    std::span<const std::shared_ptr<const InvertedIndexReader>> m_inverted;
    std::span<const SharedBytes> m_postings;
    std::span<const SharedBytes> m_positions;
    std::vector<std::uint64_t> m_postings_read;
    std::vector<std::uint64_t> m_positions_read;
    std::vector<std::uint64_t> m_postings_released;  // where the last release of each section ended
    std::vector<std::uint64_t> m_positions_released;
    std::vector<std::uint64_t> m_postings_low;  // the lowest byte of each section read since its last release
    std::vector<std::uint64_t> m_positions_low;
    std::uint64_t m_since_release = 0;
    std::vector<std::uint64_t> m_term_ords;  // the ordinal read last from each input
    std::uint64_t m_terms_since_release = 0;
};

// One buffered document of a shuffled merge: its position deltas sit in a flat buffer shared by the term.
struct PendingDoc {
    std::uint32_t new_doc;
    std::uint32_t term_freq;
    std::size_t positions_start;
    std::size_t positions_len;
};

// old id -> new id for every input, kNoNewDoc for deleted documents. Inputs stacked whole (no deletes, no sort)
// need no table: an input's documents keep their order after those of the inputs before it, so a new id is the old
// one plus the documents before. Otherwise a table of 4 bytes a document of the inputs, which grows with the merge.
class OldToNew {
public:
    OldToNew(std::span<const std::shared_ptr<SegmentReader>> readers, const MergeDocIdMapping& mapping)
        : m_max_docs(readers.size()), m_bases(readers.size()) {
        std::uint32_t base = 0;
        for (std::size_t s = 0; s < readers.size(); ++s) {
            m_max_docs[s] = readers[s]->max_doc();
            m_bases[s] = base;
            base += m_max_docs[s];
        }
        if (mapping.kind == MappingKind::Stacked && mapping.new_to_old.size() == base) return;
        m_tables.resize(readers.size());
        for (std::size_t s = 0; s < readers.size(); ++s) m_tables[s].assign(m_max_docs[s], kNoNewDoc);
        for (std::uint32_t new_doc = 0; new_doc < mapping.new_to_old.size(); ++new_doc) {
            const DocAddress& address = mapping.new_to_old[new_doc];
            m_tables[address.segment_ord][address.doc_id] = new_doc;
        }
    }

    [[nodiscard]] std::uint32_t max_doc(std::uint32_t ordinal) const noexcept { return m_max_docs[ordinal]; }
    // Requires old_doc < max_doc(ordinal).
    [[nodiscard]] std::uint32_t operator()(std::uint32_t ordinal, std::uint32_t old_doc) const noexcept {
        return m_tables.empty() ? m_bases[ordinal] + old_doc : m_tables[ordinal][old_doc];
    }

private:
    std::vector<std::uint32_t> m_max_docs;
    std::vector<std::uint32_t> m_bases;
    std::vector<MappedVector<std::uint32_t>> m_tables;  // empty for inputs stacked whole
};

}  // namespace

std::uint64_t scale_token_count(std::uint64_t stored, std::uint32_t alive, std::uint32_t max_doc) {
    if (max_doc == 0) return 0;
    const double scaled = static_cast<double>(stored) * (static_cast<double>(alive) / static_cast<double>(max_doc));
    if (!(scaled > 0)) return 0;  // negative or not a number
    if (scaled >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(scaled);
}

FendraResult<std::uint64_t> estimate_total_num_tokens(
    Field field, std::span<const std::shared_ptr<SegmentReader>> readers,
    std::span<const std::shared_ptr<const InvertedIndexReader>> inverted) {
    std::uint64_t total = 0;
    for (std::size_t s = 0; s < readers.size(); ++s) {
        const SegmentReader& reader = *readers[s];
        const std::uint64_t stored = inverted[s]->total_num_tokens();
        if (reader.num_docs() == reader.max_doc()) {
            total += stored;
            continue;
        }
        const std::optional<FieldNormReader> norms = TRY(reader.fieldnorms_readers().get_field(field));
        if (!norms) {
            total += scale_token_count(stored, reader.num_docs(), reader.max_doc());
            continue;
        }
        std::array<std::uint64_t, 256> counts{};
        reader.for_each_alive([&](std::uint32_t doc) { ++counts[norms->fieldnorm_id(doc)]; });
        for (std::size_t id = 0; id < counts.size(); ++id) {
            total += counts[id] * id_to_fieldnorm(static_cast<std::uint8_t>(id));
        }
    }
    return total;
}

FendraResult<std::uint64_t> merge_field_postings(Field field, const FieldType& field_type,
                                                 InvertedIndexSerializer& serializer,
                                                 std::optional<FieldNormReader> fieldnorms,
                                                 std::span<const std::shared_ptr<SegmentReader>> readers,
                                                 const MergeDocIdMapping& mapping, const PostingsMergeOptions& options) {
    const TimedSpan span(kMergerLogTarget, "write-postings-for-field");
    std::vector<std::uint32_t> cursor_deltas;  // a long list's current document, as its positions are stored
    cursor_deltas.reserve(kPositionsReserve);

    std::vector<std::shared_ptr<const InvertedIndexReader>> inverted;
    inverted.reserve(readers.size());
    for (const auto& reader : readers) inverted.push_back(TRY(reader->inverted_index(field)));
    // Each input's two sections, read once for the short lists below.
    std::vector<SharedBytes> postings_sections;
    std::vector<SharedBytes> positions_sections;
    postings_sections.reserve(inverted.size());
    positions_sections.reserve(inverted.size());
    for (const auto& index : inverted) {
        postings_sections.push_back(TRY(index->postings_section()));
        positions_sections.push_back(TRY(index->positions_section()));
    }
    ReadBehind read_behind(inverted, postings_sections, positions_sections);
    // Each input's keys, one input at a time, into a list in a scratch file of the merged segment's folder (in
    // memory for a serializer without one), so that at most one input's transducer is resident at once.
    const std::shared_ptr<const directory::Directory>& scratch = serializer.scratch_directory();
    std::vector<TermListReader> lists;
    std::vector<const TermInfoStore*> stores;
    lists.reserve(inverted.size());
    stores.reserve(inverted.size());
    for (const auto& index : inverted) {
        std::unique_ptr<directory::ScratchFile> file = scratch ? TRY(scratch->open_scratch()) : directory::memory_scratch();
        lists.push_back(TRY(write_term_list(index->terms(), std::move(file))));
        stores.push_back(&index->terms().term_info_store());
    }
    TermMerger merger(std::move(lists), std::move(stores));

    const OldToNew old_to_new(readers, mapping);
    const std::uint64_t total_tokens = TRY(estimate_total_num_tokens(field, readers, inverted));
    FieldSerializer field_serializer = TRY(serializer.new_field(field, total_tokens, std::move(fieldnorms)));
    const IndexRecordOption record_option = postings_mode_of(field_type);
    const bool with_positions = has_positions(record_option);

    // Most terms of a merge are rare: a list of fewer than 128 documents in a segment without deletes is decoded
    // straight into one reused buffer, and its whole position stream (the deltas as they are stored) into another,
    // from the sections read above, instead of opening a cursor (two 128-slot blocks filled, moved and given up
    // per term and segment). Longer lists and segments with deletes go through the cursor.
    // A cursor is two kilobytes of blocks: each input keeps one slot for it, so the per-term record stays small and
    // nothing large is cleared or moved per term.
    struct Source {
        std::uint32_t ordinal;
        TermInfo info;
        bool has_cursor = false;  // false for a short list read at once
        bool has_freqs = false;
    };
    std::vector<Source> sources;
    sources.reserve(readers.size());
    std::vector<std::optional<SegmentPostings>> cursors(readers.size());
    BlockSegmentPostings::ShortList short_list;
    std::vector<std::uint32_t> short_deltas;  // a short list's whole position stream
    std::vector<PendingDoc> pending;
    std::vector<std::uint32_t> pending_positions;
    const bool trivial = mapping.is_trivial();
    std::uint64_t terms_copied = 0;
    // Every document goes out with its position deltas (each document's positions restart from 0).
    const auto emit = [&](std::uint32_t new_doc, std::uint32_t term_freq, std::span<const std::uint32_t> doc_deltas) {
        if (trivial) {
            field_serializer.write_doc(new_doc, term_freq, doc_deltas);
        } else {
            pending.push_back({new_doc, term_freq, pending_positions.size(), doc_deltas.size()});
            pending_positions.insert(pending_positions.end(), doc_deltas.begin(), doc_deltas.end());
        }
    };
    const auto wrong_positions = [&](std::uint32_t ordinal, std::uint32_t old_doc, std::size_t got,
                                     std::uint32_t term_freq) {
        return postings_damage_error(*readers[ordinal], "document " + std::to_string(old_doc) + " has " +
                                                            std::to_string(got) + " positions for frequency " +
                                                            std::to_string(term_freq));
    };
    const auto past_max_doc = [&](std::uint32_t ordinal, std::uint32_t old_doc) {
        return postings_damage_error(*readers[ordinal], "document " + std::to_string(old_doc) + " past max_doc");
    };
    // Damage found on opening names the segment as the damage found while reading does (below).
    const auto open_cursor = [&](std::uint32_t ordinal, const TermInfo& info) -> FendraResult<void> {
        cursors[ordinal].emplace(TRY(checked_postings_pass(*readers[ordinal], [&]() -> FendraResult<SegmentPostings> {
            return TRY(inverted[ordinal]->read_postings(info, record_option));
        })));
        return {};
    };
    while (TRY(merger.advance())) {
        read_behind.term(merger.matching_segments());
        sources.clear();
        std::uint64_t total_doc_freq = 0;
        for (const TermMatch& match : merger.matching_segments()) {
            const auto ordinal = static_cast<std::uint32_t>(match.segment_ord);
            const TermInfo info = TRY(merger.term_info(match));
            const InvertedIndexReader& index = *inverted[ordinal];
            const auto& alive = readers[ordinal]->alive_bitset();
            Source source{ordinal, info, false, false};
            std::uint32_t doc_freq = info.doc_freq;
            if (alive || info.doc_freq >= kCompressionBlockSize) {
                TRY(open_cursor(ordinal, info));
                const std::optional<SegmentPostings>& cursor = cursors[ordinal];
                source.has_cursor = true;
                if (alive) doc_freq = cursor->doc_freq_given_deletes(*alive);
                source.has_freqs = !cursor->freq_block_is_empty();
            } else {
                // What the cursor would decode: frequencies when both the request and the segment's field have them.
                source.has_freqs = record_option != IndexRecordOption::Basic &&
                                   index.record_option() != IndexRecordOption::Basic;
            }
            if (doc_freq == 0) continue;
            total_doc_freq += doc_freq;
            sources.push_back(source);
        }
        if (total_doc_freq == 0) continue;

        // A JSON field holds terms with and without frequencies, so the answer comes from the data, per term.
        const bool has_freqs = sources.front().has_freqs;
        for (const Source& source : sources) {
            if (source.has_freqs != has_freqs) {
                return std::unexpected(FendraError::data_corruption("Term freqs are inconsistent across segments"));
            }
        }
        // A term of one input without deletes, stacked: copied as that input stored it (term_copy.hpp).
        if (options.copy_terms && trivial && sources.size() == 1) {
            const Source& only = sources.front();
            const std::uint32_t ordinal = only.ordinal;
            const InvertedIndexReader& index = *inverted[ordinal];
            if (!readers[ordinal]->alive_bitset() && index.record_option() == record_option) {
                const TermCopySource from{*readers[ordinal], index, only.info, postings_sections[ordinal].as_span(),
                                          positions_sections[ordinal].as_span()};
                const std::uint32_t shift = old_to_new(ordinal, 0);
                bool copied = false;
                if (only.has_cursor) {
                    TRY(copy_long_term(field_serializer, merger.key(), from, *cursors[ordinal], has_freqs,
                                       with_positions, shift));
                    TRY(field_serializer.close_term());
                    copied = true;
                } else {
                    copied = TRY(copy_short_term(field_serializer, merger.key(), from, record_option, has_freqs, shift,
                                                 short_list));
                }
                if (copied) {
                    read_behind.read(ordinal, only.info);
                    ++terms_copied;
                    continue;
                }
            }
        }
        TRY(field_serializer.new_term(merger.key(), static_cast<std::uint32_t>(total_doc_freq), has_freqs));
        pending.clear();
        pending_positions.clear();
        // Every document of the term, in the order it is written, to `out` (new id, frequency, position deltas).
        const auto walk = [&](auto&& out) -> FendraResult<void> {
            for (const Source& source : sources) {
                const std::uint32_t ordinal = source.ordinal;
                const std::uint32_t max_doc = old_to_new.max_doc(ordinal);
                if (!source.has_cursor) {
                    const InvertedIndexReader& index = *inverted[ordinal];
                    const std::uint32_t n =
                        TRY(checked_postings_pass(*readers[ordinal], [&]() -> FendraResult<std::uint32_t> {
                            return TRY(index.read_short_postings_in(postings_sections[ordinal].as_span(), source.info,
                                                                    record_option, short_list));
                        }));
                    const bool stream = has_freqs && std::min(record_option, index.record_option()) ==
                                                         IndexRecordOption::WithFreqsAndPositions;
                    const std::uint64_t num_values =
                        stream ? TRY(index.read_all_positions_in(positions_sections[ordinal].as_span(), source.info,
                                                                 short_deltas))
                               : 0;
                    const std::span<const std::uint32_t> values(short_deltas.data(), static_cast<std::size_t>(num_values));
                    std::uint64_t offset = 0;
                    for (std::uint32_t i = 0; i < n; ++i) {
                        const std::uint32_t old_doc = short_list.docs[i];
                        if (old_doc >= max_doc) return std::unexpected(past_max_doc(ordinal, old_doc));
                        const std::uint32_t term_freq = has_freqs ? short_list.freqs[i] : 0;
                        std::size_t count = 0;
                        std::size_t start = 0;
                        if (stream) {
                            // Never more values than the stream holds: a short stream is reported, not read past.
                            const std::uint64_t available = offset < num_values ? num_values - offset : 0;
                            count = static_cast<std::size_t>(std::min<std::uint64_t>(term_freq, available));
                            start = static_cast<std::size_t>(std::min(offset, num_values));
                            offset += term_freq;
                        }
                        if (with_positions && has_freqs && count != term_freq) {
                            return std::unexpected(wrong_positions(ordinal, old_doc, count, term_freq));
                        }
                        const std::uint32_t new_doc = old_to_new(ordinal, old_doc);
                        if (new_doc == kNoNewDoc) continue;
                        out(new_doc, term_freq, values.subspan(start, count));
                    }
                    // Positions left over belong to no document: the frequencies or the stream are damaged.
                    if (stream && with_positions && offset != num_values) {
                        return std::unexpected(
                            postings_damage_error(*readers[ordinal], position_count_damage(num_values, offset)));
                    }
                    read_behind.read(ordinal, source.info);
                    continue;
                }
                SegmentPostings& postings = *cursors[ordinal];
                // Every document's frequency, deleted ones included: a block's positions start where its skip
                // entry says, so frequencies damaged inside a block would give its documents each other's
                // positions; their sum must be the stream's length.
                std::uint64_t freq_sum = 0;
                for (std::uint32_t old_doc = postings.doc(); old_doc != kTerminated; old_doc = postings.advance()) {
                    if (old_doc >= max_doc) return std::unexpected(past_max_doc(ordinal, old_doc));
                    freq_sum += postings.term_freq();
                    const std::uint32_t new_doc = old_to_new(ordinal, old_doc);
                    if (new_doc == kNoNewDoc) continue;
                    std::uint32_t term_freq = 0;
                    cursor_deltas.clear();
                    if (has_freqs) {
                        postings.position_deltas(cursor_deltas);
                        term_freq = postings.term_freq();
                        if (with_positions && cursor_deltas.size() != term_freq) {
                            return std::unexpected(wrong_positions(ordinal, old_doc, cursor_deltas.size(), term_freq));
                        }
                    }
                    out(new_doc, term_freq, cursor_deltas);
                }
                // A damaged block ended the list early: the merged segment would lack its remaining documents.
                if (const auto& damage = postings.block_cursor().damage())
                    return std::unexpected(postings_damage_error(*readers[ordinal], damage->describe()));
                if (with_positions && has_freqs && postings.has_positions() && freq_sum != postings.num_positions()) {
                    return std::unexpected(postings_damage_error(
                        *readers[ordinal], position_count_damage(postings.num_positions(), freq_sum)));
                }
                read_behind.read(ordinal, source.info);
            }
            return {};
        };
        // A term of many positions is walked twice (postings_merge.hpp): its cursors are opened again for the second.
        std::uint64_t positions_bytes = 0;
        for (const Source& source : sources) positions_bytes += source.info.positions_range.len();
        if (trivial && with_positions && has_freqs && positions_bytes >= options.stream_positions_bytes) {
            PositionBlockWidths widths;
            TRY(walk([&](std::uint32_t, std::uint32_t, std::span<const std::uint32_t> deltas) { widths.add(deltas); }));
            for (const Source& source : sources) {
                if (source.has_cursor) TRY(open_cursor(source.ordinal, source.info));
            }
            TRY(field_serializer.announce_position_widths(widths.widths()));
        }
        TRY(walk(emit));
        if (!trivial) {
            std::ranges::sort(pending, {}, &PendingDoc::new_doc);
            for (const PendingDoc& doc : pending) {
                field_serializer.write_doc(
                    doc.new_doc, doc.term_freq,
                    std::span<const std::uint32_t>(pending_positions).subspan(doc.positions_start, doc.positions_len));
            }
        }
        TRY(field_serializer.close_term());
    }
    TRY(std::move(field_serializer).close());
    return terms_copied;
}

}  // namespace fendra::indexer
