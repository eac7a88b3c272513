/*
 * Pins the binary form of stored values and documents: exact bytes, round trips, and the error
 * texts for damaged input. A value is a kind code followed by its payload, and a document is a
 * count followed by pairs of field id and value. The value tests go through two small helpers that
 * write and read a single value, while the document tests call the serializer directly with a
 * schema that decides which fields are written. The last test compares a direct read of a field's
 * first text with the full deserialisation, on intact and on damaged bytes.
 */
#include "fendra/src/schema/binary_document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "fendra/src/error/fendra_error.hpp"
#include "fendra/tests/hex.hpp"

namespace fendra {
namespace {

using testing::unhex;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If writing fails,
// the test is marked as failed and whatever was written so far is returned.
std::vector<std::uint8_t> encode(const OwnedValue& v) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(binary_value_serialize(out, v));
    return out;
}

// The kind code is read first and then handed to the payload reader, which continues on the same
// cursor. Bytes left over after the value are not checked here.
std::expected<OwnedValue, DeserializeError> decode(std::span<const std::uint8_t> bytes) {
    ByteCursor c(bytes);
    auto kind = value_kind_read(c);
    if (!kind) return std::unexpected(kind.error());
    return binary_value_deserialize(c, *kind);
}

// The first two numbers of each token are byte offsets into the text with the end excluded: "ola"
// is 0 to 3 and "mundo" is 4 to 9.
PreTokenizedString sample_pre_tokenized() {
    PreTokenizedString p;
    p.text = "ola mundo";
    p.tokens.push_back(Token{0, 3, 0, "ola", 1});
    p.tokens.push_back(Token{4, 9, 1, "mundo", 1});
    return p;
}

TEST(BinaryValue, GoldenBytes) {
    // An object's count covers keys and values together, so this single pair is written as 82, two
    // elements: the key as an ordinary text value, 00 81 61, and then the null, 0B.
    ObjectValue one;
    one.insert("a", OwnedValue(NullValue{}));
    IpAddrValue loopback;
    // The last octet is set, yet 01 comes first in the expected bytes: the address is written as
    // one little-endian 128-bit number.
    loopback.octets[15] = 1;
    struct Case {
        const char* name;
        OwnedValue value;
        const char* bytes;
    };
    // Counts and lengths are variable-length integers whose last byte has the high bit set, so 83
    // is 3 and 80 is 0. Numbers are little-endian. Doubles are remapped so that their unsigned
    // order follows their numeric order: for a positive value the sign bit is flipped, for a
    // negative one all bits are. 1.0 is 3FF0000000000000 and becomes BFF0000000000000, written as
    // 00 00 00 00 00 00 F0 BF; -0.0 becomes 7FFFFFFFFFFFFFFF, just below 0.0 at 8000000000000000.
    const Case cases[] = {
        {"text", OwnedValue("abc"), "00 83 61 62 63"},
        {"u64 1", OwnedValue(std::uint64_t{1}), "01 01 00 00 00 00 00 00 00"},
        {"i64 -2", OwnedValue(std::int64_t{-2}), "02 FE FF FF FF FF FF FF FF"},
        {"f64 1.0", OwnedValue(1.0), "06 00 00 00 00 00 00 F0 BF"},
        {"f64 -1.0", OwnedValue(-1.0), "06 FF FF FF FF FF FF 0F 40"},
        {"f64 0.0", OwnedValue(0.0), "06 00 00 00 00 00 00 00 80"},
        {"f64 -0.0", OwnedValue(-0.0), "06 FF FF FF FF FF FF FF 7F"},
        {"true", OwnedValue(true), "09 01"},
        {"null", OwnedValue(NullValue{}), "0B"},
        {"empty array", OwnedValue(ArrayValue{}), "0C 80"},
        {"empty object", OwnedValue(ObjectValue{}), "0D 80"},
        {"object a: null", OwnedValue(one), "0D 82 00 81 61 0B"},
        {"ip ::1", OwnedValue(loopback), "0A 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"date 1500 ns is 1 us", OwnedValue(DateTime::from_timestamp_nanos(1500)), "05 01 00 00 00 00 00 00 00"},
        {"date -1500 ns is -1 us", OwnedValue(DateTime::from_timestamp_nanos(-1500)), "05 FF FF FF FF FF FF FF FF"},
        {"facet", OwnedValue(FacetValue{std::string("a\0b", 3)}), "03 83 61 00 62"},
        {"bytes", OwnedValue(BytesValue{{1, 2}}), "04 82 01 02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.value), unhex(c.bytes));
    }
}

TEST(BinaryValue, RoundTripsEveryKind) {
    // The fixed seed makes the engine give the same sequence on every run, so a failure can be
    // repeated.
    std::mt19937_64 rng(11);
    ObjectValue nested;
    nested.insert("z", OwnedValue(ArrayValue{OwnedValue(std::int64_t{-5}), OwnedValue(sample_pre_tokenized())}));
    nested.insert("b", OwnedValue("x"));
    std::vector<OwnedValue> values = {
        OwnedValue(NullValue{}),
        OwnedValue(""),
        OwnedValue("ção"),
        OwnedValue(std::numeric_limits<std::uint64_t>::max()),
        OwnedValue(std::numeric_limits<std::int64_t>::min()),
        OwnedValue(std::numeric_limits<double>::quiet_NaN()),
        OwnedValue(std::bit_cast<double>(0xFFF8'0000'DEAD'BEEFULL)),  // a NaN payload survives bit for bit
        OwnedValue(-std::numeric_limits<double>::infinity()),
        OwnedValue(false),
        OwnedValue(DateTime::from_timestamp_micros(-7)),
        OwnedValue(FacetValue{""}),
        OwnedValue(BytesValue{{}}),
        OwnedValue(nested),
    };
    for (int i = 0; i < 200; ++i) {
        // Any 64 bits make some double, so infinities, subnormals and NaNs may turn up among these
        // too.
        values.push_back(OwnedValue(std::bit_cast<double>(rng())));
        values.push_back(OwnedValue(static_cast<std::uint64_t>(rng())));
        IpAddrValue ip;
        for (auto& o : ip.octets) o = static_cast<std::uint8_t>(rng());
        values.push_back(OwnedValue(ip));
    }
    for (const OwnedValue& v : values) {
        const auto bytes = encode(v);
        const auto back = decode(bytes);
        ASSERT_TRUE(back) << back.error().display();
        // Equality on OwnedValue has to hold for NaN as well, where comparing two plain doubles
        // would give false.
        EXPECT_TRUE(*back == v);
    }
}

TEST(BinaryValue, DatesKeepWholeMicroseconds) {
    EXPECT_EQ(decode(encode(OwnedValue(DateTime::from_timestamp_nanos(1500))))->get_if<DateTime>()->into_timestamp_nanos(),
              1000);
    // The nanoseconds are cut toward zero: -1500 becomes -1 microsecond and reads back as -1000.
    // Rounding down would have given -2000.
    EXPECT_EQ(decode(encode(OwnedValue(DateTime::from_timestamp_nanos(-1500))))->get_if<DateTime>()->into_timestamp_nanos(),
              -1000);
}

TEST(BinaryValue, ObjectKeysAreWrittenInByteOrderAndRepeatsKeepTheLaterValue) {
    ObjectValue o;
    o.insert("b", OwnedValue(std::uint64_t{1}));
    o.insert("a", OwnedValue(std::uint64_t{2}));
    o.insert("\xc3\xa9", OwnedValue(std::uint64_t{3}));  // é sorts after ASCII as bytes
    const auto bytes = encode(OwnedValue(o));
    // The count 86 is six elements for three pairs. The key "b" was inserted first, so finding "a"
    // here shows that the writer orders the keys itself.
    EXPECT_EQ(bytes[4], 'a');  // 0D 86, then the first key: 00 81 "a"
    // An object holding key "k" twice: 13, 4 elements, "k" -> u64 1, "k" -> u64 2.
    const auto repeated = unhex("0D 84 00 81 6B 01 01 00 00 00 00 00 00 00 00 81 6B 01 02 00 00 00 00 00 00 00");
    const auto back = decode(repeated);
    ASSERT_TRUE(back);
    const auto& obj = *back->get_if<ObjectValue>();
    ASSERT_EQ(obj.size(), 1u);
    EXPECT_EQ(*obj.get("k"), OwnedValue(std::uint64_t{2}));
}

TEST(BinaryValue, CorruptInputErrors) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* display;
    };
    // Several rows turn on a length or count that promises too much. In 04 8A the length is 10 but
    // four bytes follow, and in 0C FF the array claims 127 elements and holds one. A lone 01 where
    // a length belongs has no high bit, so the integer needs another byte. Code 07 is an escape
    // that takes a second code, of which 00 is the pre-tokenized text; its payload 7B 7D 7D is
    // "{}}", which is not valid JSON.
    const Case cases[] = {
        {"empty", "", "The value could not be read: failed to fill whole buffer"},
        {"code 14", "0E", "The value could not be read: No field type is associated with code 14"},
        {"extended 1", "07 01", "The value could not be read: No extended field type is associated with code 1"},
        {"lone extended", "07", "The value could not be read: failed to fill whole buffer"},
        {"bool 2", "09 02", "The value could not be read: invalid bool value on deserialization, data corrupted"},
        {"bool missing", "09", "The value could not be read: failed to fill whole buffer"},
        {"short u64", "01 01 02", "The value could not be read: failed to fill whole buffer"},
        {"short ip", "0A 01 02", "The value could not be read: failed to fill whole buffer"},
        {"bytes past the end", "04 8A 01 02 03 04", "The value could not be read: failed to fill whole buffer"},
        {"text invalid utf-8", "00 81 FF", "The value could not be read: stream did not contain valid UTF-8"},
        {"vint cut", "00 01", "The value could not be read: Reach end of buffer while reading VInt"},
        {"numeric object key", "0D 82 01 01 00 00 00 00 00 00 00 0B", "Type Mismatch: Expected String but found U64"},
        {"odd object count", "0D 81 00 81 61",
         "The value could not be read: object element count 1 is odd: a key has no value"},
        {"array announcing more than it holds", "0C FF 0B", "The value could not be read: failed to fill whole buffer"},
        {"broken pre-tokenized json", "07 00 83 7B 7D 7D",
         "The value could not be read: Failed to parse string data as PreTokenizedString."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = unhex(c.bytes);
        const auto r = decode(bytes);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.display);
    }
}

TEST(BinaryValue, TextLengthPastTheEndYieldsWhatRemains) {
    // The length 8A announces 10 bytes and only four follow. Text accepts what is there, whereas
    // the bytes kind with the same length is an error in the corrupt input test.
    const auto r = decode(unhex("00 8A 61 62 63 64"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->as_str(), "abcd");
}

TEST(BinaryValue, EveryTruncatedPrefixFailsCleanly) {
    ObjectValue o;
    // The bytes value has to come last. A text cut short still reads as a shorter text, so a value
    // ending in text would decode from some prefixes. A cut inside the key "k" fails anyway,
    // because the value after it is then missing.
    o.insert("k", OwnedValue(ArrayValue{OwnedValue(1.5), OwnedValue(sample_pre_tokenized()), OwnedValue(BytesValue{{9}})}));
    const auto bytes = encode(OwnedValue(o));
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(decode(std::span(bytes).first(n)));
    }
    // The complete bytes must decode, otherwise the failures above would prove nothing about
    // truncation.
    EXPECT_TRUE(decode(bytes));
}

TEST(BinaryValue, NestingIsBoundedOnBothSides) {
    // 300 nested empty arrays: 0C 81 repeated, ending in 0C 80.
    std::vector<std::uint8_t> deep;
    // Each 0C 81 opens an array with exactly one element, so the closing empty array sits at depth
    // 301, well beyond the limit of 256.
    for (int i = 0; i < 300; ++i) {
        deep.push_back(0x0C);
        deep.push_back(0x81);
    }
    deep.push_back(0x0C);
    deep.push_back(0x80);
    const auto r = decode(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "The value could not be read: value nesting deeper than 256 levels");

    OwnedValue v(ArrayValue{});
    // Each pass wraps the previous value in a new one-element array, giving the same shape in
    // memory. The writer has to refuse it too, or it would produce bytes that the reader rejects.
    for (int i = 0; i < 300; ++i) v = OwnedValue(ArrayValue{v});
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(binary_value_serialize(out, v));
}

TEST(BinaryValue, PreTokenizedInsideAnArrayKeepsItsTokens) {
    const auto bytes = encode(OwnedValue(ArrayValue{OwnedValue(sample_pre_tokenized())}));
    EXPECT_EQ(bytes[0], 0x0C);
    // Position 1 holds the element count. 07 followed by 00 is the two-byte code of the
    // pre-tokenized kind, so the value was not reduced to plain text as it is at the top level of
    // a document.
    EXPECT_EQ(bytes[2], 0x07);
    EXPECT_EQ(bytes[3], 0x00);
    const auto back = decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->get_if<ArrayValue>()->at(0).get_if<PreTokenizedString>(), sample_pre_tokenized());
}

// Fields are numbered in the order they are added: "url" is 0, "rascunho" is 1 and "n" is 2. The
// tests refer to them by these numbers.
Schema three_fields() {
    SchemaBuilder b;
    TextOptions stored;
    stored.stored = true;
    b.add_text_field("url", stored);
    b.add_text_field("rascunho", {});  // not stored
    b.add_field(FieldEntry::create("n", FieldType::u64({.stored = true})));
    return std::move(b).build();
}

TEST(BinaryDocument, WritesOnlyStoredFieldsInOrder) {
    const Schema schema = three_fields();
    Document doc;
    doc.add_text(Field{0}, "a");
    doc.add_text(Field{1}, "hidden");
    doc.add(Field{2}, OwnedValue(std::uint64_t{7}));
    doc.add(Field{0}, OwnedValue(sample_pre_tokenized()));  // top level: only its text is kept
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(binary_document_serialize(out, schema, doc));
    // 83 counts the three stored values, not the four that were added. Each pair starts with a
    // four-byte little-endian field id: 0 with the text "a", 2 with the number 7, then 0 again
    // with a text of length 89, nine bytes. Pairs keep the order in which they were added, even
    // when a field repeats.
    const auto expected = unhex(
        "83 00 00 00 00 00 81 61 02 00 00 00 01 07 00 00 00 00 00 00 00 00 00 00 00 00 89 6F 6C 61 20 6D 75 6E 64 6F");
    EXPECT_EQ(out, expected);

    // Reading takes no schema, since every pair carries its own field id and kind code. The hidden
    // field was never written, so it cannot come back.
    const auto back = binary_document_deserialize(out);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->len(), 3u);
    EXPECT_EQ(*back->get_first(Field{0})->as_str(), "a");
    EXPECT_EQ(*back->pairs()[2].second.as_str(), "ola mundo");
    EXPECT_EQ(back->get_first(Field{1}), nullptr);
}

TEST(BinaryDocument, EmptyDocumentIsOneByte) {
    const Schema schema = three_fields();
    Document doc;
    doc.add_text(Field{1}, "not stored");
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(binary_document_serialize(out, schema, doc));
    // 80 is a count of zero: the value that is not stored is left out of the count as well as the
    // body.
    EXPECT_EQ(out, unhex("80"));
    EXPECT_EQ(binary_document_deserialize(out)->len(), 0u);
}

TEST(BinaryDocument, ReaderErrorsReachTheEngineText) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* text;
    };
    // The field id row supplies two of the four id bytes. In the last row eight continuation bytes
    // carry seven bits each, so the closing 81 sets bit 56 and the count is 2^56. The reader has
    // to fail on the first missing field id, so it cannot set aside memory for the announced
    // number of pairs beforehand.
    const Case cases[] = {
        {"count cut", "", "Deserialize error: The value could not be read: Reach end of buffer while reading VInt"},
        {"field id cut", "81 00 00", "Deserialize error: The value could not be read: failed to fill whole buffer"},
        {"numeric object key", "81 00 00 00 00 0D 82 01 01 00 00 00 00 00 00 00 0B",
         "Deserialize error: Type Mismatch: Expected String but found U64"},
        {"huge count, few bytes", "00 00 00 00 00 00 00 00 81", "Deserialize error: The value could not be read: failed to fill whole buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = unhex(c.bytes);
        const auto r = binary_document_deserialize(bytes);
        ASSERT_FALSE(r);
        // Converting to FendraError adds the "Deserialize error: " prefix; the rest is the text of
        // the reader's own error.
        EXPECT_EQ(FendraError(r.error()).display(), c.text);
    }
}

