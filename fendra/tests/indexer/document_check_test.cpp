// Documents that do not fit the schema are refused whole, with the field named.
#include "fendra/src/indexer/document_check.hpp"

#include <gtest/gtest.h>

#include "fendra/src/schema/pre_tokenized.hpp"

namespace fendra::indexer {
namespace {

// Field ids follow the order of the add calls, and the cases below address fields by these
// numbers, so a new field belongs at the end; it would also take id 9, which one case needs to be
// absent.
Schema every_kind() {
    SchemaBuilder b;
    b.add_text_field("title", TextOptions{}.set_indexing(TextFieldIndexing{}));                  // 0
    b.add_field(FieldEntry::create("count", FieldType::u64({.indexed = true})));               // 1
    b.add_field(FieldEntry::create("fast_only", FieldType::i64({.fast = true})));              // 2
    b.add_field(FieldEntry::create("stored_only", FieldType::f64({.stored = true})));          // 3
    b.add_field(FieldEntry::create("tag", FieldType::facet({})));                              // 4
    JsonObjectOptions json;
    json.indexing = TextFieldIndexing{};
    b.add_field(FieldEntry::create("attrs", FieldType::json_object(json)));                    // 5
    b.add_field(FieldEntry::create("when", FieldType::date({.indexed = true})));               // 6
    b.add_field(FieldEntry::create("addr", FieldType::ip_addr({.indexed = true})));            // 7
    // Fast but without indexing, the reverse of attrs, so the two JSON fields tell apart rules
    // that hang on the fast column.
    JsonObjectOptions fast_json;
    fast_json.fast = FastFieldTextOptions::flag(true);
    b.add_field(FieldEntry::create("fast_attrs", FieldType::json_object(fast_json)));          // 8
    return std::move(b).build();
}

TEST(DocumentCheck, RefusesWhatTheSchemaCannotTake) {
    const Schema schema = every_kind();
    ObjectValue with_facet;
    with_facet.insert("k", OwnedValue(FacetValue{"a"}));
    ObjectValue deep_bytes;
    // The bytes sit in an array inside the object, so they are found only if the check descends
    // through both.
    deep_bytes.insert("k", OwnedValue(ArrayValue{OwnedValue(BytesValue{{1}})}));
    ObjectValue zero_key_number;
    // The explicit length keeps all three characters; built from the bare literal, the key would
    // end at the 0 byte and be just "a".
    zero_key_number.insert(std::string("a\0b", 3), OwnedValue(std::uint64_t{1}));
    ObjectValue zero_key_text;
    zero_key_text.insert(std::string("a\0b", 3), OwnedValue("text"));
    ObjectValue fine;
    fine.insert("k", OwnedValue(ArrayValue{OwnedValue(1.5), OwnedValue(NullValue{})}));
    struct Case {
        const char* name;
        Field field;
        OwnedValue value;
        const char* error;  // nullptr: accepted
    };
    // Values are not converted to fit: the u64 3 is refused by the i64 field although the number
    // would fit. A field that is only stored takes text even though it is declared f64. The 0 byte
    // in a key is refused only where a fast column meets a number: text in the same field passes,
    // and so does the number in the JSON field that is merely indexed.
    const Case cases[] = {
        {"text in a text field", Field{0}, OwnedValue("x"), nullptr},
        {"a number in a text field is skipped, not refused", Field{0}, OwnedValue(std::uint64_t{1}), nullptr},
        {"pre-tokenized text", Field{0}, OwnedValue(PreTokenizedString{"x", {}}), nullptr},
        {"u64", Field{1}, OwnedValue(std::uint64_t{3}), nullptr},
        {"text in a u64 field", Field{1}, OwnedValue("3"), "Schema error: 'Expected a U64 for field \"count\"'"},
        {"u64 in an i64 fast field", Field{2}, OwnedValue(std::uint64_t{3}),
         "Schema error: 'Expected a I64 for field \"fast_only\"'"},
        {"anything in a stored-only field", Field{3}, OwnedValue("text"), nullptr},
        {"text in a facet field", Field{4}, OwnedValue("/a"), "Schema error: 'Expected a Facet for field \"tag\"'"},
        {"text in a JSON field", Field{5}, OwnedValue("{}"), "Schema error: 'Expected a Json for field \"attrs\"'"},
        {"facet inside JSON", Field{5}, OwnedValue(with_facet),
         "Schema error: 'Facet support in dynamic fields is not yet implemented (field \"attrs\")'"},
        {"bytes deep inside JSON", Field{5}, OwnedValue(deep_bytes),
         "Schema error: 'Bytes support in dynamic fields is not yet implemented (field \"attrs\")'"},
        {"numbers and nulls inside JSON", Field{5}, OwnedValue(fine), nullptr},
        {"i64 in a date field", Field{6}, OwnedValue(std::int64_t{5}), "Schema error: 'Expected a Date for field \"when\"'"},
        {"ip", Field{7}, OwnedValue(IpAddrValue{}), nullptr},
        {"number under a key with a 0 byte, fast JSON", Field{8}, OwnedValue(zero_key_number),
         "Schema error: 'A JSON key with a 0 byte cannot name a fast column of a non-text value (field \"fast_attrs\")'"},
        {"text under a key with a 0 byte, fast JSON", Field{8}, OwnedValue(zero_key_text), nullptr},
        {"number under a key with a 0 byte, indexed JSON", Field{5}, OwnedValue(zero_key_number), nullptr},
        {"field outside the schema", Field{9}, OwnedValue("x"),
         "An invalid argument was passed: 'Document field #9 is not in the schema'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        // A valid value comes first, so the check has to go on to the second one, and a good start
        // does not save the document.
        doc.add_text(Field{0}, "first a good value");
        doc.add(c.field, c.value);
        const auto r = check_document(schema, doc);
        if (c.error) {
            // An accepted document holds no error to read, so the test must end here before the
            // message is compared.
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().display(), c.error);
        } else {
            // The streamed message is evaluated only when the expectation fails, so error() is not
            // called on an accepted document.
            EXPECT_TRUE(r) << r.error().display();
        }
    }
}

}  // namespace
}  // namespace fendra::indexer
