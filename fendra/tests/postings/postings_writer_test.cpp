/*
 * Checks the path from single term occurrences to finished inverted-index bytes. Occurrences enter
 * through `subscribe` or `index_text`, which grow VInt lists in the arena of an `IndexingContext`
 * and keep one record per term in its table. `serialize_postings` then writes the terms in order
 * through the serializer of `SegmentFiles`, and `written_terms` reads them back. Some tests stop
 * at the recorder lists, others compare the files, and two run the same input along two routes. In
 * expected bytes a VInt carries seven bits per byte and its last byte has 0x80 set, so 5 is 0x85.
 */
#include "fendra/src/postings/postings_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "fendra/src/log/log.hpp"
#include "fendra/src/postings/json_postings_writer.hpp"
#include "fendra/src/termdict/term_dictionary.hpp"
#include "fendra/tests/postings/postings_test_support.hpp"

namespace fendra {
namespace {

using testing::Bytes;
using testing::SegmentFiles;

// Builds the key under which a text term sits in the term index. The bytes are copied out because
// `term` ends with this function.
Bytes text_key(Field field, std::string_view text) {
    const Term term = Term::from_field_text(field, text);
    return Bytes(term.serialized().begin(), term.serialized().end());
}

// Returns the raw list of one term. `recorder_type` only supplies the type `R`, which must be the
// recorder the key was written with, and the key must be present because the lookup result is
// dereferenced unchecked.
Bytes list_of(const IndexingContext& ctx, const Bytes& key, auto recorder_type) {
    using R = decltype(recorder_type);
    const R recorder = *ctx.term_index.get<R>(key);
    Bytes out;
    recorder.stack.read_to_end(ctx.arena, out);
    return out;
}

TEST(Recorders, ListsHoldDeltasFrequenciesAndPositionsAsSpecified) {
    IndexingContext ctx(16);
    SpecializedPostingsWriter<TermFrequencyRecorder> freq;
    SpecializedPostingsWriter<TfAndPositionRecorder> pos;
    SpecializedPostingsWriter<DocIdRecorder> basic;
    const Bytes f = text_key(Field{1}, "t");
    const Bytes p = text_key(Field{2}, "t");
    const Bytes b = text_key(Field{0}, "t");
    // Three occurrences in document 0 and one in document 5. All writers share one context; their
    // keys differ by field, so the records stay apart.
    for (std::uint32_t position : {2u, 7u, 9u}) {
        freq.subscribe(0, position, f, ctx);
        pos.subscribe(0, position, p, ctx);
        basic.subscribe(0, position, b, ctx);
    }
    freq.subscribe(5, 4, f, ctx);
    pos.subscribe(5, 4, p, ctx);
    basic.subscribe(5, 4, b, ctx);

    // Delta 0, frequency 3, delta 5. The frequency of document 5 is not in the list yet, because a
    // document's count is appended only when the next one opens; until then it stays in
    // `current_tf`, here 1.
    EXPECT_EQ(list_of(ctx, f, TermFrequencyRecorder{}), (Bytes{0x80, 0x83, 0x85}));
    EXPECT_EQ(ctx.term_index.get<TermFrequencyRecorder>(f)->current_tf, 1u);
    EXPECT_EQ(ctx.term_index.get<TermFrequencyRecorder>(f)->doc_freq, 2u);
    // Positions are stored plus one, which leaves 0 free as the end mark of a document: 2, 7, 9
    // become 0x83, 0x88, 0x8A, followed by 0x80. Document 5 then adds delta 0x85 and position 4 as
    // 0x85, with no end mark while it is still open.
    EXPECT_EQ(list_of(ctx, p, TfAndPositionRecorder{}), (Bytes{0x80, 0x83, 0x88, 0x8A, 0x80, 0x85, 0x85}));
    EXPECT_EQ(list_of(ctx, b, DocIdRecorder{}), (Bytes{0x80, 0x85}));
    EXPECT_EQ(freq.total_num_tokens(), 4u);
}

// The stored record of one term, at an odd address as in the term index, and its list.
struct StoredRecord {
    // The extra leading byte shifts the record off its natural alignment, so it may be accessed
    // only through `memcpy` or code that allows unaligned addresses.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(1 + sizeof(TfAndPositionRecorder));
    stacker::MemoryArena arena;

