#pragma once
// The in-memory inverted index of a segment being built, and the per-field writers that feed it.
//
// The term index maps each serialized term (field id u32 BE, type code, value bytes; for JSON fields the value
// starts with the unordered path id u32 BE and the leaf's type code) to its recorder (recorder.hpp), stored by value
// in the map's entry. The recorders' postings lists live in the context's separate postings arena.
//
//   IndexingContext ctx(table_size);
//   auto writers = PerFieldPostingsWriter::for_schema(schema);
//   writers.get_for_field(field).subscribe(doc, position, term, ctx);   // or index_text(...)
//   TRY(serialize_postings(ctx, schema, writers, fieldnorm_readers, mapping, serializer));
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-stacker/src/murmurhash2.hpp"
#include "fendra-stacker/src/shared_arena_hashmap.hpp"
#include "fendra-stacker/src/short_bytes.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"
#include "fendra/src/indexer/doc_id_mapping.hpp"
#include "fendra/src/postings/postings_serializer.hpp"
#include "fendra/src/postings/recorder.hpp"
#include "fendra/src/schema/json_path.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/schema/term.hpp"
#include "fendra/src/tokenizer/token.hpp"

namespace fendra::stacker {
class SlotTableStock;
}

namespace fendra {

// Longer tokens are dropped: a term key must fit the hash map's 65,535-byte keys with its header and a JSON path.
inline constexpr std::size_t kMaxTokenLen = 65530;
// Positions between two values of one field in one document.
inline constexpr std::uint32_t kPositionGap = 1;

class IndexingContext {
public:
    // table_size: the term index's slot count wish (the largest power of two not above it is taken). With a stock,
    // the term index starts from an idle table of that size when there is one (see give_back_table).
    explicit IndexingContext(std::size_t table_size, stacker::SlotTableStock* tables = nullptr);

    // Once the terms are serialized: the term index's table goes back to the stock, cleared, when it still has its
    // first size (a table that grew would match no later request). The term index is left empty.
    void give_back_table();

    // The id of a JSON path, given in order of first sight.
    std::uint32_t get_or_allocate_path_id(std::string_view path);

    [[nodiscard]] std::size_t mem_usage() const noexcept { return term_index.mem_usage() + arena.mem_usage(); }

    stacker::ArenaHashMap term_index;
    stacker::MemoryArena arena;
    std::unordered_map<std::string, std::uint32_t> path_to_unordered_id;

private:
    stacker::SlotTableStock* m_tables;
    std::size_t m_first_capacity;
};

// IndexingPosition (where the next value of a field in the current document starts, and how many tokens the field
// got) comes from schema/json_path.hpp, which keeps one per JSON path.

// One term of the sorted segment-wide list handed to each field's writer.
struct TermAddr {
    Field field;
    std::uint32_t ordered_path_id = 0;
    std::span<const std::uint8_t> term;  // the value bytes (JSON: from the leaf's type code on)
    stacker::Addr value_addr = stacker::kNullAddr;
    // The term's first 16 bytes as two big-endian numbers, zeros past its end: what the flush sorts on first.
    std::array<std::uint64_t, 2> prefix{};
};

class PostingsWriter {
public:
    virtual ~PostingsWriter() = default;

    // One occurrence of `term` (its serialized bytes) in `doc` at `position`.
    virtual void subscribe(std::uint32_t doc, std::uint32_t position, std::span<const std::uint8_t> term,
                           IndexingContext& ctx) = 0;
    // Writes the field's terms, in the given order, to the field serializer.
    [[nodiscard]] virtual IoResult<void> serialize(std::span<const TermAddr> term_addrs,
                                                   std::span<const std::string> ordered_id_to_path,
                                                   const indexer::DocIdMapping* mapping, const IndexingContext& ctx,
                                                   FieldSerializer& serializer) = 0;
    // Subscribes every token of the stream. `term` holds the field header (and, for JSON, the path prefix): it is
    // kept and restored on return.
    virtual void index_text(std::uint32_t doc, TokenStream& tokens, Term& term, IndexingContext& ctx,
                            IndexingPosition& position);
    [[nodiscard]] virtual std::uint64_t total_num_tokens() const noexcept = 0;

protected:
    // The position of a token of index_text (and the field's end position so far, updated), or none when the token
    // is dropped, which is logged: longer than kMaxTokenLen, or too long for a term key after a prefix_len prefix.
    // Inline: made out of line, its result went back to the caller through memory as two narrow stores read by
    // one wide load, which waits for those stores to reach the cache.
    [[nodiscard]] static std::optional<std::uint32_t> accept_token(const Token& token, std::size_t prefix_len,
                                                                   std::uint32_t start_position,
                                                                   std::uint32_t& end_position) {
        if (token.text.size() > kMaxTokenLen || prefix_len + token.text.size() > stacker::kMaxKeyLen) [[unlikely]] {
            warn_token_dropped(token.text.size(), prefix_len);
            return std::nullopt;
        }
        const auto start = static_cast<std::uint32_t>(start_position + token.position);
        end_position = std::max(end_position, static_cast<std::uint32_t>(start + token.position_length));
        return start;
    }
    // Logs why a token of token_len bytes after a prefix_len-byte prefix was dropped.
    static void warn_token_dropped(std::size_t token_len, std::size_t prefix_len);
};

// Logs that a term longer than the term index's keys was not indexed.
void warn_term_dropped(std::size_t term_len);

template <typename Recorder>
class SpecializedPostingsWriter final : public PostingsWriter {
public:
    void subscribe(std::uint32_t doc, std::uint32_t position, std::span<const std::uint8_t> term,
                   IndexingContext& ctx) override {
        // The term index would cut a longer key, and two terms equal up to the cut would merge: never index one.
        if (term.size() > stacker::kMaxKeyLen) [[unlikely]] {
            warn_term_dropped(term.size());
            return;
        }
        subscribe_hashed(doc, position, term, stacker::SharedArenaHashMap::hash_key(term), ctx);
    }

