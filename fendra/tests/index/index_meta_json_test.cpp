/*
 * Checks that an index's metadata survives the trip between JSON text and memory, and that bad
 * input is refused with a precise message. Most tests hand a text to index_meta_load together with
 * the fixture's inventory, compare the record that comes back, save it with
 * index_meta_to_file_text and compare the bytes. Metadata built in memory goes the other way,
 * saved first and then loaded. A separate test goes through index_meta_from_file_bytes, which
 * turns reader errors into a data corruption error, and the last one pins the debug strings of
 * segment records.
 */
#include "fendra/src/index/index_meta_json.hpp"
#include "tests/comum/caminhos.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace fendra {
namespace {

// Opened in binary mode so that no newline is translated and the text can be compared byte for
// byte. A file that cannot be opened gives an empty string, not an error, so the caller has to
// test for that.
std::string fixture(const char* name) {
    std::ifstream in(::qel::testes::fonte() + "/fendra/tests/index/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The span points into the string's own storage and copies nothing, so the string has to outlive
// it; a span kept from a temporary string would dangle.
std::span<const std::uint8_t> json_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class IndexMetaJson : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a count taken from list() covers
    // just the segments of that test. Loads within one test share the same inventory.
    std::shared_ptr<segment::SegmentMetaInventory> m_inventory = segment::SegmentMetaInventory::create();
};

TEST_F(IndexMetaJson, ExampleReadsAndResavesByteForByte) {
    const std::string text = fixture("meta_example.json");
    // Stops the test when the fixture file was not found: calling back() on an empty string is
    // undefined.
    ASSERT_FALSE(text.empty());
    // The writer ends its text with a newline, so a fixture without one could not match the
    // resaved text at the end of this test.
    ASSERT_EQ(text.back(), '\n');
    const auto meta = index_meta_load(text, *m_inventory);
    ASSERT_TRUE(meta) << meta.error().display();
    EXPECT_EQ(meta->opstamp, 4u);
    ASSERT_EQ(meta->segments.size(), 1u);
    EXPECT_EQ(meta->segments[0].max_doc(), 3u);
    EXPECT_EQ(meta->segments[0].id().hyphenated_string(), "6a0f4c2e-91b3-4d57-8e2a-3c7b5d19f04e");
    EXPECT_FALSE(meta->segments[0].include_temp_doc_store());
    // Fields are numbered in schema order from 0, so this is the first entry of the schema array.
    const auto& title = meta->schema.entry(Field{0});
    EXPECT_EQ(title.name(), "title");
    EXPECT_EQ(title.field_type().index_record_option(), IndexRecordOption::WithFreqsAndPositions);
    // Equality of the whole text pins key order, indentation and number format at once, which the
    // field checks above cannot see.
    EXPECT_EQ(index_meta_to_file_text(*meta), text);
    // Loading registers the segment in the inventory passed in; meta is still alive here and holds
    // it.
    EXPECT_EQ(m_inventory->list().size(), 1u);
}

TEST_F(IndexMetaJson, NewIndexFileHasNoSegmentsAndLoadsBack) {
    SchemaBuilder b;
    TextOptions o;
    o.stored = true;
    b.add_text_field("url", o);
    // build() is called on an rvalue, so the builder is used up and must not be touched
    // afterwards. The empty braces ask for default settings.
    const IndexMeta meta = new_index_meta(std::move(b).build(), {});
    const std::string text = index_meta_to_file_text(meta);
    // An empty segment list stays on one line as [], while the objects are spread over several
    // lines.
    EXPECT_NE(text.find("\"segments\": [],\n"), std::string::npos);
    // With no payload the opstamp is the last key, so it has no comma and the closing brace and
    // final newline follow directly.
    EXPECT_NE(text.find("\"opstamp\": 0\n}\n"), std::string::npos);
    // An absent payload is left out altogether instead of being written as null.
    EXPECT_EQ(text.find("payload"), std::string::npos);
    // Settings come first, with lz4 and 16384 as the defaults. Two other settings are missing from
    // the text: no sort field is set, and the dedicated thread flag has its default value, which
    // would otherwise stand between these two lines.
    EXPECT_TRUE(text.starts_with("{\n  \"index_settings\": {\n    \"docstore_compression\": \"lz4\",\n"
                                 "    \"docstore_blocksize\": 16384\n  },\n"));
    const auto back = index_meta_load(text, *m_inventory);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->schema, meta.schema);
    EXPECT_EQ(back->index_settings, meta.index_settings);
    EXPECT_EQ(index_meta_to_file_text(*back), text);
}

// Each case gives a text and the settings and payload it must load to. A missing settings object,
// an empty one and a shortened array all fall back to defaults for what they leave out, and
// unknown keys are skipped at the top level and inside the settings.
TEST_F(IndexMetaJson, DefaultsAndOptionalValues) {
    struct Case {
        const char* name;
        const char* text;
        IndexSettings settings;
        std::optional<std::string> payload;
    };
    // Four values that all differ from the defaults, so a setting the reader ignored would show up
    // as a mismatch. Two cases share it, because the order may be written as "Desc" or as {"Desc":
    // null}.
    IndexSettings custom;
    custom.sort_by_field = IndexSortByField{"data", Order::Desc};
    custom.docstore_compression = DocStoreCompressor::None;
    custom.docstore_compress_dedicated_thread = false;
    custom.docstore_blocksize = 7;
    const Case cases[] = {
        {"minimal", R"({"segments": [], "schema": [], "opstamp": 0})", {}, std::nullopt},
        {"empty settings", R"({"index_settings": {}, "segments": [], "schema": [], "opstamp": 0})", {}, std::nullopt},
        {"null payload", R"({"segments": [], "schema": [], "opstamp": 0, "payload": null})", {}, std::nullopt},
        {"payload", R"({"segments": [], "schema": [], "opstamp": 0, "payload": "x"})", {}, "x"},
        {"extra keys anywhere", R"({"x": [{"y": 1}], "index_settings": {"z": null}, "segments": [], "schema": [], "opstamp": 0})",
         {}, std::nullopt},
        {"custom settings",
         R"({"index_settings": {"sort_by_field": {"field": "data", "order": "Desc"}, "docstore_compression": "none",
             "docstore_compress_dedicated_thread": false, "docstore_blocksize": 7}, "segments": [], "schema": [], "opstamp": 0})",
         custom, std::nullopt},
        {"order as an object", R"({"index_settings": {"sort_by_field": {"field": "data", "order": {"Desc": null}},
             "docstore_compression": "none", "docstore_compress_dedicated_thread": false, "docstore_blocksize": 7},
             "segments": [], "schema": [], "opstamp": 0})",
         custom, std::nullopt},
        {"array form", R"([[], [null, "none", false, 7], [], 0, null])",
         [] {
             // In array form values are taken by position: in [null, "none", false, 7] the null is
             // the sort field, followed by compression, thread flag and block size. sort_by_field
             // is therefore not set here.
             IndexSettings s;
             s.docstore_compression = DocStoreCompressor::None;
             s.docstore_compress_dedicated_thread = false;
             s.docstore_blocksize = 7;
             return s;
         }(),
         std::nullopt},
        {"array settings with defaults at the end", R"([[], [null, "none"], [], 0, null])",
         [] {
             // The settings array stops after two values, so the thread flag stays true and the
             // block size stays 16384. The outer array has no such freedom: ReaderErrors shows
             // three elements refused where five are expected.
             IndexSettings s;
             s.docstore_compression = DocStoreCompressor::None;
             return s;
         }(),
         std::nullopt},
        {"trailing whitespace", "{\"segments\": [], \"schema\": [], \"opstamp\": 0}\n \t\r\n", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the case name to the failure messages of this iteration, since all cases run
        // through the same assertions.
        SCOPED_TRACE(c.name);
        const auto meta = index_meta_load(c.text, *m_inventory);
        ASSERT_TRUE(meta) << meta.error().display();
        EXPECT_EQ(meta->index_settings, c.settings);
        EXPECT_EQ(meta->payload, c.payload);
        // Saving and loading again gives an equal record and the same bytes.
        const std::string saved = index_meta_to_file_text(*meta);
        const auto again = index_meta_load(saved, *m_inventory);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->index_settings, c.settings);
        // The input may be an array or lack keys, so saving cannot be compared with c.text. What
        // must hold is that the saved form is stable: loading and saving it once more changes
        // nothing.
        EXPECT_EQ(index_meta_to_file_text(*again), saved);
    }
}

