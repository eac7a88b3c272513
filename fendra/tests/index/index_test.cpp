/*
 * Creates and opens indexes in temporary folders and in memory, and checks when an existing index
 * is accepted and what a refused call leaves on disk. The folder tests usually create an index,
 * drop it, and open the same path again through a new directory object, so what the second call
 * knows about the index comes from the files. Both calls must agree on the schema. Analyzers are
 * not read from those files: they come from the tokenizer managers given to the builder.
 */
#include "fendra/src/index/index.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/tokenizer/raw_tokenizer.hpp"
#include "fendra/tests/directory/test_support.hpp"

namespace fendra {
namespace {

using directory::testing::TempFolder;

// Indexing is the same for all fields built here apart from the tokenizer name, so a test can
// change the tokenizer or the stored flag alone and know what caused a mismatch.
TextOptions text(std::string tokenizer = "default", bool stored = false) {
    TextOptions options = TextOptions{}.set_indexing(
        TextFieldIndexing{IndexRecordOption::WithFreqsAndPositions, true, std::move(tokenizer)});
    options.stored = stored;
    return options;
}

// Swapping changes the order in which the fields are added, not their options: title takes first
// and body takes second either way. Since fields are numbered in that order, the swapped schema
// gives the same names other numbers.
Schema two_fields(TextOptions first, TextOptions second, bool swapped = false) {
    SchemaBuilder b;
    if (swapped) {
        b.add_text_field("body", std::move(second));
        b.add_text_field("title", std::move(first));
    } else {
        b.add_text_field("title", std::move(first));
        b.add_text_field("body", std::move(second));
    }
    return std::move(b).build();
}

// Binary mode keeps the bytes as they are on disk for before-and-after comparisons. A file that
// cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creating an index writes its metadata at once, so load_metas() works before anything has been
// added: no segments, opstamp 0 and no payload.
TEST(IndexCreate, OpenOrCreateOnAnEmptyFolderWritesAnEmptyFirstCommit) {
    TempFolder folder;
    const Index index = MUST(Index::open_or_create(MUST(open_index_folder(folder.path())), two_fields(text(), text())));
    const IndexMeta meta = MUST(index.load_metas());
    EXPECT_TRUE(meta.segments.empty());
    EXPECT_EQ(meta.opstamp, 0u);
    EXPECT_FALSE(meta.payload);
    EXPECT_TRUE(MUST(Index::exists(index.directory())));
    EXPECT_TRUE(MUST(index.searchable_segment_ids()).empty());
    // Reopened, the index has the schema it was created with.
    const Index again = MUST(Index::open(MUST(open_index_folder(folder.path()))));
    EXPECT_TRUE(again.schema() == index.schema());
}

TEST(IndexCreate, OpenOnAFolderWithoutAnIndexFails) {
    TempFolder folder;
    const auto opened = Index::open(MUST(open_index_folder(folder.path())));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), FendraError::Kind::OpenReadError);
    // Opening must not create anything: a meta.json left behind here would make the next call take
    // the folder for an existing index.
    EXPECT_FALSE(std::filesystem::exists(folder.file("meta.json")));
}