    std::uint8_t* value() { return bytes.data() + 1; }
    TfAndPositionRecorder record() const {
        TfAndPositionRecorder r;
        std::memcpy(&r, bytes.data() + 1, sizeof r);
        return r;
    }
    Bytes list() const {
        Bytes out;
        record().stack.read_to_end(arena, out);
        return out;
    }
};

// The in-place update writes what copying the whole record out, updating and copying it back writes: the same
// list bytes (also where a VInt crosses the end of a block) and the same record, whether the occurrence opens a
// document or not, for every VInt length of deltas and positions, and for a position that wraps to the end mark.
TEST(Recorders, RecordingInPlaceWritesWhatTheWholeRecordUpdateWrites) {
    using Step = std::pair<std::uint32_t, std::uint32_t>;  // doc, position
    // Values on both sides of each VInt length change. Positions are stored plus one, so 126 still
    // takes one byte (127) and 127 takes two (128); 0xFFFFFFFF wraps to 0, the value of the end
    // mark.
    const std::uint32_t edges[] = {0, 1, 126, 127, 128, (1u << 14) - 2, (1u << 14) - 1, 1u << 14, (1u << 21) - 1,
                                   1u << 21, (1u << 28) - 1, 1u << 28, 0xFFFFFFFEu, 0xFFFFFFFFu};
    std::vector<std::pair<std::string, std::vector<Step>>> cases;
    {
        std::vector<Step> one_doc;
        // Positions reach 4999 * 37 = 184963, so this single document moves from one-byte to
        // three-byte VInts.
        for (std::uint32_t p = 0; p < 5000; ++p) one_doc.emplace_back(3, p * 37);
        cases.emplace_back("many positions in one document", one_doc);
        std::vector<Step> doc_each;
        for (std::uint32_t d = 1; d < 3000; ++d) doc_each.emplace_back(d * 5, d % 7);
        cases.emplace_back("a new document at every occurrence", doc_each);
        std::vector<Step> edge_values;
        std::uint32_t doc = 0;
        for (std::uint32_t delta : edges) {
            // Document ids must grow, so a zero delta is left out, as is one whose sum would wrap
            // around 32 bits. This drops the two largest edges as deltas, while they are still
            // used as positions.
            if (delta == 0 || doc + delta < doc) continue;
            doc += delta;
            for (std::uint32_t position : edges) edge_values.emplace_back(doc, position);
        }
        cases.emplace_back("VInt edges of deltas and positions", edge_values);
        std::mt19937 rng(5);
        std::vector<Step> mixed;
        doc = 0;
        for (int i = 0; i < 20000; ++i) {
            // About one step in three opens a new document, with mostly small gaps and now and
            // then one of up to 300000. The other steps add to the document that is already open.
            if (rng() % 3 == 0) doc += 1 + (rng() % 4 == 0 ? rng() % 300000 : rng() % 3);
            mixed.emplace_back(doc, rng() % 5 == 0 ? rng() : rng() % 600);
        }
        cases.emplace_back("random mix", mixed);
    }
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        StoredRecord in_place;
        StoredRecord whole;
        // Both records start from the same state, document 0 open with position 9. Each has its
        // own arena, so that the same sequence of appends can lead to the same record bytes in
        // both.
        for (StoredRecord* r : {&in_place, &whole}) {
            TfAndPositionRecorder first;
            first.new_doc(0, r->arena);
            first.record_position(9, r->arena);
            std::memcpy(r->value(), &first, sizeof first);
        }
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto [doc, position] = steps[i];
            TfAndPositionRecorder::record_at(in_place.value(), doc, position, in_place.arena);
            record_whole<TfAndPositionRecorder>(whole.value(), doc, position, whole.arena);
            // Comparing after every step names the first one that diverges. The lists live in the
            // arenas, outside these bytes, so they are compared separately after the loop.
            ASSERT_EQ(in_place.bytes, whole.bytes) << "step " << i;
        }
        EXPECT_EQ(in_place.list(), whole.list());
        // Guards the test itself: with too few blocks the list would hardly exercise writes across
        // the end of a block.
        EXPECT_GT(in_place.record().stack.num_blocks, 3u);
    }
}

