/*
 * Feeds tokens into the shared term index and later turns that index into sorted postings. Tokens
 * pass through a field's writer, which keys them by header plus value bytes in the IndexingContext
 * that the fields share. When the segment is flushed, serialize_postings collects the index's
 * keys, renumbers JSON paths, sorts everything and hands each field's run of terms to the same
 * writer that recorded them. Indexing must be finished by then, because token counts and path
 * numbers are read as they stand. The index's table can go back to its stock only after that.
 */
#include "fendra/src/postings/postings_writer.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/mapped_allocator.hpp"
#include "fendra-stacker/src/slot_table_stock.hpp"
#include "fendra/src/log/log.hpp"
#include "fendra/src/postings/json_postings_writer.hpp"

namespace fendra {

namespace {

constexpr std::string_view kLogTarget = "fendra::postings::postings_writer";

// Reads four bytes without a bounds check, so the caller must have checked the length. Bytes 0, 0,
// 1, 2 give 258.
std::uint32_t load_u32_be(const std::uint8_t* p) noexcept {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// The bytes term[from, from + 8) as a big-endian number, zeros past the term's end.
std::uint64_t term_word(std::span<const std::uint8_t> term, std::size_t from) noexcept {
    // The first byte lands in the top eight bits, so comparing two words as integers orders them
    // as their bytes would. For the two bytes 61 62 (hex), from = 0 gives 0x6162000000000000, and
    // from = 8 gives 0 because the loop does not run.
    std::uint64_t word = 0;
    for (std::size_t i = from; i < std::min<std::size_t>(term.size(), from + 8); ++i) {
        word |= static_cast<std::uint64_t>(term[i]) << (56 - 8 * (i - from));
    }
    return word;
}

// Orders the terms by (field, ordered JSON path id, term bytes). The first 16 term bytes, taken while the walk over
// the term index had them at hand, decide nearly every comparison with integer compares (words of one stem often
// share their first 8 bytes); only ties on them look at the terms.
void sort_term_addrs(MappedVector<TermAddr>& term_addrs) {
    std::sort(term_addrs.begin(), term_addrs.end(), [](const TermAddr& a, const TermAddr& b) {
        if (a.field != b.field) return a.field < b.field;
        if (a.ordered_path_id != b.ordered_path_id) return a.ordered_path_id < b.ordered_path_id;
        if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
        if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
        // Zero padding makes a term and the same term followed by a zero byte look alike in both
        // prefix words, as do terms sharing 16 bytes. Only the full comparison separates them, the
        // shorter one first.
        return std::lexicographical_compare(a.term.begin(), a.term.end(), b.term.begin(), b.term.end());
    });
}

}  // namespace

void warn_term_dropped(std::size_t term_len) {
    log::emit(log::Level::Warn, kLogTarget, [&] {
        return "A term exceeding the term key length (" + std::to_string(term_len) + ">" +
               std::to_string(stacker::kMaxKeyLen) + ") was dropped.";
    });
}

namespace {

stacker::ArenaHashMap make_term_index(std::size_t table_size, stacker::SlotTableStock* tables) {
    if (tables != nullptr && table_size > 0) {
        // The stock is asked for the rounded size: a wish of 1000 looks for a table of 512 slots.
        // A wish of zero skips the stock.
        if (std::optional<stacker::SlotTable> idle = tables->take(std::bit_floor(table_size))) {
            return stacker::ArenaHashMap::with_table(std::move(*idle));
        }
    }
    return stacker::ArenaHashMap::with_capacity(table_size);
}

}  // namespace

// m_first_capacity is read from term_index, so term_index must stay declared before it: members
// are initialized in declaration order.
IndexingContext::IndexingContext(std::size_t table_size, stacker::SlotTableStock* tables)
    : term_index(make_term_index(table_size, tables)), m_tables(tables), m_first_capacity(term_index.capacity()) {}

void IndexingContext::give_back_table() {
    // Without a stock, or once the table has grown, this returns with the term index untouched.
    if (m_tables == nullptr || term_index.capacity() != m_first_capacity) return;
    m_tables->give(term_index.take_table());
}

std::uint32_t IndexingContext::get_or_allocate_path_id(std::string_view path) {
    // The map's size is the next free id, and try_emplace ignores it when the path is known: the
    // first path gets 0, the second 1, the first again 0. Ids thus stay dense, which
    // serialize_postings relies on when it uses them as vector indexes.
    const auto next = static_cast<std::uint32_t>(path_to_unordered_id.size());
    return path_to_unordered_id.try_emplace(std::string(path), next).first->second;
}

void PostingsWriter::warn_token_dropped(std::size_t token_len, std::size_t prefix_len) {
    // Tested first, so a token over both limits is reported for its own length. With a 5-byte
    // header a token of 65530 bytes still fits a 65535-byte key; with a 10-byte prefix it does not
    // and gets the second message.
    if (token_len > kMaxTokenLen) {
        log::emit(log::Level::Warn, kLogTarget, [&] {
            return "A token exceeding MAX_TOKEN_LEN (" + std::to_string(token_len) + ">" +
                   std::to_string(kMaxTokenLen) +
                   ") was dropped. Search for MAX_TOKEN_LEN in the documentation for more information.";
        });
        return;
    }
    // A JSON path prefix can push a token of allowed length past the term index's key length, where the key
    // would be cut and could merge with another term: such a token is dropped too.
    log::emit(log::Level::Warn, kLogTarget, [&] {
        return "A token whose term exceeds the term key length (" + std::to_string(prefix_len + token_len) + ">" +
               std::to_string(stacker::kMaxKeyLen) + ") was dropped.";
    });
}

void PostingsWriter::index_text(std::uint32_t doc, TokenStream& tokens, Term& term, IndexingContext& ctx,
                                IndexingPosition& position) {
    std::vector<std::uint8_t>& bytes = term.mutable_bytes();
    const std::size_t prefix_len = bytes.size();
    const std::uint32_t start_position = position.end_position;
    std::uint32_t end_position = start_position;
    std::uint32_t num_tokens = 0;
    while (tokens.advance()) {
        const Token& token = tokens.token();
        const std::optional<std::uint32_t> start = accept_token(token, prefix_len, start_position, end_position);
        // A dropped token is not counted and leaves the end position alone, but the positions of
        // later tokens still come from the tokenizer.
        if (!start) continue;
        // Cuts off the previous token, so the one buffer serves the whole stream.
        bytes.resize(prefix_len);
        bytes.insert(bytes.end(), token.text.begin(), token.text.end());
        subscribe(doc, *start, bytes, ctx);
        ++num_tokens;
    }
    // Two tokens at positions 0 and 1, each of length 1, end at 2, so the next value starts at 3
    // and its first token is not adjacent to this value's last. An empty stream still moves the
    // position by the gap.
    position.end_position = end_position + kPositionGap;
    position.num_tokens += num_tokens;
    bytes.resize(prefix_len);
}

std::unique_ptr<PostingsWriter> postings_writer_for_field(const FieldEntry& entry) {
    const FieldType& type = entry.field_type();
    const std::optional<IndexRecordOption> option = type.index_record_option();
    if (type.kind() == FieldTypeKind::JsonObject) {
        switch (option.value_or(IndexRecordOption::Basic)) {
            case IndexRecordOption::Basic: return std::make_unique<JsonPostingsWriter<DocIdRecorder>>();
            case IndexRecordOption::WithFreqs: return std::make_unique<JsonPostingsWriter<TermFrequencyRecorder>>();
            case IndexRecordOption::WithFreqsAndPositions:
                return std::make_unique<JsonPostingsWriter<TfAndPositionRecorder>>();
        }
    }
    if (type.kind() == FieldTypeKind::Text && option) {
        switch (*option) {
            // Leaves the switch for the doc-id writer below, which also serves text without a
            // record option and the other non-JSON kinds.
            case IndexRecordOption::Basic: break;
            case IndexRecordOption::WithFreqs:
                return std::make_unique<SpecializedPostingsWriter<TermFrequencyRecorder>>();
            case IndexRecordOption::WithFreqsAndPositions:
                return std::make_unique<SpecializedPostingsWriter<TfAndPositionRecorder>>();
        }
    }
    return std::make_unique<SpecializedPostingsWriter<DocIdRecorder>>();
}

PerFieldPostingsWriter PerFieldPostingsWriter::for_schema(const Schema& schema) {
    PerFieldPostingsWriter out;
    // get_for_field indexes this list by field id, so the writers must be in the schema's field
    // order.
    for (const FieldEntry& entry : schema.fields()) out.m_writers.push_back(postings_writer_for_field(entry));
    return out;
}

std::expected<void, FendraError> serialize_postings(const IndexingContext& ctx, const Schema& schema,
                                                    PerFieldPostingsWriter& writers,
                                                    const FieldNormReaders* fieldnorm_readers,
                                                    const indexer::DocIdMapping* mapping,
                                                    InvertedIndexSerializer& serializer) {
    // JSON paths are numbered in the byte order of their text.
    std::vector<std::pair<std::string_view, std::uint32_t>> paths(ctx.path_to_unordered_id.begin(),
                                                                  ctx.path_to_unordered_id.end());
    // Paths are unique map keys, so the ids never decide the order. If "b" was seen first (id 0)
    // and "a" second (id 1), the sorted list is a, b and unordered_to_ordered becomes {1, 0}.
    std::sort(paths.begin(), paths.end());
    std::vector<std::uint32_t> unordered_to_ordered(paths.size());
    std::vector<std::string> ordered_id_to_path;
    ordered_id_to_path.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        FENDRA_CHECK(paths[i].second < paths.size(), "assertion failed: unordered path id < path count");
        unordered_to_ordered[paths[i].second] = static_cast<std::uint32_t>(i);
        ordered_id_to_path.emplace_back(paths[i].first);
    }