// The schema has to match in field order, tokenizer, stored flag and fast options. Both outcomes
// leave meta.json untouched, so a matching open does not rewrite it either.
TEST(IndexCreate, AnExistingIndexMustHaveTheSameSchema) {
    struct Case {
        const char* name;
        Schema schema;
        bool equal;
    };
    const Case cases[] = {
        {"built again the same way", two_fields(text(), text()), true},
        {"two fields swapped", two_fields(text(), text(), true), false},
        {"another tokenizer on one field", two_fields(text("raw"), text()), false},
        {"one field stored", two_fields(text("default", true), text()), false},
        {"one field a fast flag",
         [] {
             // Differs from the base options in the fast setting alone.
             TextOptions fast = text();
             fast.fast = FastFieldTextOptions::flag(true);
             return two_fields(fast, text());
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // Each case starts from a new folder holding an index with the base schema, so no case
        // sees the files of another.
        MUST(Index::open_or_create(MUST(open_index_folder(folder.path())), two_fields(text(), text())));
        const std::string meta_before = read_file(folder.file("meta.json"));
        const auto opened = Index::open_or_create(MUST(open_index_folder(folder.path())), c.schema);
        EXPECT_EQ(opened.has_value(), c.equal);
        if (!c.equal) {
            EXPECT_EQ(opened.error().display(), "Schema error: 'An index exists but the schema does not match.'");
        }
        EXPECT_EQ(read_file(folder.file("meta.json")), meta_before);
    }
}

// Both schemas make title a fast field, one by a plain flag and one by naming a tokenizer. A
// comparison that looked only at whether the field is fast would accept the second.
TEST(IndexCreate, AFastFlagAndANormaliserAreNotTheSameSchema) {
    TextOptions flag = text();
    flag.fast = FastFieldTextOptions::flag(true);
    TextOptions normalised = text();
    normalised.fast = FastFieldTextOptions::with_tokenizer("raw");
    TempFolder folder;
    MUST(Index::open_or_create(MUST(open_index_folder(folder.path())), two_fields(flag, text())));
    EXPECT_FALSE(Index::open_or_create(MUST(open_index_folder(folder.path())), two_fields(normalised, text())));
}

TEST(IndexCreate, TheBuilderChecksItsSettingsBeforeWritingAnything) {
    struct Case {
        const char* name;
        std::optional<Schema> schema;
        std::optional<IndexSortByField> sort;
        std::string error;
    };
    SchemaBuilder b;
    b.add_text_field("title", text());
    // Both fields are indexed, but rank alone is fast, which is what sorting needs; title serves
    // as the field that exists and is still refused.
    b.add_field(FieldEntry::create("rank", FieldType::u64({.indexed = true, .fast = true})));
    const Schema schema = std::move(b).build();
    const Case cases[] = {
        {"no schema", std::nullopt, std::nullopt, "An invalid argument was passed: 'no schema passed'"},
        {"sort field missing", schema, IndexSortByField{"age", Order::Asc},
         "An invalid argument was passed: 'Field to sort index age not found in schema'"},
        {"sort field not fast", schema, IndexSortByField{"title", Order::Desc},
         "An invalid argument was passed: 'Field title is no fast field. Field needs to be a single value fast field "
         "to be used to sort an index'"},
        {"sort field fast", schema, IndexSortByField{"rank", Order::Asc}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        IndexBuilder builder;
        // The case without a schema skips this call, since the builder reports a schema that was
        // never set.
        if (c.schema) builder.schema(*c.schema);
        IndexSettings settings;
        settings.sort_by_field = c.sort;
        builder.settings(settings);
        const auto created = builder.create(MUST(open_index_folder(folder.path())));
        if (c.error.empty()) {
            ASSERT_TRUE(created);
            EXPECT_EQ(created->settings().sort_by_field, c.sort);
        } else {
            ASSERT_FALSE(created);
            EXPECT_EQ(created.error().display(), c.error);
            // Shows that the checks run before the first write, so a refused configuration does
            // not leave a half-made index.
            EXPECT_FALSE(std::filesystem::exists(folder.file("meta.json")));
        }
    }
}

TEST(IndexCreate, ADamagedManagedListFailsTheOpeningAndIsLeftAsItIs) {
    TempFolder folder;
    MUST(Index::open_or_create(MUST(open_index_folder(folder.path())), two_fields(text(), text())));
    { std::ofstream(folder.file(".managed.json")) << "{\"not\": \"a list\"}"; }
    // The stream above was a temporary, closed at the end of its statement, so the new content is
    // on disk before this reads it. It is valid JSON of the wrong shape, an object in place of a
    // list.
    const auto opened = Index::open(MUST(open_index_folder(folder.path())));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), FendraError::Kind::DataCorruption);
    EXPECT_NE(opened.error().display().find("Managed file cannot be deserialized: "), std::string::npos);
    // The damaged file is neither repaired nor overwritten, so its content can still be examined.
    EXPECT_EQ(read_file(folder.file(".managed.json")), "{\"not\": \"a list\"}");
    // Without the list the index opens: nothing is managed yet.
    std::filesystem::remove(folder.file(".managed.json"));
    EXPECT_TRUE(Index::open(MUST(open_index_folder(folder.path()))));
}

TEST(IndexCreate, OpeningAnExistingIndexSharesTheBuildersAnalyzers) {
    TempFolder folder;
    const Schema schema = two_fields(text("qel_pt"), text());
    // The analyzer is registered for the creating call alone; the managers used for reopening
    // start without it.
    TokenizerManager tokenizers = tokenizer_manager_default();
    tokenizers.register_analyzer("qel_pt", Analyzer(std::make_unique<RawTokenizer>()));
    MUST(IndexBuilder().schema(schema).tokenizers(tokenizers).create(MUST(open_index_folder(folder.path()))));

    TokenizerManager mine = tokenizer_manager_default();
    TokenizerManager fast = tokenizer_manager_default();
    fast.register_analyzer("lower", Analyzer(std::make_unique<RawTokenizer>()));
    // The folder already holds an index with an equal schema, so this call opens it rather than
    // creating one.
    const Index index = MUST(
        IndexBuilder().schema(schema).tokenizers(mine).fast_field_tokenizers(fast).open_or_create(
            MUST(open_index_folder(folder.path()))));
    // A tokenizer named by the schema but not registered does not stop the index from opening; the
    // lookup just finds nothing.
    EXPECT_FALSE(index.tokenizers().get("qel_pt"));
    // Registered after the index was opened, yet visible through it: the index shares the
    // builder's manager instead of keeping a copy.
    mine.register_analyzer("qel_pt", Analyzer(std::make_unique<RawTokenizer>()));
    EXPECT_TRUE(index.tokenizers().get("qel_pt"));
    // The fast-field normalisers are not taken over on this path.
    EXPECT_FALSE(index.fast_field_tokenizers().get("lower"));
}

TEST(IndexCreate, InMemoryIndexesAreIndependent) {
    const Index a = Index::create_in_ram(two_fields(text(), text()));
    const Index b = Index::create_in_ram(two_fields(text(), text()));
    EXPECT_EQ(MUST(a.load_metas()).opstamp, 0u);
    // Creating a segment registers it in the inventory of its own index. The variable keeps it
    // alive for the counts below, where a has one segment and b none.
    const Segment segment = a.new_segment();
    EXPECT_EQ(segment.meta().max_doc(), 0u);
    // A new segment starts with this flag set, whereas segments loaded from meta.json have it off.
    EXPECT_TRUE(segment.meta().include_temp_doc_store());
    EXPECT_EQ(a.inventory().list().size(), 1u);
    EXPECT_EQ(b.inventory().list().size(), 0u);
}

}  // namespace
}  // namespace fendra
