/*
 * Converts JSON lines to documents and back under one schema whose eight fields have eight
 * different types. A line is parsed to a json::Value and given to document_from_json; the result
 * is either written back through document_to_json and json::write or compared with the expected
 * error text. A second path builds documents by hand, so that they can carry field ids outside the
 * schema, and expects the writer and check_document_fields to report data corruption.
 */
#include "fendra/src/schema/document_json.hpp"

#include <gtest/gtest.h>

#include "fendra-common/src/json_reader.hpp"
#include "fendra-common/src/json_writer.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/binary_document.hpp"

namespace fendra {
namespace {

// Field ids follow the order of the add calls: title is 0, n is 1 and the facet tag is 7. The
// corruption test expects the literal words "the schema has 8 fields", so adding or removing a
// field here means changing that text too.
Schema all_kinds() {
    SchemaBuilder b;
    TextOptions text = TextOptions{}.set_indexing(TextFieldIndexing{});
    text.stored = true;
    b.add_text_field("title", text);
    b.add_field(FieldEntry::create("n", FieldType::u64({.stored = true})));
    b.add_field(FieldEntry::create("delta", FieldType::i64({.stored = true})));
    b.add_field(FieldEntry::create("score", FieldType::f64({.stored = true})));
    b.add_field(FieldEntry::create("ok", FieldType::boolean({.stored = true})));
    b.add_field(FieldEntry::create("when", FieldType::date({.stored = true})));
    JsonObjectOptions extra;
    extra.stored = true;
    b.add_field(FieldEntry::create("extra", FieldType::json_object(extra)));
    b.add_field(FieldEntry::create("tag", FieldType::facet({})));
    return std::move(b).build();
}

TEST(DocumentJson, LinesBecomeDocumentsOfTheFieldsTypes) {
    struct Case {
        const char* name;
        const char* line;
        std::string error;   // empty: accepted
        std::string round;   // the document written back, for accepted lines
    };
    // Accepted lines need not come back as typed. A null adds no value, so n disappears and title
    // keeps two values; one value is written bare, several as an array. Object keys come back
    // sorted, the score 2 becomes the double 2.0, and one second after 1970 is written as
    // 1000000000 nanoseconds. 18446744073709551615 is 2^64-1, above the i64 maximum
    // 9223372036854775807.
    const Case cases[] = {
        {"every scalar kind", R"({"title": "casa", "n": 3, "delta": -2, "score": 1.5, "ok": true})", "",
         R"({"title":"casa","n":3,"delta":-2,"score":1.5,"ok":true})"},
        {"several values and a null", R"({"title": ["a", null, "b"], "n": null})", "", R"({"title":["a","b"]})"},
        {"integers widen where they fit", R"({"delta": 5, "score": 2})", "", R"({"delta":5,"score":2.0})"},
        {"a JSON object field", R"({"extra": {"b": 1, "a": "x"}})", "", R"({"extra":{"a":"x","b":1}})"},
        {"a date", R"({"when": "1970-01-01T00:00:01Z"})", "", R"({"when":1000000000})"},
        {"not an object", R"([1, 2])", "document: expected an object, got sequence", ""},
        {"unknown field", R"({"titel": "x"})", "document: unknown field \"titel\"", ""},
        {"wrong type", R"({"n": "3"})", "document: field \"n\" expects an unsigned integer, got string \"3\"", ""},
        {"negative for u64", R"({"n": -3})", "document: field \"n\" expects an unsigned integer, got integer `-3`", ""},
        {"too large for i64", R"({"delta": 18446744073709551615})",
         "document: field \"delta\" expects a signed integer, got integer `18446744073709551615`", ""},
        {"a date that is not one", R"({"when": "ontem"})",
         "document: field \"when\" expects an RFC 3339 date, got string \"ontem\"", ""},
        {"a kind not read from JSON", R"({"tag": "/a/b"})", "document: field \"tag\" of type facet is not read from JSON",
         ""},
    };
    const Schema schema = all_kinds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // MUST covers the parse alone: a line the table expects to be refused still has to be
        // well-formed JSON.
        const json::Value value = MUST(json::parse(c.line));
        const auto document = document_from_json(schema, value);
        if (c.error.empty()) {
            ASSERT_TRUE(document) << document.error().display();
            EXPECT_EQ(json::write(MUST(document_to_json(schema, *document))), c.round);
        } else {
            ASSERT_FALSE(document);
            EXPECT_EQ(*document.error().text(), c.error);
        }
    }
}

// Regression: a stored document whose bytes had been damaged named a field the schema does not have, and writing it
// as JSON ended the process ("fendra fatal: assertion failed: field.id < schema.num_fields()"). It is damaged data.
TEST(DocumentJson, AFieldTheSchemaDoesNotHaveIsDataCorruption) {
    const Schema schema = all_kinds();
    // num_fields() is 8, the first id past the end, since valid ids run from 0 to 7.
    for (const std::uint32_t id : {static_cast<std::uint32_t>(schema.num_fields()), 255u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        Document document;
        document.add_text(Field{0}, "casa");
        // add_text is given no schema, so the bad id comes to light when the document is written
        // or checked.
        document.add_text(Field{id}, "x");
        const auto text = document_to_json(schema, document);
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error().kind(), FendraError::Kind::DataCorruption);
        EXPECT_NE(text.error().display().find("stored document names field " + std::to_string(id) + ", the schema has 8 fields"),
                  std::string::npos)
            << text.error().display();
        EXPECT_EQ(check_document_fields(schema, document).error().kind(), FendraError::Kind::DataCorruption);
    }
    Document whole;
    // Field 7 is the facet, yet a text value in it passes: the check is about ids, not about value
    // types.
    whole.add_text(Field{static_cast<std::uint32_t>(schema.num_fields() - 1)}, "last field");
    EXPECT_TRUE(check_document_fields(schema, whole).has_value());  // boundary: the last field id
}

}  // namespace
}  // namespace fendra