// A token stream over fixed tokens.
class FixedTokens final : public TokenStream {
public:
    // `m_next` is one past the current token, so `advance()` must have returned true before
    // `token()` or `token_mut()` is called. Before the first call, or after the stream has ended,
    // the index would be out of range.
    explicit FixedTokens(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}
    bool advance() override { return ++m_next <= m_tokens.size(); }
    const Token& token() const override { return m_tokens[m_next - 1]; }
    Token& token_mut() override { return m_tokens[m_next - 1]; }

private:
    std::vector<Token> m_tokens;
    std::size_t m_next = 0;
};

Token token(std::string text, std::uint64_t position) {
    Token t;
    t.text = std::move(text);
    t.position = position;
    return t;
}

// The (doc, tf, positions) the serializer received per dictionary key, read back from the written files.
struct Written {
    std::vector<std::string> keys;
    std::map<std::string, Bytes> postings;  // key -> the term's postings bytes
};

// Collects a field's terms in dictionary order, with the postings bytes of each. The field must
// have a section in the term file, since the result of `open_read` is dereferenced.
Written written_terms(const SegmentFiles& files, Field field) {
    Written out;
    const TermDictionary dict = MUST(TermDictionary::open_typed(*files.terms().open_read(field.id)));
    const Bytes all = files.postings_of(field);
    auto stream = dict.range().into_stream();
    while (MUST(stream.advance())) {
        const std::string key(stream.key().begin(), stream.key().end());
        out.keys.push_back(key);
        const ByteRange r = stream.value().postings_range;
        // `postings_range` counts from the end of the eight-byte section header, hence the 8 on
        // both ends.
        out.postings[key] = Bytes(all.begin() + 8 + r.start, all.begin() + 8 + r.end);
    }
    return out;
}

TEST(SerializePostings, FieldsAndTermsComeInByteOrderWithTheirPostings) {
    const Schema schema = testing::three_option_schema();
    IndexingContext ctx(4);
    auto writers = PerFieldPostingsWriter::for_schema(schema);
    // Inserted out of order on purpose.
    for (const char* t : {"b", "abc", "ab"}) writers.get_for_field(Field{2}).subscribe(3, 0, text_key(Field{2}, t), ctx);
    // Term "x" occurs three times in document 0 and once in document 5, which gives the
    // frequencies 3 and 1 and the token count 4 checked below.
    for (std::uint32_t i = 0; i < 3; ++i) writers.get_for_field(Field{1}).subscribe(0, i, text_key(Field{1}, "x"), ctx);
    writers.get_for_field(Field{1}).subscribe(5, 0, text_key(Field{1}, "x"), ctx);

    SegmentFiles files(schema);
    ASSERT_TRUE(serialize_postings(ctx, schema, writers, nullptr, nullptr, files.serializer()).has_value());
    files.close();
    const Written f1 = written_terms(files, Field{1});
    EXPECT_EQ(f1.keys, std::vector<std::string>{"x"});
    EXPECT_EQ(f1.postings.at("x"), (Bytes{0x80, 0x85, 0x83, 0x81}));  // docs 0, 5 with frequencies 3, 1
    const Written f2 = written_terms(files, Field{2});
    EXPECT_EQ(f2.keys, (std::vector<std::string>{"ab", "abc", "b"}));
    // Field 1 was written before field 2 whatever the insertion order; field 0 got no section at all.
    EXPECT_FALSE(files.postings().open_read(0).has_value());
    EXPECT_LT(files.postings().open_read(1)->start(), files.postings().open_read(2)->start());
    // Token count header.
    EXPECT_EQ(files.postings_of(Field{1})[0], 4);
}

