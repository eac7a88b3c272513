/*
 * Pins the JSON form in which field entries and schemas are stored. FieldEntry values are written
 * with field_entry_to_json and compared as text, then read back with field_entry_from_json.
 * Further tables feed the reader shortened or alternative forms, and malformed ones whose error
 * description must match word for word. The last test does the same for a schema, an array of
 * entries whose order gives the field ids. The helpers parse and compact move between text and
 * json::Value, so the functions under test work on parsed values.
 */
#include "fendra/src/schema/field_entry_json.hpp"

#include <gtest/gtest.h>

#include "fendra-common/src/json_reader.hpp"
#include "fendra-common/src/json_writer.hpp"

namespace fendra {
namespace {

// EXPECT does not stop the test, so a literal that fails to parse is reported here with its error,
// and the caller goes on with a default json::Value instead of dereferencing a failed result.
json::Value parse(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << v.error().display();
    return v ? *v : json::Value();
}

// The expected texts have no spaces between tokens, so the style is named here and does not depend
// on the default of json::write.
std::string compact(const json::Value& v) {
    return json::write(v, json::Style::Compact);
}

// Text is compared as a string, so key order and the choice of which keys are left out count as
// part of the stored form. A change to either fails here even if the reader would still accept the
// result.
TEST(FieldEntryJson, WrittenForms) {
    // Brings out keys that a plain text field does not write: indexing, and coerce, which appears
    // when true and is left out when false.
    TextOptions indexed_text;
    indexed_text.indexing = TextFieldIndexing{IndexRecordOption::WithFreqs, false, "qel_pt"};
    indexed_text.fast = FastFieldTextOptions::with_tokenizer("raw");
    indexed_text.coerce = true;
    struct Case {
        const char* name;
        FieldType type;
        const char* json;
    };
    // A missing indexing is left out for a text field but written as null for a JSON object field.
    // The fast option is a bare boolean, or an object such as {"with_tokenizer":"raw"} when a
    // tokenizer is named. Key order depends on the type: u64 starts with indexed and ends with
    // stored, while ip_addr starts with fast and stored.
    const Case cases[] = {
        {"text unindexed", FieldType::text({}), R"({"name":"f","type":"text","options":{"stored":false,"fast":false}})"},
        {"text full", FieldType::text(indexed_text),
         R"({"name":"f","type":"text","options":{"indexing":{"record":"freq","fieldnorms":false,"tokenizer":"qel_pt"},)"
         R"("stored":false,"fast":{"with_tokenizer":"raw"},"coerce":true}})"},
        {"u64", FieldType::u64({.indexed = true, .fieldnorms = true, .fast = false, .stored = true, .coerce = false}),
         R"({"name":"f","type":"u64","options":{"indexed":true,"fieldnorms":true,"fast":false,"stored":true}})"},
        {"bool with coerce", FieldType::boolean({.coerce = true}),
         R"({"name":"f","type":"bool","options":{"indexed":false,"fieldnorms":false,"fast":false,"stored":false,"coerce":true}})"},
        {"date", FieldType::date({.indexed = true, .precision = DatePrecision::Microseconds}),
         R"({"name":"f","type":"date","options":{"indexed":true,"fieldnorms":false,"fast":false,"stored":false,"precision":"microseconds"}})"},
        {"facet", FieldType::facet({.stored = true}), R"({"name":"f","type":"facet","options":{"stored":true}})"},
        {"bytes", FieldType::bytes({.fast = true}),
         R"({"name":"f","type":"bytes","options":{"indexed":false,"fieldnorms":false,"fast":true,"stored":false}})"},
        {"json unindexed", FieldType::json_object(JsonObjectOptions{}),
         R"({"name":"f","type":"json_object","options":{"stored":false,"indexing":null,"fast":false,"expand_dots_enabled":false}})"},
        {"ip", FieldType::ip_addr({.fast = true, .stored = false, .indexed = true, .fieldnorms = false}),
         R"({"name":"f","type":"ip_addr","options":{"fast":true,"stored":false,"indexed":true,"fieldnorms":false}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldEntry entry("f", c.type);
        EXPECT_EQ(compact(field_entry_to_json(entry)), c.json);
        // Reads the expected literal rather than the writer's output, so the reader is checked on
        // its own even when the comparison above has failed.
        const auto back = field_entry_from_json(parse(c.json));
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_EQ(*back, entry);
    }
}

// Each input leaves options out or uses another accepted shape, and must give the same FieldType
// as the one built in code with the values spelled out.
TEST(FieldEntryJson, ReadsWithDefaults) {
    // An indexing of {} is present but empty, which turns indexing on with the defaults of
    // TextFieldIndexing. Leaving the key out keeps the field unindexed, as the first case shows.
    TextOptions indexing_defaults;
    indexing_defaults.indexing = TextFieldIndexing{};
    // The matching JSON omits indexing and expand_dots_enabled, so both must keep the defaults of
    // JsonObjectOptions; stored is the one member changed.
    JsonObjectOptions json_plain;
    json_plain.stored = true;
    struct Case {
        const char* name;
        const char* json;
        FieldType type;
    };
    // For numeric and bytes fields, fieldnorms that is absent or null takes the value of indexed.
    // The array form goes by position: indexed, fieldnorms, fast, stored. So [true, null, false,
    // true] is an indexed and stored field whose norms come out true. Options may stand before
    // type, so the reader has to hold them until the type tells how to read them. A variant name
    // may be a plain string or the single key of a map, as in {"freq": null}.
    const Case cases[] = {
        {"empty text options", R"({"name": "title", "type": "text", "options": {}})", FieldType::text({})},
        {"indexing defaults", R"({"name": "title", "type": "text", "options": {"indexing": {}}})",
         FieldType::text(indexing_defaults)},
        {"options before type", R"({"options": {"indexed": true, "stored": true}, "name": "title", "type": "u64"})",
         FieldType::u64({.indexed = true, .fieldnorms = true, .stored = true})},
        {"norms follow indexed", R"({"name": "title", "type": "u64", "options": {"indexed": true, "stored": false}})",
         FieldType::u64({.indexed = true, .fieldnorms = true})},
        {"null norms follow indexed",
         R"({"name": "title", "type": "i64", "options": {"indexed": true, "stored": false, "fieldnorms": null}})",
         FieldType::i64({.indexed = true, .fieldnorms = true})},
        {"norms off", R"({"name": "title", "type": "f64", "options": {"indexed": true, "stored": false, "fieldnorms": false}})",
         FieldType::f64({.indexed = true})},
        {"numeric array form", R"({"name": "title", "type": "u64", "options": [true, null, false, true]})",
         FieldType::u64({.indexed = true, .fieldnorms = true, .stored = true})},
        {"tag as a map", R"({"name": "title", "type": {"facet": null}, "options": {"stored": true}})",
         FieldType::facet({.stored = true})},
        {"tag as a map with empty object", R"({"name": "title", "type": {"facet": {}}, "options": {"stored": true}})",
         FieldType::facet({.stored = true})},
        {"unknown keys ignored", R"({"name": "title", "type": "bool", "options": {"indexed": false, "stored": true}, "comment": "x"})",
         FieldType::boolean({.stored = true})},
        {"facet extra key ignored", R"({"name": "title", "type": "facet", "options": {"stored": false, "indexed": true}})",
         FieldType::facet({})},
        {"date default precision", R"({"name": "title", "type": "date", "options": {"indexed": true, "fieldnorms": true, "stored": false}})",
         FieldType::date({.indexed = true, .fieldnorms = true})},
        {"json options", R"({"name": "title", "type": "json_object", "options": {"stored": true, "fast": false}})",
         FieldType::json_object(json_plain)},
        {"bytes norms follow indexed", R"({"name": "title", "type": "bytes", "options": {"indexed": true, "fast": false, "stored": false}})",
         FieldType::bytes({.indexed = true, .fieldnorms = true})},
        {"record as a map", R"({"name": "title", "type": "text", "options": {"indexing": {"record": {"freq": null}}}})",
         FieldType::text(TextOptions{}.set_indexing({IndexRecordOption::WithFreqs, true, "default"}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = field_entry_from_json(parse(c.json));
        // A refusal has to end the test here, because the following checks dereference entry.
        ASSERT_TRUE(entry) << entry.error().display();
        EXPECT_EQ(entry->name(), "title");
        EXPECT_EQ(entry->field_type(), c.type);
    }
    // FieldEntry::new_text stops the process on an empty name, so the reader has to build its
    // entries by a route without that check.
    const auto empty_name = field_entry_from_json(parse(R"({"name": "", "type": "text", "options": {}})"));
    ASSERT_TRUE(empty_name);  // stored names are not validated when read
    EXPECT_EQ(empty_name->name(), "");
}

// Where an input has more than one fault, the expected text also fixes which one is reported
// first, so reordering checks in the reader can break these cases.
TEST(FieldEntryJson, ReaderErrors) {
    // Required options differ by type. Numeric options need indexed and stored, a date needs
    // fieldnorms as well because it does not follow indexed there, bytes and JSON object options
    // need fast, and ip_addr needs fast, stored, indexed and fieldnorms.
    struct Case {
        const char* json;
        // For a short array the length in the message is the position of the first element that
        // has no default. In the u64 case [true], indexed is at 0, positions 1 and 2 can be filled
        // in, and stored is missing at 3, hence "invalid length 3". For an array that is too long
        // the length is the real count, 6 in the next case.
        const char* description;
    };
    // With both type and options absent, type is the one reported. In the entry without a name,
    // empty options would also be refused for u64 because indexed is missing, yet the name is
    // reported, so that check comes first. A repeated key is an error even when both values are
    // equal. Faults inside fast, such as a repeated with_tokenizer, come out as one message for
    // the whole union, without the inner cause.
    const Case cases[] = {
        {R"({"name": "n", "type": "u64"})", "missing field `options`"},
        {R"({"name": "n", "options": {}})", "missing field `type`"},
        {R"({"name": "n"})", "missing field `type`"},
        {R"({"type": "u64", "options": {}})", "missing field `name`"},
        {R"({"name": "n", "type": "u64", "type": "i64", "options": {"indexed": true, "stored": true}})",
         "duplicate field `type`"},
        {R"({"name": "n", "options": {}, "options": {}, "type": "text"})", "duplicate field `options`"},
        {R"({"name": "n", "type": "text", "options": {}, "type": "text"})", "duplicate field `type`"},
        {R"({"name": "n", "name": "m", "type": "text", "options": {}})", "duplicate field `name`"},
        {R"({"name": 1, "type": "text", "options": {}})", "invalid type: integer `1`, expected a string"},
        {R"({"name": "n", "type": "string", "options": {}})",
         "unknown variant `string`, expected one of `text`, `u64`, `i64`, `f64`, `bool`, `date`, `facet`, `bytes`, "
         "`json_object`, `ip_addr`"},
        {R"({"name": "n", "type": "Text", "options": {}})",
         "unknown variant `Text`, expected one of `text`, `u64`, `i64`, `f64`, `bool`, `date`, `facet`, `bytes`, "
         "`json_object`, `ip_addr`"},
        {R"({"name": "n", "type": {"facet": 1}, "options": {}})", "invalid type: integer `1`, expected unit"},
        {R"({"name": "n", "type": {}, "options": {}})", "invalid value: map, expected map with a single key"},
        {R"({"name": "n", "type": 3, "options": {}})", "invalid type: integer `3`, expected string or map"},
        {R"({"name": "n", "type": "u64", "options": null})", "invalid type: unit value, expected struct NumericOptionsDeser"},
        {R"({"name": "n", "type": "text", "options": "x"})", "invalid type: string \"x\", expected struct TextOptions"},
        {R"({"name": "n", "type": "u64", "options": {"stored": true}})", "missing field `indexed`"},
        {R"({"name": "n", "type": "u64", "options": {"indexed": true}})", "missing field `stored`"},
        {R"({"name": "n", "type": "u64", "options": {"indexed": true, "stored": true, "fast": 1}})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"name": "n", "type": "u64", "options": {"indexed": "true", "stored": true}})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"name": "n", "type": "u64", "options": [true]})",
         "invalid length 3, expected struct NumericOptionsDeser with 5 elements"},  // fieldnorms and fast default
        {R"({"name": "n", "type": "u64", "options": [true, true, true, true, true, true]})",
         "invalid length 6, expected 5 elements in sequence"},
        {R"({"name": "n", "type": "facet", "options": [true, true]})", "invalid length 2, expected 1 element in sequence"},
        {R"({"name": "n", "type": "text", "options": {"fast": {"with_tokenizer": "raw", "with_tokenizer": "x"}}})",
         "data did not match any variant of untagged enum FastFieldTextOptions"},
        {R"({"name": "n", "type": "text", "options": {"fast": "raw"}})",
         "data did not match any variant of untagged enum FastFieldTextOptions"},
        {R"({"name": "n", "type": "text", "options": {"fast": {}}})",
         "data did not match any variant of untagged enum FastFieldTextOptions"},
        {R"({"name": "n", "type": "text", "options": {"indexing": {"record": "positions"}}})",
         "unknown variant `positions`, expected one of `basic`, `freq`, `position`"},
        {R"({"name": "n", "type": "text", "options": {"indexing": {"tokenizer": 5}}})",
         "invalid type: integer `5`, expected a string"},
        {R"({"name": "n", "type": "date", "options": {"indexed": true, "stored": false}})", "missing field `fieldnorms`"},
        {R"({"name": "n", "type": "date", "options": {"indexed": true, "fieldnorms": true, "stored": false, "precision": "days"}})",
         "unknown variant `days`, expected one of `seconds`, `milliseconds`, `microseconds`, `nanoseconds`"},
        {R"({"name": "n", "type": "facet", "options": {}})", "missing field `stored`"},
        {R"({"name": "n", "type": "json_object", "options": {"stored": true}})", "missing field `fast`"},
        {R"({"name": "n", "type": "json_object", "options": [true]})",
         "invalid length 1, expected struct JsonObjectOptions with 4 elements"},
        {R"({"name": "n", "type": "ip_addr", "options": {"indexed": true, "fieldnorms": true}})", "missing field `fast`"},
        {R"({"name": "n", "type": "ip_addr", "options": {"fast": true, "indexed": true, "fieldnorms": true}})",
         "missing field `stored`"},
        {R"({"name": "n", "type": "ip_addr", "options": {"fast": true, "stored": true, "fieldnorms": true}})",
         "missing field `indexed`"},
        {R"({"name": "n", "type": "ip_addr", "options": {"fast": true, "stored": true, "indexed": true}})",
         "missing field `fieldnorms`"},
        {R"({"name": "n", "type": "bytes", "options": {"indexed": true, "stored": true}})", "missing field `fast`"},
        {R"(["n", "text", {}])", "invalid type: sequence, expected struct FieldEntry"},
    };
    for (const Case& c : cases) {
        // These cases have no name, so the JSON text itself labels a failure.
        SCOPED_TRACE(c.json);
        const auto entry = field_entry_from_json(parse(c.json));
        ASSERT_FALSE(entry);
        EXPECT_EQ(entry.error().description(), c.description);
    }
}

// The position in the array is the field id and is not written anywhere in the entries, so
// reordering a stored array would make existing ids point at other fields.
TEST(SchemaJson, ArrayOrderGivesFieldIds) {
    const auto schema = schema_from_json(parse(R"([
        {"name": "a", "type": "text", "options": {}},
        {"name": "b", "type": "u64", "options": {"indexed": true, "stored": true}},
        {"name": "c", "type": "facet", "options": {"stored": true}}])"));
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->field_by_name("a"), Field{0});
    EXPECT_EQ(schema->field_by_name("c"), Field{2});
    // Writing spells out what the input left to defaults: a gains stored and fast as false, and b
    // gains fast as false and fieldnorms as true, taken from indexed.
    EXPECT_EQ(compact(schema_to_json(*schema)),
              R"([{"name":"a","type":"text","options":{"stored":false,"fast":false}},)"
              R"({"name":"b","type":"u64","options":{"indexed":true,"fieldnorms":true,"fast":false,"stored":true}},)"
              R"({"name":"c","type":"facet","options":{"stored":true}}])");
    const auto not_array = schema_from_json(parse(R"({"a": 1})"));
    ASSERT_FALSE(not_array);
    EXPECT_EQ(not_array.error().description(), "invalid type: map, expected struct Schema");
    // The first entry is good and the second is not, so one bad element fails the whole schema.
    // The message names FieldEntry, the type expected of an element, where the refused object
    // above named Schema.
    const auto bad_entry = schema_from_json(parse(R"([{"name": "a", "type": "text", "options": {}}, 7])"));
    ASSERT_FALSE(bad_entry);
    EXPECT_EQ(bad_entry.error().description(), "invalid type: integer `7`, expected struct FieldEntry");
}

}  // namespace
}  // namespace fendra