TEST_F(IndexMetaJson, WritesDedicatedThreadOnlyWhenOffAndPayloadOnlyWhenPresent) {
    IndexMeta meta = new_index_meta(Schema(), {});
    // The default for the flag is true, and a true flag is not written.
    EXPECT_EQ(index_meta_to_file_text(meta).find("docstore_compress_dedicated_thread"), std::string::npos);
    meta.index_settings.docstore_compress_dedicated_thread = false;
    // The quotes inside the value make the writer escape them: commit "1" has to appear in the
    // file as commit \"1\".
    meta.payload = "commit \"1\"";
    const std::string text = index_meta_to_file_text(meta);
    EXPECT_NE(text.find("\"docstore_compress_dedicated_thread\": false,"), std::string::npos);
    // A payload follows the opstamp as the last key, so the opstamp line now ends in a comma.
    EXPECT_NE(text.find("\"opstamp\": 0,\n  \"payload\": \"commit \\\"1\\\"\"\n}\n"), std::string::npos);
}

// Covers the spellings accepted for a segment id and the two ways of saying that nothing is
// deleted: no "deletes" key, or null. Whatever form was read, the id is kept and saved in lower
// case with hyphens.
TEST_F(IndexMetaJson, SegmentRecords) {
    struct Case {
        const char* name;
        const char* segment;
        const char* id;
        std::uint32_t max_doc;
        std::optional<segment::DeleteMeta> deletes;
    };
    // The largest max_doc here, 4294967295, is 2^32 - 1, the top of the 32-bit range; ReaderErrors
    // has the next number refused. In the array form [1, 3] means one deleted document at opstamp
    // 3.
    const Case cases[] = {
        {"hyphenated", R"({"segment_id": "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "max_doc": 5})",
         "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 5, std::nullopt},
        {"simple form", R"({"segment_id": "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "max_doc": 0, "deletes": null})",
         "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 0, std::nullopt},
        {"braces", R"({"segment_id": "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", "max_doc": 1})",
         "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 1, std::nullopt},
        {"urn", R"({"segment_id": "urn:uuid:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "max_doc": 4294967295})",
         "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 4294967295u, std::nullopt},
        {"deletes", R"({"segment_id": "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "max_doc": 5,
                        "deletes": {"num_deleted_docs": 9, "opstamp": 17}})",
         "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 5, segment::DeleteMeta{9, 17}},  // loads as written
        {"array form", R"(["0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 2, [1, 3]])",
         "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 2, segment::DeleteMeta{1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wraps the record in the smallest metadata that loads, with the three required keys, so a
        // failure points at the segment itself.
        const std::string text = std::string(R"({"segments": [)") + c.segment + R"(], "schema": [], "opstamp": 0})";
        const auto meta = index_meta_load(text, *m_inventory);
        ASSERT_TRUE(meta) << meta.error().display();
        // at() throws when the list is empty, so a lost segment fails the test instead of reading
        // out of bounds.
        const auto& s = meta->segments.at(0);
        EXPECT_EQ(s.id().hyphenated_string(), c.id);
        EXPECT_EQ(s.max_doc(), c.max_doc);
        EXPECT_EQ(s.inner().deletes, c.deletes);
        const std::string saved = index_meta_to_file_text(*meta);
        EXPECT_NE(saved.find(std::string("\"segment_id\": \"") + c.id + "\""), std::string::npos);
        // Unlike the payload, absent deletes are written out, as null.
        EXPECT_NE(saved.find(c.deletes ? "\"deletes\": {" : "\"deletes\": null"), std::string::npos);
    }
}