TEST(BinaryDocument, RandomDocumentsRoundTrip) {
    std::mt19937_64 rng(3);
    SchemaBuilder b;
    JsonObjectOptions stored;
    stored.stored = true;
    // Every field is stored, because a value in a field that is not stored would be dropped and
    // the final comparison would fail.
    for (int i = 0; i < 4; ++i) b.add_field(FieldEntry::create("f" + std::to_string(i), FieldType::json_object(stored)));
    const Schema schema = std::move(b).build();
    for (int round = 0; round < 100; ++round) {
        Document doc;
        // Zero pairs are possible, so empty documents are covered too.
        const int pairs = static_cast<int>(rng() % 6);
        for (int p = 0; p < pairs; ++p) {
            ObjectValue o;
            o.insert("k" + std::to_string(rng() % 3), OwnedValue(static_cast<std::int64_t>(rng())));
            o.insert("t", OwnedValue(std::string(rng() % 5, 'x')));
            // Shifting by 12 leaves at most 52 bits, about 4.5e15 microseconds or 4.5e18
            // nanoseconds, which fits a signed 64-bit count. Whole microseconds also survive the
            // format unchanged. Pre-tokenized text is not among the choices, since at the top
            // level it would come back as plain text.
            const OwnedValue choices[] = {OwnedValue(std::uint64_t{rng()}), OwnedValue(std::bit_cast<double>(rng())),
                                          OwnedValue(o), OwnedValue(ArrayValue{OwnedValue(o), OwnedValue(true)}),
                                          OwnedValue(DateTime::from_timestamp_micros(static_cast<std::int64_t>(rng() >> 12)))};
            doc.add(Field{static_cast<std::uint32_t>(rng() % 4)}, choices[rng() % 5]);
        }
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(binary_document_serialize(out, schema, doc));
        const auto back = binary_document_deserialize(out);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == doc);
    }
}

}  // namespace
}  // namespace fendra