// Terms that share their first 8 or 16 bytes, that are prefixes of one another, or that hold 0x00 and 0xFF bytes,
// in two fields: each field's dictionary lists its terms in byte order, each with its own postings.
TEST(SerializePostings, TermsSharingLongPrefixesComeInByteOrder) {
    const Schema schema = testing::three_option_schema();
    IndexingContext ctx(16);
    auto writers = PerFieldPostingsWriter::for_schema(schema);
    // Strings with an embedded zero byte are built with an explicit length; from a plain literal
    // they would stop at the zero and turn into one of the shorter terms.
    std::vector<std::string> terms = {"abcdefgh", std::string("abcdefgh\0", 9), "abcdefg", "abcdefgh\x01",
                                      "abcdefgh\xFF", "abcdefghi", "\xFF", std::string("\0", 1), "abcdefgg\xFF\xFF",
                                      "abcdefghijklmnop", "abcdefghijklmnoq", std::string("abcdefghijklmnop\0", 17)};
    std::mt19937 rng(11);
    // The suffixes mix the lowest and highest byte values with letters, so a comparison that
    // treats bytes as signed, or that ignores length after a zero byte, would give another order.
    const char alphabet[] = {'a', 'b', '\0', '\xFF'};
    for (int i = 0; i < 600; ++i) {
        std::string t = i % 3 == 0 ? "abcdefgh" : i % 3 == 1 ? "abcdefghijklmnop" : "";
        const std::size_t extra = 1 + rng() % 6;
        for (std::size_t k = 0; k < extra; ++k) t.push_back(alphabet[rng() % 4]);
        terms.push_back(t);
    }
    // `std::string` compares its characters as unsigned bytes, so this map's own order is the byte
    // order the dictionary has to show.
    std::map<std::string, std::uint32_t> expected;  // term -> its one document, in byte order
    for (std::size_t i = 0; i < terms.size(); ++i) {
        // Ids stay below 100, so each fits a one-byte VInt and can be compared below as `0x80 |
        // doc`.
        const auto doc = static_cast<std::uint32_t>(i % 100);
        // The random terms can repeat. Only the first copy is indexed, which keeps each term at
        // exactly one document.
        if (!expected.try_emplace(terms[i], doc).second) continue;
        writers.get_for_field(Field{2}).subscribe(doc, 0, text_key(Field{2}, terms[i]), ctx);
        writers.get_for_field(Field{0}).subscribe(doc, 0, text_key(Field{0}, terms[i]), ctx);
    }
    SegmentFiles files(schema);
    ASSERT_TRUE(serialize_postings(ctx, schema, writers, nullptr, nullptr, files.serializer()).has_value());
    files.close();
    std::vector<std::string> in_order;
    for (const auto& [term, doc] : expected) in_order.push_back(term);
    for (const Field field : {Field{0}, Field{2}}) {
        SCOPED_TRACE(field.id);
        const Written w = written_terms(files, field);
        EXPECT_EQ(w.keys, in_order);
        for (const auto& [term, doc] : expected) {
            ASSERT_TRUE(w.postings.contains(term));
            // A single document: its id as a VInt leads the term's postings.
            EXPECT_EQ(w.postings.at(term).front(), 0x80 | doc);
        }
    }
}

TEST(SerializePostings, MappingRenumbersEachTermsDocumentsInIncreasingOrder) {
    const Schema schema = testing::three_option_schema();
    IndexingContext ctx(16);
    auto writers = PerFieldPostingsWriter::for_schema(schema);
    auto& pos = writers.get_for_field(Field{2});
    pos.subscribe(0, 1, text_key(Field{2}, "t"), ctx);
    pos.subscribe(0, 4, text_key(Field{2}, "t"), ctx);
    pos.subscribe(2, 7, text_key(Field{2}, "t"), ctx);
    // The vector lists the old id for each new one: new 0 is old 2, and new 2 is old 0.
    const auto reverse = indexer::doc_id_mapping_from_new_to_old({2, 1, 0});

    SegmentFiles files(schema);
    ASSERT_TRUE(serialize_postings(ctx, schema, writers, nullptr, &reverse, files.serializer()).has_value());
    files.close();
    // New doc 0 (old 2) with tf 1, new doc 2 (old 0) with tf 2.
    EXPECT_EQ(written_terms(files, Field{2}).postings.at("t"), (Bytes{0x80, 0x82, 0x81, 0x82}));
    // Positions follow their documents: 7, then 1 and 4 as deltas 1, 3.
    EXPECT_EQ(files.positions_of(Field{2}), (Bytes{0x80, 0x87, 0x81, 0x83}));
}

