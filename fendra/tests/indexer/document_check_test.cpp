// Documents that do not fit the schema are refused whole, with the field named.
#include "fendra/src/indexer/document_check.hpp"

#include <gtest/gtest.h>

#include "fendra/src/schema/pre_tokenized.hpp"

namespace fendra::indexer {
namespace {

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
    return std::move(b).build();
}

TEST(DocumentCheck, RefusesWhatTheSchemaCannotTake) {
    const Schema schema = every_kind();
    ObjectValue with_facet;
    with_facet.insert("k", OwnedValue(FacetValue{"a"}));
    ObjectValue deep_bytes;
    deep_bytes.insert("k", OwnedValue(ArrayValue{OwnedValue(BytesValue{{1}})}));
    ObjectValue fine;
    fine.insert("k", OwnedValue(ArrayValue{OwnedValue(1.5), OwnedValue(NullValue{})}));
    struct Case {
        const char* name;
        Field field;
        OwnedValue value;
        const char* error;  // nullptr: accepted
    };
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
        {"field outside the schema", Field{8}, OwnedValue("x"),
         "An invalid argument was passed: 'Document field #8 is not in the schema'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        doc.add_text(Field{0}, "first a good value");
        doc.add(c.field, c.value);
        const auto r = check_document(schema, doc);
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().display(), c.error);
        } else {
            EXPECT_TRUE(r) << r.error().display();
        }
    }
}

}  // namespace
}  // namespace fendra::indexer
