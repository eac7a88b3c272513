// JSON leaves into terms: paths, dotted keys, arrays, positions per path, and the values that give no term.
#include "fendra/src/indexer/json_indexing.hpp"

#include <gtest/gtest.h>

#include "fendra/src/tokenizer/tokenizer_manager.hpp"
#include "fendra/tests/indexer/indexer_test_support.hpp"

namespace fendra::indexer {
namespace {

using namespace fendra::indexer::testing;
using namespace std::string_literals;

// Feeds small hand-built objects to index_json_values and compares the exact terms that reach a
// recording writer. object() builds an input, and index() runs it against a new writer, context
// and state, then returns the occurrences with the paths listed by id. Expected keys name a path
// by its id, so they depend on the order in which the leaves are visited. The refusal test calls
// the indexer directly, because index() expects success.
FieldEntry json_entry(bool expand_dots) {
    JsonObjectOptions options;
    options.indexing = TextFieldIndexing{IndexRecordOption::WithFreqsAndPositions, true, "default"};
    options.expand_dots_enabled = expand_dots;
    return FieldEntry::create("attrs", FieldType::json_object(options));
}

// Keys arrive as C strings, so one holding a zero byte would be cut there; such a key has to go
// through insert as a std::string.
ObjectValue object(std::initializer_list<std::pair<const char*, OwnedValue>> entries) {
    ObjectValue o;
    for (const auto& [k, v] : entries) o.insert(k, v);
    return o;
}

struct Indexed {
    // Each entry is document, position and term key. Tests compare whole vectors, so the order of
    // the entries counts too.
    std::vector<Occurrence> occurrences;
    std::vector<std::string> paths;  // by unordered id
};

// All values belong to the one document `doc`. Nothing carries over between calls, so path ids
// start from 0 each time.
Indexed index(const std::vector<OwnedValue>& values, bool expand_dots = false, std::uint32_t doc = 0) {
    RecordingPostingsWriter writer;
    IndexingContext ctx(16);
    JsonIndexingState state;
    Analyzer analyzer = *tokenizer_manager_default().get("default");
    std::vector<const OwnedValue*> pointers;
    for (const OwnedValue& v : values) pointers.push_back(&v);
    EXPECT_TRUE(index_json_values(doc, Field{2}, json_entry(expand_dots), pointers, analyzer, writer, ctx, state));
    Indexed out{writer.occurrences, {}};
    // Sized before filling because ids serve as indexes: they must run from 0 to size - 1 without
    // gaps.
    out.paths.resize(ctx.path_to_unordered_id.size());
    for (const auto& [path, id] : ctx.path_to_unordered_id) out.paths[id] = path;
    return out;
}

TEST(JsonIndexing, NestedKeysMakeOnePathPerLeaf) {
    const Indexed r = index({OwnedValue(object({{"a", OwnedValue(object({{"b", OwnedValue(std::uint64_t{1})}}))}}))});
    // The literal is split because a hex escape takes every hex digit after it: "\x01b" would be
    // the single byte 0x1B.
    ASSERT_EQ(r.paths, std::vector<std::string>{"a\x01" "b"});
    EXPECT_EQ(r.occurrences, (std::vector<Occurrence>{{0, 0, json_key(2, 0, 'u', u64_be(1))}}));
}

TEST(JsonIndexing, ExpandDotsSplitsDottedKeys) {
    const OwnedValue dotted(object({{"a.b", OwnedValue(true)}}));
    const OwnedValue nested(object({{"a", OwnedValue(object({{"b", OwnedValue(true)}}))}}));
    EXPECT_EQ(index({dotted}, true).paths, std::vector<std::string>{"a\x01" "b"});
    EXPECT_EQ(index({nested}, true).paths, std::vector<std::string>{"a\x01" "b"});
    // Without expansion the dot is an ordinary byte of one key, so this path differs from that of
    // the nested form.
    EXPECT_EQ(index({dotted}, false).paths, std::vector<std::string>{"a.b"});
}

TEST(JsonIndexing, TextPositionsContinueAcrossValuesOfOnePathAndRestartPerPath) {
    const OwnedValue texts(ArrayValue{OwnedValue("x y"), OwnedValue("z")});
    const Indexed r = index({OwnedValue(object({{"t", texts}, {"u", OwnedValue("w")}}))}, false, 4);
    ASSERT_EQ(r.paths, (std::vector<std::string>{"t", "u"}));
    // "x y" takes positions 0 and 1, and "z" gets 3 rather than 2: the gap keeps a phrase from
    // matching across two array values. "w" has path id 1 and starts again at 0.
    EXPECT_EQ(r.occurrences, (std::vector<Occurrence>{{4, 0, json_key(2, 0, 's', "x")},
                                                      {4, 1, json_key(2, 0, 's', "y")},
                                                      {4, 3, json_key(2, 0, 's', "z")},
                                                      {4, 0, json_key(2, 1, 's', "w")}}));
}

TEST(JsonIndexing, TwoObjectsOfOneFieldShareThePathPositions) {
    const Indexed r = index({OwnedValue(object({{"t", OwnedValue("a")}})), OwnedValue(object({{"t", OwnedValue("b")}}))});
    // The second object continues where the first stopped: "a" is at 0, the next free position is
    // 1, and the gap makes it 2.
    EXPECT_EQ(r.occurrences, (std::vector<Occurrence>{{0, 0, json_key(2, 0, 's', "a")}, {0, 2, json_key(2, 0, 's', "b")}}));
}

TEST(JsonIndexing, EveryLeafTypeGetsItsTypeByteAndValueBytes) {
    const Indexed r = index({OwnedValue(object({{"u", OwnedValue(std::uint64_t{7})},
                                                {"i", OwnedValue(std::int64_t{-1})},
                                                {"f", OwnedValue(-0.0)},
                                                {"o", OwnedValue(true)},
                                                {"d", OwnedValue(DateTime::from_timestamp_nanos(12'700'000'000))}}))});
    // Stops the test here if a leaf is missing, since the checks below index up to 4.
    ASSERT_EQ(r.occurrences.size(), 5u);
    // Objects keep their keys in byte order, so the ids follow d, f, i, o, u.
    ASSERT_EQ(r.paths, (std::vector<std::string>{"d", "f", "i", "o", "u"}));
    // 12.7 s is cut to whole seconds, 12'000'000'000 ns; adding 2^63 makes times before the epoch
    // sort below later ones as unsigned bytes.
    EXPECT_EQ(std::get<2>(r.occurrences[0]), json_key(2, 0, 'd', u64_be((1ULL << 63) + 12'000'000'000ULL)));
    // -0.0 has only its sign bit set, and a negative double has all its bits inverted, which gives
    // 0x7FFFFFFFFFFFFFFF.
    EXPECT_EQ(std::get<2>(r.occurrences[1]), json_key(2, 1, 'f', "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s));
    // -1 is all ones, and flipping the sign bit gives the same eight bytes as -0.0 above; the type
    // byte and path id keep the terms apart.
    EXPECT_EQ(std::get<2>(r.occurrences[2]), json_key(2, 2, 'i', "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s));
    EXPECT_EQ(std::get<2>(r.occurrences[3]), json_key(2, 3, 'o', u64_be(1)));
    EXPECT_EQ(std::get<2>(r.occurrences[4]), json_key(2, 4, 'u', u64_be(7)));
}

TEST(JsonIndexing, NullsAndEmptyObjectsGiveNoTerm) {
    const Indexed r = index({OwnedValue(object({{"n", OwnedValue(NullValue{})}, {"e", OwnedValue(ObjectValue{})}})),
                             OwnedValue(ObjectValue{})});
    EXPECT_TRUE(r.occurrences.empty());
    // A path gets an id only when a leaf yields a term, so "n" and "e" are not registered either.
    EXPECT_TRUE(r.paths.empty());
}

TEST(JsonIndexing, AZeroByteInAKeyStaysInThePath) {
    ObjectValue o;
    // The s suffix keeps all three bytes; a plain literal would end at the zero.
    o.insert("z\0z"s, OwnedValue(std::uint64_t{1}));
    EXPECT_EQ(index({OwnedValue(o)}).paths, std::vector<std::string>{"z\0z"s});
}

TEST(JsonIndexing, AValueThatIsNotAnObjectIsRefusedBeforeAnyTerm) {
    RecordingPostingsWriter writer;
    IndexingContext ctx(16);
    JsonIndexingState state;
    Analyzer analyzer = *tokenizer_manager_default().get("default");
    const OwnedValue good(object({{"a", OwnedValue("x")}}));
    const OwnedValue text("not an object");
    // The valid object comes first, so an empty writer afterwards shows that every value is
    // checked before any is indexed.
    const OwnedValue* values[] = {&good, &text};
    const auto r = index_json_values(0, Field{2}, json_entry(false), values, analyzer, writer, ctx, state);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Schema error: 'Expected a Json for field \"attrs\"'");
    EXPECT_TRUE(writer.occurrences.empty());
}

}  // namespace
}  // namespace fendra::indexer