// Pins the message for each kind of bad input. Strictness differs by key: a known key given twice
// is an error although unknown keys are skipped, and null settings are refused although missing
// settings are fine. Variant names are case-sensitive, so "LZ4" and "asc" are unknown.
TEST_F(IndexMetaJson, ReaderErrors) {
    struct Case {
        std::string text;
        const char* description;  // the JSON reader's description, before " at line"
    };
    // Just the id member, without braces, so that each case can append its own members before
    // closing the object.
    const std::string seg = R"("segment_id": "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")";
    // Closes the segment list and supplies the remaining required keys, which keeps a missing key
    // from being the error reported.
    const std::string tail = R"(], "schema": [], "opstamp": 0})";
    // The max_doc cases surround the 32-bit range: 4294967296 is 2^32, one too many, and -1 is
    // below zero. 3.0 is refused for its type even though its value is whole.
    const Case cases[] = {
        {R"({"segments": [], "schema": [], "opstamp": 0, "opstamp": 1})", "duplicate field `opstamp`"},
        {R"({"segments": []})", "missing field `schema`"},
        {R"({"segments": [], "schema": []})", "missing field `opstamp`"},
        {R"({"segments": [], "schema": [], "opstamp": -1})", "invalid value: integer `-1`, expected u64"},
        {R"({"segments": [], "schema": [], "opstamp": 0} x)", "trailing characters"},
        {R"({"index_settings": null, "segments": [], "schema": [], "opstamp": 0})",
         "invalid type: unit value, expected struct IndexSettings"},
        {R"({"index_settings": {"docstore_compression": "zstd"}, "segments": [], "schema": [], "opstamp": 0})",
         "unsupported variant `zstd`, please enable Fendra's `zstd-compression` feature"},
        {R"j({"index_settings": {"docstore_compression": "zstd(3)"}, "segments": [], "schema": [], "opstamp": 0})j",
         "unsupported variant `zstd`, please enable Fendra's `zstd-compression` feature"},
        {R"({"index_settings": {"docstore_compression": "LZ4"}, "segments": [], "schema": [], "opstamp": 0})",
         "unknown variant `LZ4`, expected `none` or `lz4`"},
        {R"({"index_settings": {"docstore_compression": 1}, "segments": [], "schema": [], "opstamp": 0})",
         "invalid type: integer `1`, expected a string"},
        {R"({"index_settings": {"sort_by_field": {"field": "a", "order": "asc"}}, "segments": [], "schema": [], "opstamp": 0})",
         "unknown variant `asc`, expected `Asc` or `Desc`"},
        {R"({"index_settings": {"sort_by_field": {"field": "a"}}, "segments": [], "schema": [], "opstamp": 0})",
         "missing field `order`"},
        {"{\"segments\": [{" + seg + ", \"max_doc\": 4294967296}" + tail, "invalid value: integer `4294967296`, expected u32"},
        {"{\"segments\": [{" + seg + ", \"max_doc\": -1}" + tail, "invalid value: integer `-1`, expected u32"},
        {"{\"segments\": [{" + seg + ", \"max_doc\": 3.0}" + tail, "invalid type: floating point `3.0`, expected u32"},
        {"{\"segments\": [{" + seg + "}" + tail, "missing field `max_doc`"},
        {"{\"segments\": [{" + seg + ", \"max_doc\": 1, \"deletes\": {\"num_deleted_docs\": 2}}" + tail,
         "missing field `opstamp`"},
        {R"({"segments": [{"segment_id": 17, "max_doc": 1}], "schema": [], "opstamp": 0})",
         "invalid type: integer `17`, expected a formatted UUID string"},
        {R"({"segments": [], "schema": [], "opstamp": 0, "payload": 3})", "invalid type: integer `3`, expected a string"},
        {R"([[], {}, []])", "invalid length 3, expected struct UntrackedIndexMeta with 5 elements"},
        {R"([[], {}, [], 0, null, 1])", "trailing characters"},
        {R"("meta")", "invalid type: string \"meta\", expected struct UntrackedIndexMeta"},
        {R"({"segments": [], "schema": [{"name": "a", "type": "text", "options": {}},
             {"name": "a", "type": "text", "options": {}}], "opstamp": 0})",
         "duplicate field name `a` in schema"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto meta = index_meta_load(c.text, *m_inventory);
        // Has to stop the test here: asking for error() on a result that holds a value is
        // undefined.
        ASSERT_FALSE(meta);
        EXPECT_EQ(meta.error().description(), c.description);
        // Each error carries a position, with lines counted from 1. That includes the duplicate
        // field name, where the JSON itself is well formed and the schema is what is wrong.
        EXPECT_GT(meta.error().line(), 0u);
    }
    EXPECT_TRUE(m_inventory->list().empty());  // a failed load registers nothing
}