    // Every term of the segment: megabytes, given back to the system when the segment is written.
    MappedVector<TermAddr> term_addrs;
    term_addrs.reserve(ctx.term_index.len());
    ctx.term_index.for_each([&](std::span<const std::uint8_t> key, stacker::Addr addr) {
        // Must come before the header is read and cut off below.
        FENDRA_CHECK(key.size() >= kTermHeaderSize, "assertion failed: term key holds its header");
        const Field field{load_u32_be(key.data())};
        if (schema.entry(field).field_type().kind() == FieldTypeKind::JsonObject) {
            FENDRA_CHECK(key.size() >= kTermHeaderSize + 4 + 1, "assertion failed: JSON term key holds its path id");
            const std::uint32_t unordered = load_u32_be(key.data() + kTermHeaderSize);
            FENDRA_CHECK(unordered < unordered_to_ordered.size(), "assertion failed: JSON path id is known");
            // The path id is left out of the term bytes and kept as its sorted number, since order
            // of first sight would put the paths out of text order.
            term_addrs.push_back(TermAddr{field, unordered_to_ordered[unordered], key.subspan(kTermHeaderSize + 4),
                                          addr});
        } else {
            // A constant path id leaves the order within such a field to the term bytes.
            term_addrs.push_back(TermAddr{field, 0, key.subspan(kTermHeaderSize), addr});
        }
        // Taken from the stripped value bytes, not the whole key, whose header is the same across
        // a field and would waste the prefix.
        TermAddr& added = term_addrs.back();
        added.prefix = {term_word(added.term, 0), term_word(added.term, 8)};
    });
    sort_term_addrs(term_addrs);

    std::size_t begin = 0;
    // Sorting made each field's terms one contiguous run: fields 0, 0, 2 give the ranges [0, 2)
    // and [2, 3). Field 1, having no terms, is not opened in the serializer at all. An error
    // returns at once, leaving later fields unwritten; closing the serializer itself is left to
    // the caller.
    while (begin < term_addrs.size()) {
        const Field field = term_addrs[begin].field;
        std::size_t end = begin;
        while (end < term_addrs.size() && term_addrs[end].field == field) ++end;
        PostingsWriter& writer = writers.get_for_field(field);
        std::optional<FieldNormReader> norms;
        if (fieldnorm_readers != nullptr) norms = TRY(fieldnorm_readers->get_field(field));
        auto field_serializer = TRY(serializer.new_field(field, writer.total_num_tokens(), std::move(norms)));
        TRY(writer.serialize(std::span(term_addrs).subspan(begin, end - begin), ordered_id_to_path, mapping, ctx,
                             field_serializer));
        TRY(std::move(field_serializer).close());
        begin = end;
    }
    return {};
}

}  // namespace fendra