    // The same tokens and terms as PostingsWriter::index_text, in the same order, but the term index is looked up
    // a few tokens behind the tokenizer: the table slot, the entry and the postings tail of each coming term are
    // asked from memory while earlier terms are recorded, instead of three cache misses in a row for every term.
    void index_text(std::uint32_t doc, TokenStream& tokens, Term& term, IndexingContext& ctx,
                    IndexingPosition& position) override {
        std::vector<std::uint8_t>& bytes = term.mutable_bytes();
        const std::size_t prefix_len = bytes.size();
        const std::uint32_t start_position = position.end_position;
        std::uint32_t end_position = start_position;
        std::uint32_t num_tokens = 0;
        std::size_t queued = 0;
        std::size_t recorded = 0;
        // Every pending key starts with the same prefix: it is written once here, and each token only puts its
        // own bytes behind it.
        for (Pending& pending : m_pending) {
            if (pending.key.size() < prefix_len) pending.key.resize(prefix_len);
            stacker::copy_short(pending.key.data(), bytes.data(), prefix_len);
        }
        // A short prefix is hashed from a word with each token's bytes where the tokenizer put them.
        const bool join_hash = prefix_len >= 1 && prefix_len <= stacker::kJoinedHeadMax;
        std::uint64_t head = 0;
        if (join_hash) std::memcpy(&head, bytes.data(), prefix_len);
        while (tokens.advance()) {
            const Token& token = tokens.token();
            const std::optional<std::uint32_t> start = accept_token(token, prefix_len, start_position, end_position);
            if (!start) continue;
            if (queued - recorded == kWindow) record_pending(recorded++, doc, ctx);
            Pending& next = m_pending[queued % kWindow];
            next.len = prefix_len + token.text.size();
            if (next.key.size() < next.len) next.key.resize(next.len);
            const auto* text = reinterpret_cast<const std::uint8_t*>(token.text.data());
            stacker::copy_short(next.key.data() + prefix_len, text, token.text.size());
            next.hash = join_hash && token.text.size() <= stacker::kJoinedTailMax
                            ? stacker::murmurhash2_joined(head, prefix_len, text, token.text.size())
                            : stacker::SharedArenaHashMap::hash_key(next.term());
            next.position = *start;
            ctx.term_index.prefetch_slot(next.hash);
            if (queued >= recorded + kEntryLag) {
                ctx.term_index.prefetch_entry(m_pending[(queued - kEntryLag) % kWindow].hash);
            }
            if (queued >= recorded + kTailLag) prefetch_tail(m_pending[(queued - kTailLag) % kWindow], ctx);
            ++queued;
            ++num_tokens;
        }
        while (recorded < queued) record_pending(recorded++, doc, ctx);
        position.end_position = end_position + kPositionGap;
        position.num_tokens += num_tokens;
        bytes.resize(prefix_len);
    }