TEST_F(IndexMetaJson, BadSegmentIdsNameTheUuidParser) {
    // One id is too short and one starts with letters that are not hex digits. The third has the
    // usual 36 characters, 32 digits and four hyphens, but the hyphens are in the wrong places, so
    // checking length and counts alone would let it through.
    for (const char* id : {"6a0f4c2e", "zz0f4c2e-91b3-4d57-8e2a-3c7b5d19f04e", "6a0f4c2e91b3-4d57-8e2a-3c7b5d19f04e-"}) {
        SCOPED_TRACE(id);
        const std::string text =
            std::string(R"({"segments": [{"segment_id": ")") + id + R"(", "max_doc": 1}], "schema": [], "opstamp": 0})";
        const auto meta = index_meta_load(text, *m_inventory);
        ASSERT_FALSE(meta);
        // Compares the prefix alone, because the detail after it depends on what is wrong with the
        // id.
        EXPECT_TRUE(meta.error().description().starts_with("UUID parsing failed: ")) << meta.error().description();
    }
}

// The bytes are checked as UTF-8 before they are parsed, and the two steps give different
// comments. A parse failure quotes the reader's message and position and then the whole content,
// escaped: a newline shows as \n and a quote as \".
TEST_F(IndexMetaJson, FileBytesBecomeDataCorruption) {
    struct Case {
        const char* name;
        std::string bytes;
        // Start and end are matched separately, so a case can leave out what lies between them,
        // such as the column number.
        std::string comment_start;
        std::string comment_end;
    };
    const Case cases[] = {
        {"invalid utf-8", "{\xff}", "Meta file does not contain valid utf8 file.", ""},
        {"empty", "", "Meta file cannot be deserialized. Error(", ". Content: \"\""},
        {"blanks", "  \n", "Meta file cannot be deserialized. Error(", ". Content: \"  \\n\""},
        {"byte-order mark", "\xef\xbb\xbf{}", "Meta file cannot be deserialized. Error(", "\""},
        {"missing schema", R"({"segments": [], "opstamp": 0})",
         "Meta file cannot be deserialized. Error(\"missing field `schema`\", line: 1, column: ",
         ". Content: \"{\\\"segments\\\": [], \\\"opstamp\\\": 0}\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meta = index_meta_from_file_bytes(json_bytes(c.bytes), *m_inventory);
        ASSERT_FALSE(meta);
        // Checked before the record is fetched, since the record used below belongs to this kind
        // of error.
        ASSERT_EQ(meta.error().kind(), FendraError::Kind::DataCorruption);
        const DataCorruption* record = meta.error().data_corruption_record();
        // The call received bytes and an inventory but no path, so the file name in the error is
        // supplied by the function itself.
        EXPECT_EQ(record->filepath(), "meta.json");
        EXPECT_TRUE(record->comment().starts_with(c.comment_start)) << record->comment();
        EXPECT_TRUE(record->comment().ends_with(c.comment_end)) << record->comment();
    }
}

TEST_F(IndexMetaJson, RandomMetasRoundTrip) {
    // The fixed seed gives the same choices on each run, so a failure can be repeated. Segment ids
    // are the exception: they come from generate_random(), which does not draw from this
    // generator.
    std::mt19937_64 rng(5);
    for (int round = 0; round < 50; ++round) {
        SchemaBuilder b;
        // From 0 to 3 fields; zero tests an empty schema.
        const int fields = static_cast<int>(rng() % 4);
        for (int f = 0; f < fields; ++f) {
            // Values in a braced list are evaluated from left to right, so each flag takes a fixed
            // draw from the generator.
            NumericOptions n{.indexed = (rng() & 1) != 0, .fieldnorms = (rng() & 1) != 0, .fast = (rng() & 1) != 0,
                             .stored = (rng() & 1) != 0, .coerce = (rng() & 1) != 0};
            // The quotes and the newline force escaping in field names, and the number keeps the
            // names distinct, as a schema with a repeated name would not load.
            b.add_field(FieldEntry::create("campo \"" + std::to_string(f) + "\"\n", FieldType::i64(n)));
        }
        IndexMeta meta = new_index_meta(std::move(b).build(), {});
        // Uses the full 64 bits. Values above 2^53 would lose digits if reader or writer went
        // through a double.
        meta.opstamp = rng();
        meta.index_settings.docstore_blocksize = rng();
        // Zero to three control characters, which JSON allows only in escaped form. Length 0 gives
        // a payload that is present but empty and must not come back as absent.
        if (rng() & 1) meta.payload = std::string(rng() % 4, '\x01');
        // No field is called "x", so this also shows that loading does not check the sort field
        // against the schema; IndexBuilder does that when an index is created.
        if (rng() & 1) meta.index_settings.sort_by_field = IndexSortByField{"x", (rng() & 1) ? Order::Asc : Order::Desc};
        const int segments = static_cast<int>(rng() % 3);
        for (int s = 0; s < segments; ++s) {
            // The cast keeps the low 32 bits, so max_doc can fall anywhere in its range. The
            // deleted count below is drawn independently and may exceed it, which the reader
            // accepts.
            segment::InnerSegmentMeta inner{segment::SegmentId::generate_random(), static_cast<std::uint32_t>(rng()),
                                            std::nullopt, std::make_shared<std::atomic<bool>>(false)};
            if (rng() & 1) inner.deletes = segment::DeleteMeta{static_cast<std::uint32_t>(rng()), rng()};
            // The original segments and the ones loaded below are tracked by the same inventory
            // under equal ids, which must not disturb the load.
            meta.segments.push_back(m_inventory->track(std::move(inner)));
        }
        const std::string text = index_meta_to_file_text(meta);
        const auto back = index_meta_load(text, *m_inventory);
        ASSERT_TRUE(back) << back.error().display() << "\n" << text;
        EXPECT_EQ(back->schema, meta.schema);
        EXPECT_EQ(back->index_settings, meta.index_settings);
        EXPECT_EQ(back->opstamp, meta.opstamp);
        EXPECT_EQ(back->payload, meta.payload);
        // Stops on a different size, because the loop indexes both lists with the same i.
        ASSERT_EQ(back->segments.size(), meta.segments.size());
        for (std::size_t i = 0; i < meta.segments.size(); ++i) {
            EXPECT_EQ(back->segments[i].id(), meta.segments[i].id());
            EXPECT_EQ(back->segments[i].inner().deletes, meta.segments[i].inner().deletes);
        }
        // Also covers what was not compared above, such as max_doc: a value changed by loading
        // would change the saved text.
        EXPECT_EQ(index_meta_to_file_text(*back), text);
    }
}

TEST(IndexMetaDebug, DeleteAndTrackedForms) {
    EXPECT_EQ(delete_meta_debug({3, 17}), "DeleteMeta { num_deleted_docs: 3, opstamp: 17 }");
    auto inventory = segment::SegmentMetaInventory::create();
    segment::SegmentId::Bytes bytes{};
    // Byte i gets the value i * 0x11, so 0 gives 0x00, 1 gives 0x11 and 15 gives 0xff. The debug
    // string shows just the first four bytes, hence Seg(00112233).
    for (std::size_t i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i * 0x11);
    const auto meta = inventory->track({segment::SegmentId(bytes), 2, segment::DeleteMeta{1, 9},
                                        std::make_shared<std::atomic<bool>>(false)});
    EXPECT_EQ(segment_meta_debug(meta),
              "Tracked(InnerSegmentMeta { segment_id: Seg(00112233), max_doc: 2, deletes: Some(DeleteMeta { "
              "num_deleted_docs: 1, opstamp: 9 }), include_temp_doc_store: false })");
}

}  // namespace
}  // namespace fendra