TEST(IndexText, PositionsContinueAcrossValuesAndOverlongTokensAreDropped) {
    std::vector<std::string> warnings;
    // The sink refers to the local `warnings`, so it has to be reset before the test ends;
    // otherwise a later log call would write to a destroyed vector.
    log::set_sink([&](log::Level, std::string_view target, std::string_view message) {
        if (target == "fendra::postings::postings_writer") warnings.emplace_back(message);
    });
    IndexingContext ctx(16);
    SpecializedPostingsWriter<TfAndPositionRecorder> writer;
    Term term = Term::from_field_text(Field{2}, "");
    IndexingPosition position;
    // "a", "b" and "c" take positions 0 to 2, and the 65531-byte token is dropped. "c" ends at 3
    // and `end_position` becomes 4, so "d" in the next value is not adjacent to "c".
    FixedTokens first({token("a", 0), token(std::string(65531, 'x'), 1), token("b", 1), token("c", 2)});
    writer.index_text(0, first, term, ctx, position);
    EXPECT_EQ(position.end_position, 4u);
    FixedTokens second({token("d", 0), token(std::string(65530, 'y'), 1)});
    writer.index_text(0, second, term, ctx, position);
    log::set_sink({});

    // Counts a, b, c, d and the 65530-byte token, which is exactly at the limit and therefore
    // kept. The dropped token is not counted.
    EXPECT_EQ(position.num_tokens, 5u);
    EXPECT_EQ(writer.total_num_tokens(), 5u);
    EXPECT_TRUE(term.is_empty_value());  // the prefix is restored
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "A token exceeding MAX_TOKEN_LEN (65531>65530) was dropped. Search for MAX_TOKEN_LEN in the "
              "documentation for more information.");
    // "d" is at 4, the 65530-byte token at 5.
    EXPECT_EQ(list_of(ctx, text_key(Field{2}, "d"), TfAndPositionRecorder{}), (Bytes{0x80, 0x85}));
    EXPECT_EQ(list_of(ctx, text_key(Field{2}, std::string(65530, 'y')), TfAndPositionRecorder{}),
              (Bytes{0x80, 0x86}));
}

// Every term's list and counts in `ctx`, by key.
template <typename R>
std::map<Bytes, std::tuple<Bytes, std::uint32_t, std::uint32_t>> lists_of(const IndexingContext& ctx) {
    // Keying the result by term makes it independent of the order in which the hash table is
    // walked. A recorder that gives no document frequency counts as 0, on both sides of the
    // comparison.
    std::map<Bytes, std::tuple<Bytes, std::uint32_t, std::uint32_t>> out;
    ctx.term_index.for_each([&](std::span<const std::uint8_t> key, stacker::Addr addr) {
        const R recorder = ctx.term_index.read<R>(addr);
        Bytes list;
        recorder.stack.read_to_end(ctx.arena, list);
        out[Bytes(key.begin(), key.end())] = {list, recorder.current_doc, recorder.term_doc_freq().value_or(0)};
    });
    return out;
}