namespace fendra {
namespace {

// The first text of a field read straight from the bytes is what the deserialised document's first value of that
// field gives as text, for documents of many shapes and for every truncation and altered byte: whenever the
// document reads, the same text (or none); whenever the direct read fails, the document fails too, with the same
// error when the damage lies before that value.
TEST(BinaryDocument, FirstTextEqualsTheDeserialisedDocumentsFirstValue) {
    SchemaBuilder b;
    TextOptions stored_text;
    stored_text.stored = true;
    b.add_text_field("a", stored_text);
    b.add_text_field("b", stored_text);
    JsonObjectOptions stored_json;
    stored_json.stored = true;
    b.add_field(FieldEntry::create("c", FieldType::json_object(stored_json)));
    const Schema schema = std::move(b).build();
    std::vector<Document> docs(6);
    docs[0].add_text(Field{0}, "https://exemplo.com.br/doc/0000001");
    docs[1].add_text(Field{1}, "antes");
    // Fields "b" and "c" come before the first value of "a", so the direct read has to step over a
    // text and a nested array to reach it.
    docs[1].add(Field{2}, OwnedValue(ArrayValue{OwnedValue(std::uint64_t{3}), OwnedValue("x")}));
    docs[1].add_text(Field{0}, "ção");
    docs[1].add_text(Field{0}, "segunda");
    docs[2].add(Field{0}, OwnedValue(std::uint64_t{9}));  // a first value that is no text
    // Must not be found: only the first value of a field counts, and here that is the number, so
    // the answer is no text.
    docs[2].add_text(Field{0}, "depois");
    docs[3].add_text(Field{1}, "sem o campo");
    docs[4].add_text(Field{0}, "");
    // docs[5] stores nothing.
    const auto first_text = [](const Document& d, Field f) -> std::optional<std::string> {
        const OwnedValue* v = d.get_first(f);
        if (!v || !v->as_str()) return std::nullopt;
        return *v->as_str();
    };
    // Keeps three outcomes apart: an error with its text, no text, and the text itself. No text
    // covers both a missing field and a first value of another kind.
    const auto direct = [](std::span<const std::uint8_t> bytes, Field f)
        -> std::expected<std::optional<std::string>, std::string> {
        const auto r = binary_document_first_text(bytes, f);
        if (!r) return std::unexpected(FendraError(r.error()).display());
        if (!*r) return std::optional<std::string>();
        return std::optional<std::string>(std::string(reinterpret_cast<const char*>((*r)->data()), (*r)->size()));
    };
    for (std::size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE("document " + std::to_string(i));
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(binary_document_serialize(bytes, schema, docs[i]));
        for (const Field f : {Field{0}, Field{1}, Field{2}}) {
            const auto got = direct(bytes, f);
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, first_text(docs[i], f)) << "field " << f.id;
        }
        std::vector<std::vector<std::uint8_t>> damaged;
        for (std::size_t len = 0; len < bytes.size(); ++len) damaged.emplace_back(bytes.begin(), bytes.begin() + len);
        // Every byte is replaced in turn by three values. Where a length is expected, 00 asks for
        // a further byte and 85 means five, while C3 opens a two-byte UTF-8 sequence and can make
        // a text invalid. A replacement may equal the original byte; the document then simply
        // reads as before.
        for (std::size_t at = 0; at < bytes.size(); ++at)
            for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x85}, std::uint8_t{0xC3}}) {
                damaged.push_back(bytes);
                damaged.back()[at] = value;
            }
        for (const auto& d : damaged) {
            const auto whole = binary_document_deserialize(d);
            const auto got = direct(d, Field{0});
            // When the document fails but the direct read succeeds, nothing is checked. That is
            // allowed, because damage may lie after the wanted value: if document 1 is cut inside
            // the field id before "segunda", the full read fails while "ção" is still intact.
            if (whole) {
                ASSERT_TRUE(got) << got.error();
                EXPECT_EQ(*got, first_text(*whole, Field{0}));
            } else if (!got) {
                EXPECT_EQ(got.error(), FendraError(whole.error()).display());
            }
        }
    }
}

}  // namespace
}  // namespace fendra
