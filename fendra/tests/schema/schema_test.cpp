/*
 * Checks how a schema is built and queried, and the value types it rests on. SchemaBuilder hands
 * out field ids as fields are added, and build() consumes it to give the Schema that answers
 * lookups by name, by id and by dotted path. The other tests cover what a FieldType says about
 * indexing and norms, how text options are merged, how nanoseconds are cut to a precision, and how
 * facets move between their text and encoded forms.
 */
#include "fendra/src/schema/schema.hpp"

#include <gtest/gtest.h>

#include "fendra/src/schema/facet.hpp"

namespace fendra {
namespace {

TextOptions stored_text() {
    TextOptions o;
    o.stored = true;
    return o;
}

TEST(SchemaBuilder, IdsAreDenseInAdditionOrder) {
    SchemaBuilder b;
    EXPECT_EQ(b.add_text_field("url", stored_text()), Field{0});
    EXPECT_EQ(b.add_text_field("titulo", stored_text()), Field{1});
    // A dash or a dot inside a name is allowed; a leading dash is refused, as the death test
    // shows.
    EXPECT_EQ(b.add_text_field("a-b.c", stored_text()), Field{2});
    const Schema s = std::move(b).build();
    EXPECT_EQ(s.num_fields(), 3u);
    EXPECT_EQ(s.entry(Field{2}).name(), "a-b.c");
    EXPECT_EQ(s.field_by_name("titulo"), Field{1});
    EXPECT_EQ(s.field_by_name("resumo"), std::nullopt);
}

TEST(SchemaBuilder, RefusesRepeatedNamesFromStoredFiles) {
    SchemaBuilder b;
    EXPECT_EQ(b.try_add_field(FieldEntry("x", FieldType::text({}))), Field{0});
    // try_add_field reports a repeated name as nullopt and leaves the builder usable, with no id
    // spent on the refused field. add_text_field stops the process in the same situation.
    EXPECT_EQ(b.try_add_field(FieldEntry("x", FieldType::text({}))), std::nullopt);
    EXPECT_EQ(std::move(b).build().num_fields(), 1u);
}

TEST(SchemaBuilderDeath, CallerFaultsStop) {
    EXPECT_DEATH((void)FieldEntry::new_text("", {}), "assertion failed: is_valid_field_name\\(&field_name\\)");
    EXPECT_DEATH((void)FieldEntry::new_text("-x", {}), "assertion failed: is_valid_field_name\\(&field_name\\)");
    // Built outside EXPECT_DEATH so that the first add is known to succeed and the second is the
    // one that stops.
    SchemaBuilder b;
    b.add_text_field("url", {});
    EXPECT_DEATH(b.add_text_field("url", {}), "Field already exists in schema url");
}

TEST(Schema, FindFieldTakesTheLongestNamedPrefix) {
    SchemaBuilder b;
    b.add_text_field("a", {});
    b.add_text_field("a.b", {});
    const Schema s = std::move(b).build();
    struct Case {
        const char* path;
        std::optional<Field> field;
        const char* rest;
    };
    // "a.b.c" could match a with rest "b.c", but a.b is the longer name and leaves "c". When the
    // whole path is a field name the rest is empty. In "a.x\.y" the field is a and the rest keeps
    // its backslash, so the caller still has to unescape it.
    const Case cases[] = {
        {"a.b.c", Field{1}, "c"}, {"a.x", Field{0}, "x"}, {"a", Field{0}, ""},
        {"b.c", std::nullopt, ""}, {"a.b", Field{1}, ""}, {"a.x\\.y", Field{0}, "x\\.y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto found = s.find_field(c.path);
        ASSERT_EQ(found.has_value(), c.field.has_value());
        if (found) {
            EXPECT_EQ(found->first, *c.field);
            EXPECT_EQ(found->second, c.rest);
        }
    }
}

TEST(Schema, FindFieldUnescapesThePrefix) {
    SchemaBuilder b;
    b.add_text_field("a.b", {});
    const Schema s = std::move(b).build();
    // The escaped dot is part of the name: the prefix "a\.b" is unescaped to "a.b" before the
    // lookup, and the plain dot after it is where the rest begins.
    const auto found = s.find_field("a\\.b.c");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, Field{0});
    EXPECT_EQ(found->second, "c");
    EXPECT_EQ(s.find_field("a.b\\"), std::nullopt);  // a trailing backslash ends the scan
}

TEST(FieldType, Predicates) {
    TextFieldIndexing no_norms;
    no_norms.fieldnorms = false;
    struct Case {
        const char* name;
        FieldType type;
        bool indexed;
        bool norms;
    };
    // Norms are not tied to indexing in the same way for all types. For u64 and date, fieldnorms
    // without indexed counts as no norms, while bytes and ip_addr report the flag as it is set. A
    // facet is indexed even with empty options, and a JSON object field has no norms even when its
    // indexing is on.
    const Case cases[] = {
        {"text unindexed", FieldType::text({}), false, false},
        {"text indexed", FieldType::text(TextOptions{}.set_indexing({})), true, true},
        {"text indexed without norms", FieldType::text(TextOptions{}.set_indexing(no_norms)), true, false},
        {"u64 norms need indexed", FieldType::u64({.indexed = false, .fieldnorms = true}), false, false},
        {"i64 both", FieldType::i64({.indexed = true, .fieldnorms = true}), true, true},
        {"date norms need indexed", FieldType::date({.indexed = false, .fieldnorms = true}), false, false},
        {"facet always indexed", FieldType::facet({}), true, false},
        {"bytes norms alone", FieldType::bytes({.indexed = false, .fieldnorms = true}), false, true},
        {"ip norms alone", FieldType::ip_addr({.fieldnorms = true}), false, true},
        {"json never norms", FieldType::json_object(JsonObjectOptions{.stored = false, .indexing = TextFieldIndexing{}, .fast = {}, .expand_dots_enabled = false}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type.is_indexed(), c.indexed);
        EXPECT_EQ(c.type.has_fieldnorms(), c.norms);
    }
    EXPECT_EQ(FieldType::text({}).term_type(), TermType::Str);
    EXPECT_EQ(FieldType::ip_addr({}).term_type(), TermType::IpAddr);
    EXPECT_EQ(field_type_kind_from_tag("json_object"), FieldTypeKind::JsonObject);
    // Tags are matched by case, so "Text" is not the text type.
    EXPECT_EQ(field_type_kind_from_tag("Text"), std::nullopt);
}

TEST(FieldOptions, FastUnionAndTokenizer) {
    const auto yes = FastFieldTextOptions::flag(true);
    const auto no = FastFieldTextOptions::flag(false);
    const auto raw = FastFieldTextOptions::with_tokenizer("raw");
    const auto other = FastFieldTextOptions::with_tokenizer("other");
    EXPECT_EQ(text_options_bitor(yes, no), yes);
    EXPECT_EQ(text_options_bitor(no, no), no);
    // A named tokenizer wins over a false flag on either side; between two named tokenizers the
    // left one is kept, so the order of the operands matters.
    EXPECT_EQ(text_options_bitor(no, raw), raw);
    EXPECT_EQ(text_options_bitor(raw, no), raw);
    EXPECT_EQ(text_options_bitor(raw, other), raw);
    TextFieldIndexing i;
    EXPECT_EQ(i.set_tokenizer("").tokenizer, "");
    // Truncation goes towards zero: -1.5 seconds becomes -1 second, where rounding down would give
    // -2.
    EXPECT_EQ(truncate_nanos_to_precision(-1'500'000'001, DatePrecision::Seconds), -1'000'000'000);
    EXPECT_EQ(truncate_nanos_to_precision(1'234'567'891, DatePrecision::Milliseconds), 1'234'000'000);
    EXPECT_EQ(truncate_nanos_to_precision(1'234'567'891, DatePrecision::Microseconds), 1'234'567'000);
}

TEST(Facet, TextAndEncodedForms) {
    struct Case {
        const char* text;
        std::string_view encoded;
        const char* back;
    };
    // The encoded form drops the leading slash and puts a zero byte between steps, so the views
    // need explicit lengths. The root has no steps and encodes to nothing, and a trailing slash
    // adds an empty last step, seen as the final zero byte. An escaped slash stays inside its
    // step, so "/a\/b" is one step, "a/b".
    const Case cases[] = {
        {"/", "", "/"},
        {"/a/b", std::string_view("a\0b", 3), "/a/b"},
        {"/a\\/b", "a/b", "/a\\/b"},
        {"/a/", std::string_view("a\0", 2), "/a/"},
        {"/a\\\\b", "a\\b", "/a\\/b"},  // a backslash in a step is written as "\/"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto facet = Facet::from_text(c.text);
        ASSERT_TRUE(facet);
        EXPECT_EQ(facet->encoded(), c.encoded);
        EXPECT_EQ(facet->to_text(), c.back);
    }
    // Facet text must start with a slash, and the error carries the refused text unchanged.
    for (const char* bad : {"a/b", ""}) {
        SCOPED_TRACE(bad);
        const auto facet = Facet::from_text(bad);
        ASSERT_FALSE(facet);
        EXPECT_EQ(facet.error().text, bad);
    }
    EXPECT_EQ(Facet::from_text("a/b").error().debug(), "FacetParseError(\"a/b\")");
    const std::string_view steps[] = {"a", "b"};
    // from_steps takes steps without slashes and must give the same facet as parsing the joined
    // text.
    EXPECT_EQ(Facet::from_steps(steps), *Facet::from_text("/a/b"));
}

}  // namespace
}  // namespace fendra