// The writer's own index_text looks terms up a few tokens behind the tokenizer; it must record exactly what the
// plain one-term-at-a-time loop records: same terms, lists, positions and counts, whether the stream is shorter
// than the look-ahead, repeats a term within it, drops tokens in the middle or makes the table grow.
template <typename R>
void looking_ahead_records_what_one_term_at_a_time_does() {
    std::mt19937 rng(11);
    // Lengths on both sides of 8 and 16 end the stream at different points of the look-ahead, and
    // 0 checks that nothing is recorded at all. The 3000-token streams bring enough distinct words
    // to outgrow the initial table.
    for (const std::size_t stream_len : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 40u, 3000u}) {
        SCOPED_TRACE(stream_len);
        IndexingContext plain_ctx(16);
        IndexingContext ahead_ctx(16);
        SpecializedPostingsWriter<R> plain;
        SpecializedPostingsWriter<R> ahead;
        Term plain_term = Term::from_field_text(Field{2}, "");
        Term ahead_term = Term::from_field_text(Field{2}, "");
        // The position state is fresh for each document but shared by its two values, so the
        // second value also checks that positions continue correctly from the first.
        for (std::uint32_t doc = 0; doc < 3; ++doc) {
            IndexingPosition plain_position;
            IndexingPosition ahead_position;
            for (int value = 0; value < 2; ++value) {
                std::vector<Token> tokens;
                for (std::size_t i = 0; i < stream_len; ++i) {
                    // Mostly a few frequent words, so a term often comes again while its earlier copy is queued.
                    const std::uint32_t rank = rng() % 4 == 0 ? rng() % 5000 : rng() % 6;
                    Token t = token("w" + std::to_string(rank), i);
                    if (rng() % 97 == 0) t.text.assign(65531, 'x');  // dropped
                    // A longer token moves the end position, which the next value starts from.
                    if (rng() % 13 == 0) t.position_length = 3;
                    tokens.push_back(std::move(t));
                }
                // Each route gets its own copy of the tokens, because a stream is used up by
                // reading and its tokens can be changed through `token_mut()`.
                FixedTokens plain_tokens(tokens);
                FixedTokens ahead_tokens(tokens);
                // The qualified name switches off virtual dispatch, so this runs the base class
                // loop, while the call below runs the writer's own override.
                plain.PostingsWriter::index_text(doc, plain_tokens, plain_term, plain_ctx, plain_position);
                ahead.index_text(doc, ahead_tokens, ahead_term, ahead_ctx, ahead_position);
                ASSERT_EQ(ahead_position.end_position, plain_position.end_position);
                ASSERT_EQ(ahead_position.num_tokens, plain_position.num_tokens);
                EXPECT_TRUE(ahead_term.is_empty_value());
            }
        }
        EXPECT_EQ(ahead.total_num_tokens(), plain.total_num_tokens());
        EXPECT_EQ(ahead_ctx.term_index.len(), plain_ctx.term_index.len());
        // Equal capacity shows that the look-ahead does not make the table grow further than the
        // plain loop does.
        EXPECT_EQ(ahead_ctx.term_index.capacity(), plain_ctx.term_index.capacity());
        EXPECT_EQ(lists_of<R>(ahead_ctx), lists_of<R>(plain_ctx));
        if (stream_len > 0) {
            EXPECT_GT(plain.total_num_tokens(), 0u);
        }
    }
}

TEST(IndexText, LookingAheadRecordsWhatOneTermAtATimeDoesForEveryRecorder) {
    // Silences the warnings for the overlong tokens that the generated streams contain.
    log::set_sink([](log::Level, std::string_view, std::string_view) {});
    looking_ahead_records_what_one_term_at_a_time_does<TfAndPositionRecorder>();
    looking_ahead_records_what_one_term_at_a_time_does<TermFrequencyRecorder>();
    looking_ahead_records_what_one_term_at_a_time_does<DocIdRecorder>();
    log::set_sink({});
}

// The two keys differ only in their last byte, far beyond the limit. Cutting them would make them
// equal and put documents 0 and 1 under one term, so both are dropped and neither counts as a
// token.
TEST(SpecializedPostingsWriter, TermsLongerThanTheKeyLimitAreNeverMergedByTheCut) {
    IndexingContext ctx(16);
    SpecializedPostingsWriter<DocIdRecorder> writer;
    Bytes long_a = text_key(Field{0}, std::string(70000, 'k'));
    Bytes long_b = long_a;
    long_b.back() = 'z';
    writer.subscribe(0, 0, long_a, ctx);
    writer.subscribe(1, 0, long_b, ctx);
    EXPECT_EQ(ctx.term_index.len(), 0u);
    EXPECT_EQ(writer.total_num_tokens(), 0u);
}