    [[nodiscard]] IoResult<void> serialize(std::span<const TermAddr> term_addrs, std::span<const std::string>,
                                           const indexer::DocIdMapping* mapping, const IndexingContext& ctx,
                                           FieldSerializer& serializer) override {
        BufferLender buffers;
        // Terms come in byte order, their records and lists lie in the arenas in order of first sight: each
        // record is asked from memory kFlushAhead terms ahead, and its list's first block half as many ahead.
        const std::size_t n = term_addrs.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kFlushAhead < n) ctx.term_index.arena().prefetch(term_addrs[i + kFlushAhead].value_addr);
            if (i + kFlushAhead / 2 < n) {
                const Recorder coming = ctx.term_index.read<Recorder>(term_addrs[i + kFlushAhead / 2].value_addr);
                if (coming.stack.head != stacker::kNullAddr) ctx.arena.prefetch(coming.stack.head);
            }
            TRY(serialize_one_term(term_addrs[i].term, term_addrs[i].value_addr, mapping, ctx, serializer, buffers));
        }
        return {};
    }

    // Opens, replays and closes one term (the JSON writer uses it for its two kinds of terms).
    [[nodiscard]] static IoResult<void> serialize_one_term(std::span<const std::uint8_t> key, stacker::Addr value_addr,
                                                           const indexer::DocIdMapping* mapping,
                                                           const IndexingContext& ctx, FieldSerializer& serializer,
                                                           BufferLender& buffers) {
        const Recorder recorder = ctx.term_index.read<Recorder>(value_addr);
        TRY(serializer.new_term(key, recorder.term_doc_freq().value_or(0), Recorder::kHasTermFreq));
        TRY(recorder.serialize(ctx.arena, mapping, serializer, buffers));
        return serializer.close_term();
    }

    [[nodiscard]] std::uint64_t total_num_tokens() const noexcept override { return m_total_num_tokens; }

private:
    // A term of index_text read from the tokenizer and not yet recorded.
    struct Pending {
        // The term is key[0, len): the buffer only grows, so a long token leaves it larger for the ones after.
        std::vector<std::uint8_t> key;
        std::size_t len = 0;
        std::uint32_t hash = 0;
        std::uint32_t position = 0;

        [[nodiscard]] std::span<const std::uint8_t> term() const noexcept { return {key.data(), len}; }
    };
    static constexpr std::size_t kWindow = 16;
    // How many terms behind the newest one the entry, then the postings tail, are fetched.
    static constexpr std::size_t kEntryLag = 4;
    static constexpr std::size_t kTailLag = 8;
    static constexpr std::size_t kFlushAhead = 16;

    void subscribe_hashed(std::uint32_t doc, std::uint32_t position, std::span<const std::uint8_t> term,
                          std::uint32_t hash, IndexingContext& ctx) {
        m_total_num_tokens += 1;
        stacker::MemoryArena& arena = ctx.arena;
        bool created = false;
        const stacker::Addr value_addr = ctx.term_index.find_or_create_hashed<Recorder>(
            term, hash,
            [&] {
                Recorder recorder;
                recorder.new_doc(doc, arena);
                recorder.record_position(position, arena);
                return recorder;
            },
            created);
        if (!created) Recorder::record_at(ctx.term_index.arena().data(value_addr), doc, position, arena);
    }
    void record_pending(std::size_t index, std::uint32_t doc, IndexingContext& ctx) {
        const Pending& pending = m_pending[index % kWindow];
        subscribe_hashed(doc, pending.position, pending.term(), pending.hash, ctx);
    }
    static void prefetch_tail(const Pending& pending, const IndexingContext& ctx) noexcept {
        const std::uint8_t* value = ctx.term_index.probable_value(pending.hash, pending.len);
        if (value == nullptr) return;
        Recorder recorder;
        std::memcpy(&recorder, value, sizeof recorder);
        ctx.arena.prefetch_for_write(recorder.stack.tail);
    }

    std::uint64_t m_total_num_tokens = 0;
    std::array<Pending, kWindow> m_pending;
};

// One writer per schema field, indexed by field id.
class PerFieldPostingsWriter {
public:
    [[nodiscard]] static PerFieldPostingsWriter for_schema(const Schema& schema);
    [[nodiscard]] PostingsWriter& get_for_field(Field field) { return *m_writers[field.id]; }
    [[nodiscard]] const PostingsWriter& get_for_field(Field field) const { return *m_writers[field.id]; }

private:
    std::vector<std::unique_ptr<PostingsWriter>> m_writers;
};

// The writer a field gets: by kind and record option (JSON fields: JsonPostingsWriter).
[[nodiscard]] std::unique_ptr<PostingsWriter> postings_writer_for_field(const FieldEntry& entry);

// Writes the whole segment's postings: terms sorted by (field, ordered JSON path id, term bytes), each field through
// its writer into a field serializer opened with the field's token count and field norms.
[[nodiscard]] std::expected<void, FendraError> serialize_postings(const IndexingContext& ctx, const Schema& schema,
                                                                  PerFieldPostingsWriter& writers,
                                                                  const FieldNormReaders* fieldnorm_readers,
                                                                  const indexer::DocIdMapping* mapping,
                                                                  InvertedIndexSerializer& serializer);

}  // namespace fendra