// Lays out a JSON key by hand: field 3 in four big-endian bytes, the code 'j', the path id in four
// big-endian bytes, the leaf's type code and the value. Path id 1 gives 0, 0, 0, 1.
Bytes json_key(std::uint32_t path_id, TermType type, std::span<const std::uint8_t> value) {
    Bytes key = {0, 0, 0, 3, 'j'};
    for (int i = 3; i >= 0; --i) key.push_back(static_cast<std::uint8_t>(path_id >> (8 * i)));
    key.push_back(term_type_code(type));
    key.insert(key.end(), value.begin(), value.end());
    return key;
}

TEST(JsonPostingsWriter, KeysAreThePathThenTheLeafAndNonTextTermsCarryNoFrequencies) {
    const Schema schema = testing::three_option_schema();
    IndexingContext ctx(16);
    auto writers = PerFieldPostingsWriter::for_schema(schema);
    PostingsWriter& json = writers.get_for_field(Field{3});
    // Ids are given in order of first use, so "b" gets 0 and "a" gets 1. The order of ids thus
    // disagrees with the order of paths, and the dictionary must follow the paths.
    const std::uint32_t b = ctx.get_or_allocate_path_id("b");
    const std::uint32_t a = ctx.get_or_allocate_path_id("a");
    // The literal is split because `\x01c` would be read as one longer hex escape. The explicit
    // length 3 covers 0x01 and "c".
    const std::uint32_t a_sub = ctx.get_or_allocate_path_id(std::string("a\x01" "c", 3));
    const std::uint32_t zero = ctx.get_or_allocate_path_id(std::string("z\0z", 3));
    EXPECT_EQ(a, 1u);
    // Text leaves through index_text with a path prefix.
    Term prefix = Term::wrap(json_key(a, TermType::Str, {}));
    IndexingPosition position;
    FixedTokens tokens({token("x", 0), token("y", 1)});
    json.index_text(0, tokens, prefix, ctx, position);
    const Bytes seven = {0, 0, 0, 0, 0, 0, 0, 7};
    json.subscribe(0, 0, json_key(b, TermType::U64, seven), ctx);
    json.subscribe(0, 0, json_key(a_sub, TermType::Str, testing::bytes_of("w")), ctx);
    json.subscribe(0, 0, json_key(zero, TermType::Str, testing::bytes_of("v")), ctx);
    // Two tokens from `index_text` plus three direct `subscribe` calls; the number counts as a
    // token as well.
    EXPECT_EQ(json.total_num_tokens(), 5u);

    SegmentFiles files(schema);
    ASSERT_TRUE(serialize_postings(ctx, schema, writers, nullptr, nullptr, files.serializer()).has_value());
    files.close();
    const Written w = written_terms(files, Field{3});
    using namespace std::string_literals;
    // In the dictionary the path itself replaces its id, followed by a zero byte, the type code
    // and the value. A zero byte within a path is written as the character '0', so "z\0z" becomes
    // "z0z" and the first zero still marks the path's end.
    const std::vector<std::string> expected = {"a\0sx"s, "a\0sy"s, "a\x01" "c\0sw"s, "b\0u"s + std::string(7, '\0') + "\x07",
                                               "z0z\0sv"s};
    EXPECT_EQ(w.keys, expected);
    // Text term: delta 0 and frequency 1; the number: delta 0 only.
    EXPECT_EQ(w.postings.at(expected[0]), (Bytes{0x80, 0x81}));
    // The field records positions, yet the number's postings have no frequency byte after the
    // delta.
    EXPECT_EQ(w.postings.at(expected[3]), Bytes{0x80});
}

}  // namespace
}  // namespace fendra
