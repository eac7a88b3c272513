// The index merger over segments written by the real segment writer: what each stage carries over, what deletes
// drop, sorted merges in both directions, store stacking, and a damaged input.
#include "fendra/src/indexer/merger/index_merger.hpp"
#include "fendra/src/indexer/merger/postings_merge.hpp"
#include "fendra/src/store/footer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "fendra/tests/indexer/merge_test_support.hpp"
#include "fendra/tests/indexer/store_damage.hpp"
#include "fendra/tests/postings/damage_postings.hpp"

namespace fendra::indexer {
namespace {

using namespace fendra::indexer::testing;
using segment::SegmentComponent;

std::vector<std::shared_ptr<SegmentReader>> readers_of(const MergeFixture& f, const std::vector<Segment>& segments) {
    std::vector<std::shared_ptr<SegmentReader>> out;
    for (const Segment& s : segments) out.push_back(f.reader(s));
    return out;
}

TEST(IndexMerger, StackedMergeCarriesEveryComponent) {
    MergeFixture f;
    const Segment a = f.write({{"alpha beta alpha", "red", 7}, {"beta", "blue", std::nullopt}});
    const Segment b = f.write({{"gamma alpha", "red", 3}});
    const auto mapping = MUST(compute_merge_doc_id_mapping(readers_of(f, {a, b}), std::nullopt));
    EXPECT_EQ(mapping.kind, MappingKind::Stacked);
    EXPECT_EQ(mapping.new_to_old, (std::vector<DocAddress>{{0, 0}, {0, 1}, {1, 0}}));

    const Segment merged = f.merge({a, b});
    EXPECT_EQ(merged.meta().max_doc(), 3u);
    EXPECT_EQ(f.titles(merged), (std::vector<std::string>{"alpha beta alpha", "beta", "gamma alpha"}));
    // Positions restart at each document; the second segment's documents follow the first's.
    EXPECT_EQ(f.postings(merged, kTitle, "alpha"),
              (std::vector<Posting>{{0, 2, {0, 2}}, {2, 1, {1}}}));
    EXPECT_EQ(f.postings(merged, kTitle, "beta"), (std::vector<Posting>{{0, 1, {1}}, {1, 1, {0}}}));
    // Basic records: no frequencies, no positions.
    EXPECT_EQ(f.postings(merged, kTag, "red"), (std::vector<Posting>{{0, 0, {}}, {2, 0, {}}}));
    EXPECT_EQ(f.norms(merged, kTitle), (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_EQ(f.scores(merged), (std::vector<std::optional<std::uint64_t>>{7, std::nullopt, 3}));
    EXPECT_EQ(f.total_tokens(merged, kTitle), f.total_tokens(a, kTitle) + f.total_tokens(b, kTitle));
    EXPECT_EQ(f.total_tokens(merged, kTitle), 6u);
}

// Inputs stacked whole hold no table of addresses (it grew with the merge: 8 bytes a document); every new id still
// finds its address, by index and in order, across inputs of any size.
TEST(IndexMerger, AStackedMappingHoldsNoTableAndGivesEveryAddress) {
    MergeFixture f;
    const Segment a = f.write({{"one", "x", 1}, {"two", "x", 2}});
    const Segment b = f.write({{"three", "y", 3}});
    const Segment c = f.write({{"four", "x", 4}, {"five", "y", 5}, {"six", "x", 6}});
    const auto mapping = MUST(compute_merge_doc_id_mapping(readers_of(f, {a, b, c}), std::nullopt));
    EXPECT_EQ(mapping.kind, MappingKind::Stacked);
    EXPECT_EQ(mapping.new_to_old.table_bytes(), 0u);
    const std::vector<DocAddress> expected = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
    EXPECT_EQ(mapping.new_to_old, expected);
    for (std::uint32_t d = 0; d < expected.size(); ++d) EXPECT_EQ(mapping.new_to_old[d], expected[d]) << d;
    // Inputs without documents take no new id.
    const std::vector<std::uint32_t> with_empty = {0, 2, 0, 0, 1, 0};
    const NewToOldDocs stacked = NewToOldDocs::stacked(with_empty);
    const std::vector<DocAddress> skipping = {{1, 0}, {1, 1}, {4, 0}};
    EXPECT_EQ(stacked, skipping);
    for (std::uint32_t d = 0; d < skipping.size(); ++d) EXPECT_EQ(stacked[d], skipping[d]) << d;
    EXPECT_TRUE(NewToOldDocs::stacked(std::vector<std::uint32_t>{0, 0}).empty());
}

TEST(IndexMerger, DeletedDocumentsAreDropped) {
    MergeFixture f;
    const Segment a = f.delete_docs(
        f.write({{"keep one", "x", 1}, {"gone only", "y", 2}, {"keep shared", "x", 3}, {"shared", "y", 4}}), {1, 3});
    const Segment b = f.write({{"shared two", "y", 5}});
    const auto mapping = MUST(compute_merge_doc_id_mapping(readers_of(f, {a, b}), std::nullopt));
    EXPECT_EQ(mapping.kind, MappingKind::StackedAlive);
    EXPECT_EQ(mapping.new_to_old, (std::vector<DocAddress>{{0, 0}, {0, 2}, {1, 0}}));

    const Segment merged = f.merge({a, b});
    EXPECT_EQ(merged.meta().max_doc(), 3u);
    EXPECT_EQ(merged.meta().num_deleted_docs(), 0u);
    EXPECT_EQ(f.titles(merged), (std::vector<std::string>{"keep one", "keep shared", "shared two"}));
    EXPECT_TRUE(f.postings(merged, kTitle, "gone").empty()) << "a term whose documents were all deleted vanishes";
    EXPECT_TRUE(f.postings(merged, kTitle, "only").empty());
    EXPECT_EQ(f.postings(merged, kTitle, "shared"), (std::vector<Posting>{{1, 1, {1}}, {2, 1, {0}}}));
    EXPECT_EQ(f.postings(merged, kTag, "y"), (std::vector<Posting>{{2, 0, {}}}));
    EXPECT_EQ(f.scores(merged), (std::vector<std::optional<std::uint64_t>>{1, 3, 5}));
    EXPECT_EQ(f.norms(merged, kTitle), (std::vector<std::uint32_t>{2, 2, 2}));
    // With deletes and norms the count is taken from the survivors' norms; the tag field keeps no norms, so its
    // count is the stored one scaled by the alive ratio (4 x 2/4) plus the other segment's.
    EXPECT_EQ(f.total_tokens(merged, kTitle), 6u);
    EXPECT_EQ(f.total_tokens(merged, kTag), 2u + 1u);
}

TEST(IndexMerger, ASegmentWithEveryDocumentDeletedGetsNoReader) {
    MergeFixture f;
    const Segment empty = f.delete_docs(f.write({{"lost", "", 1}, {"lost too", "", 2}}), {0, 1});
    const Segment b = f.write({{"kept", "", 3}});
    IndexMerger merger = MUST(IndexMerger::open(f.schema(), f.settings(), {empty, b}));
    ASSERT_EQ(merger.readers().size(), 1u);
    EXPECT_EQ(merger.readers()[0]->segment_id(), b.id()) << "the ordinals shift past the empty segment";
    const Segment merged = f.merge({empty, b});
    EXPECT_EQ(f.titles(merged), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(f.postings(merged, kTitle, "lost").empty());
}

TEST(IndexMerger, ReplacementAliveSetsActAsDeletes) {
    MergeFixture f;
    const Segment a = f.write({{"one", "", 1}, {"two", "", 2}, {"three", "", 3}});
    BitSet alive = BitSet::with_max_value_and_full(3);
    alive.remove(0);
    IndexMerger merger = MUST(IndexMerger::open_with_alive_sets(f.schema(), f.settings(), {a},
                                                                 {AliveBitSet::from_bitset(alive)}));
    EXPECT_EQ(merger.max_doc(), 2u);
    const Segment out = f.new_segment();
    const std::uint32_t count = MUST(merger.write(MUST(SegmentSerializer::for_segment(out, SerializerMode::Merge))));
    EXPECT_EQ(f.titles(out.with_max_doc(count)), (std::vector<std::string>{"two", "three"}));
}

// Sorted indexes. Titles name each document (segment letter and position) so the order can be read back.
struct SortedCase {
    const char* name;
    Order order;
    std::vector<std::vector<Doc>> segments;  // each given in the order the writer sorts it into
    std::vector<std::string> merged_titles;
    MappingKind kind;
};

TEST(IndexMerger, SortedMergesInBothDirections) {
    const std::vector<SortedCase> cases = {
        {"asc, disjoint ranges given high first: a concatenation ordered by minimum",
         Order::Asc,
         {{{"a0 w", "", 20}, {"a1 w", "", 21}}, {{"b0 w", "", 1}, {"b1 w", "", 2}}},
         {"b0 w", "b1 w", "a0 w", "a1 w"},
         MappingKind::Stacked},
        {"asc, overlapping ranges interleave by value",
         Order::Asc,
         {{{"a0 w", "", 1}, {"a1 w", "", 5}}, {{"b0 w", "", 3}, {"b1 w", "", 4}}},
         {"a0 w", "b0 w", "b1 w", "a1 w"},
         MappingKind::Shuffled},
        {"desc, disjoint ranges: readers by descending minimum",
         Order::Desc,
         {{{"a0 w", "", 2}, {"a1 w", "", 1}}, {{"b0 w", "", 9}, {"b1 w", "", 8}}},
         {"b0 w", "b1 w", "a0 w", "a1 w"},
         MappingKind::Stacked},
        {"desc, overlapping ranges interleave by value",
         Order::Desc,
         {{{"a0 w", "", 5}, {"a1 w", "", 1}}, {{"b0 w", "", 4}, {"b1 w", "", 3}}},
         {"a0 w", "b0 w", "b1 w", "a1 w"},
         MappingKind::Shuffled},
        {"asc, equal heads: ordinal 0 delivers while its next value is not greater",
         Order::Asc,
         {{{"a0 w", "", 1}, {"a1 w", "", 1}, {"a2 w", "", 2}}, {{"b0 w", "", 1}, {"b1 w", "", 3}}},
         {"a0 w", "a1 w", "b0 w", "a2 w", "b1 w"},
         MappingKind::Shuffled},
        // Regression: judged on stored values alone (4..4 after 2..2) the readers looked in order and a0, reading
        // 0, was appended after b0.
        {"asc, a document without a value reads 0 and comes first",
         Order::Asc,
         {{{"a0 w", "", std::nullopt}, {"a1 w", "", 4}}, {{"b0 w", "", 2}}},
         {"a0 w", "b0 w", "a1 w"},
         MappingKind::Shuffled},
        {"desc, a document without a value reads 0 and comes last",
         Order::Desc,
         {{{"a0 w", "", 4}, {"a1 w", "", std::nullopt}}, {{"b0 w", "", 2}}},
         {"a0 w", "b0 w", "a1 w"},
         MappingKind::Shuffled},
    };
    for (const SortedCase& c : cases) {
        SCOPED_TRACE(c.name);
        IndexSettings settings;
        settings.sort_by_field = IndexSortByField{"score", c.order};
        MergeFixture f(merge_schema(), settings);
        std::vector<Segment> inputs;
        for (const auto& docs : c.segments) inputs.push_back(f.write(docs));
        // The writer sorted each segment: the titles come back in the given order.
        for (std::size_t s = 0; s < inputs.size(); ++s) {
            ASSERT_EQ(f.titles(inputs[s]).front(), c.segments[s].front().title) << "fixture order";
        }
        IndexMerger merger = MUST(IndexMerger::open(f.schema(), f.settings(), inputs));
        const auto mapping = MUST(compute_merge_doc_id_mapping(merger.readers(), f.settings().sort_by_field));
        EXPECT_EQ(mapping.kind, c.kind);
        const Segment merged = f.merge(inputs);
        const std::vector<std::string> titles = f.titles(merged);
        EXPECT_EQ(titles, c.merged_titles);
        // Every document's own term, and the shared term "w", point at its new id, in increasing order.
        std::vector<Posting> expected_w;
        for (std::uint32_t d = 0; d < titles.size(); ++d) {
            const std::string own = titles[d].substr(0, 2);
            EXPECT_EQ(f.postings(merged, kTitle, own), (std::vector<Posting>{{d, 1, {0}}})) << own;
            expected_w.push_back({d, 1, {1}});
        }
        EXPECT_EQ(f.postings(merged, kTitle, "w"), expected_w);
        // Fast values follow the documents.
        const auto scores = f.scores(merged);
        for (std::uint32_t d = 0; d < titles.size(); ++d) {
            for (const auto& docs : c.segments)
                for (const Doc& doc : docs)
                    if (doc.title == titles[d]) { EXPECT_EQ(scores[d], doc.score) << titles[d]; }
        }
    }
}

TEST(IndexMerger, SortFieldErrors) {
    IndexSettings unknown;
    unknown.sort_by_field = IndexSortByField{"nope", Order::Asc};
    MergeFixture f;
    const Segment a = f.write({{"x", "", 1}});
    auto opened = IndexMerger::open(f.schema(), unknown, {a});
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind(), FendraError::Kind::FieldNotFound);

    IndexSettings not_fast;
    not_fast.sort_by_field = IndexSortByField{"title", Order::Asc};
    opened = IndexMerger::open(f.schema(), not_fast, {a});
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind(), FendraError::Kind::SchemaError) << opened.error().display();
    EXPECT_EQ(*opened.error().text(), "title");
}

TEST(IndexMerger, MergedDocumentCountLimit) {
    struct Case {
        std::uint64_t total;
        bool accepted;
    };
    for (const Case c : {Case{0, true}, Case{2147483647, true}, Case{2147483648ULL, false}, Case{1ULL << 40, false}}) {
        SCOPED_TRACE(c.total);
        const auto checked = check_merged_doc_count(c.total);
        EXPECT_EQ(checked.has_value(), c.accepted);
        if (!checked) {
            EXPECT_EQ(checked.error().kind(), FendraError::Kind::InvalidArgument);
            EXPECT_EQ(*checked.error().text(), "The segment resulting from this merge would have " +
                                                   std::to_string(c.total) +
                                                   " docs,which exceeds the limit 2147483648.");
        }
    }
}

// Stores of n one-document blocks: each title is longer than the block size.
std::vector<Doc> docs_in_blocks(std::size_t n, char letter) {
    std::vector<Doc> docs;
    for (std::size_t i = 0; i < n; ++i) docs.push_back({std::string(1, letter) + std::to_string(i) + " " + std::string(80, 'p'), "", i});
    return docs;
}

std::size_t block_count(const store::StoreReader& store) {
    std::size_t n = 0;
    for (auto it = store.block_checkpoints(); it.next();) ++n;
    return n;
}

TEST(IndexMerger, StoresAreStackedOnlyFromSixBlocksWithoutDeletes) {
    MergeFixture f;
    f.settings().docstore_blocksize = 64;
    struct Case {
        const char* name;
        std::size_t blocks;
        bool with_deletes;
        DocStoreCompressor writer;
        bool stacked;
    };
    const Case cases[] = {
        {"five blocks are re-encoded", 5, false, DocStoreCompressor::Lz4, false},
        {"six blocks are stacked", 6, false, DocStoreCompressor::Lz4, true},
        {"seven blocks are stacked", 7, false, DocStoreCompressor::Lz4, true},
        {"a segment with deletes is re-encoded", 8, true, DocStoreCompressor::Lz4, false},
        {"another compressor is re-encoded", 8, false, DocStoreCompressor::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Segment s = f.write(docs_in_blocks(c.blocks, 's'));
        const store::StoreReader store = MUST(f.reader(s)->get_store_reader(1));
        ASSERT_EQ(block_count(store), c.blocks);
        EXPECT_EQ(store_can_be_stacked(store, c.with_deletes, c.writer), c.stacked);
    }
}

TEST(IndexMerger, StackedStoresKeepTheirCompressedBlocks) {
    MergeFixture f;
    f.settings().docstore_blocksize = 64;
    const Segment small = f.write(docs_in_blocks(2, 'a'));
    const Segment large = f.write(docs_in_blocks(6, 'b'));
    const Segment merged = f.merge({small, large});
    std::vector<std::string> expected;
    for (const auto& d : docs_in_blocks(2, 'a')) expected.push_back(d.title);
    for (const auto& d : docs_in_blocks(6, 'b')) expected.push_back(d.title);
    EXPECT_EQ(f.titles(merged), expected);
    const store::StoreReader in = MUST(f.reader(large)->get_store_reader(1));
    const store::StoreReader out = MUST(f.reader(merged)->get_store_reader(1));
    EXPECT_EQ(block_count(out), 2u + 6u);
    // The large store's block area is the tail of the merged one, byte for byte.
    const auto in_bytes = MUST(in.block_data().read_bytes());
    const auto out_bytes = MUST(out.block_data().read_bytes());
    ASSERT_GE(out_bytes.len(), in_bytes.len());
    EXPECT_TRUE(std::equal(in_bytes.as_span().begin(), in_bytes.as_span().end(),
                           out_bytes.as_span().end() - static_cast<std::ptrdiff_t>(in_bytes.len())));
}

TEST(IndexMerger, ADamagedSkipIndexAbortsTheMergeAndLeavesTheInputs) {
    MergeFixture f;
    const Segment a = f.write({{"alpha", "", 1}, {"beta", "", 2}});
    const Segment b = f.write({{"gamma", "", 3}});
    damage_store_skip_index(f.directory(), a.meta(), f.schema());
    std::map<std::string, std::vector<std::uint8_t>> inputs_before;
    for (const Segment& s : {a, b})
        for (const std::string& file : s.meta().list_files())
            if (MUST(f.directory().exists(file))) inputs_before[file] = MUST(f.directory().atomic_read(file));

    const auto merged = f.try_merge({a, b});
    ASSERT_FALSE(merged.has_value());
    // The untouched input still reads; the damaged one fails the same way again (nothing was "repaired").
    EXPECT_EQ(f.titles(b), (std::vector<std::string>{"gamma"}));
    EXPECT_FALSE(f.reader(a)->get_store_reader(1).has_value());
    EXPECT_EQ(f.postings(a, kTitle, "beta"), (std::vector<Posting>{{1, 1, {0}}}));
    for (const auto& [file, bytes] : inputs_before) EXPECT_EQ(MUST(f.directory().atomic_read(file)), bytes) << file;
}

// A damaged block ends its postings list where it stands: a merge that went on would write a segment without the
// documents after it, and the inputs would then be dropped for it.
TEST(IndexMerger, DamagedPostingsAbortTheMerge) {
    MergeFixture f;
    std::vector<Doc> docs;
    for (int d = 0; d < 600; ++d) docs.push_back({d % 3 == 0 ? "alpha beta" : "beta", "", std::nullopt});
    const Segment a = f.write(docs);
    const Segment b = f.write({{"alpha", "", std::nullopt}});
    // alpha's one full block (docs 0 to 381, 2 bits a step) made to read docs 0 to 127.
    fendra::testing::damage_postings(f.directory(), a.meta(), f.schema(), Term::from_field_text(kTitle, "alpha"),
                                     [](std::span<std::uint8_t> bytes, const fendra::testing::PostingsLayout& l) {
                                         std::fill_n(bytes.begin() + l.block_starts.at(0), 32, 0x00);
                                     });
    const auto merged = f.try_merge({a, b});
    ASSERT_FALSE(merged.has_value());
    ASSERT_EQ(merged.error().kind(), FendraError::Kind::DataCorruption) << merged.error().debug();
    EXPECT_NE(merged.error().display().find("block ends at document 127, its skip entry at 381"), std::string::npos)
        << merged.error().display();
}

// A term of one input is copied from that input's bytes instead of walked document by document: damage there
// still aborts the merge, with the error the walk gives. Frequencies raised inside a block once went through the
// walk unnoticed (each block's positions start where its skip entry says, so its documents read each other's
// positions), and so did a frequency lowered in a short list (a position left over): now both count the
// frequencies against the position stream.
TEST(IndexMerger, DamagedPostingsOfATermOfOneInputAbortTheMergeAsTheWalkDoes) {
    using fendra::testing::PostingsLayout;
    struct Case {
        const char* name;
        const char* word;
        std::function<void(std::span<std::uint8_t>, const PostingsLayout&)> damage;
    };
    const Case cases[] = {
        // alpha's first full block (docs 0 to 381 by threes, 2 bits a step) made to read docs 0 to 127.
        {"a block's doc ids", "alpha",
         [](std::span<std::uint8_t> bytes, const PostingsLayout& l) {
             std::fill_n(bytes.begin() + l.block_starts.at(0), 32, 0x00);
         }},
        // Every frequency of the first block raised: more than the term's positions.
        {"a block's frequencies", "alpha",
         [](std::span<std::uint8_t> bytes, const PostingsLayout& l) {
             const std::uint8_t* entry = bytes.data() + l.skip_start;
             ASSERT_EQ(entry[5], 1u);  // one bit a frequency: alpha is once or twice in a document
             std::fill_n(bytes.begin() + l.block_starts.at(0) + 16 * (entry[4] & kDocBitsMask), 16, 0xFF);
         }},
        // solo's list of three documents (no full block, the first at 500: two bytes) made to start at 16,383,
        // past the segment's end.
        {"a short list's first doc", "solo",
         [](std::span<std::uint8_t> bytes, const PostingsLayout&) {
             bytes[0] = 0x7F;
             bytes[1] = 0xFF;
         }},
        // solo's last frequency made 0: one of its three positions belongs to no document.
        {"a short list's frequency", "solo",
         [](std::span<std::uint8_t> bytes, const PostingsLayout&) {
             ASSERT_EQ(bytes.back(), 0x81);
             bytes.back() = 0x80;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeFixture f;
        std::vector<Doc> docs;
        for (int d = 0; d < 600; ++d) {
            std::string title = d % 6 == 0 ? "alpha alpha beta" : d % 3 == 0 ? "alpha beta" : "beta";
            if (d == 500 || d == 510 || d == 520) title += " solo";
            docs.push_back({title, "", std::nullopt});
        }
        // The second input holds neither word: both are terms of one input.
        const Segment b_ = f.write({{"gamma", "", std::nullopt}});
        const Segment a = f.write(docs);
        fendra::testing::damage_postings(f.directory(), a.meta(), f.schema(), Term::from_field_text(kTitle, c.word),
                                         c.damage);
        std::string walked_text;
        for (const bool copy : {false, true}) {
            f.copy_terms(copy);
            const auto merged = f.try_merge({b_, a});
            ASSERT_FALSE(merged.has_value()) << (copy ? "copied" : "walked");
            ASSERT_EQ(merged.error().kind(), FendraError::Kind::DataCorruption) << merged.error().debug();
            if (!copy) walked_text = merged.error().display();
            else EXPECT_EQ(merged.error().display(), walked_text);
        }
    }
}

TEST(IndexMerger, TokenCountScaling) {
    struct Case {
        std::uint64_t stored;
        std::uint32_t alive, max_doc;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {100, 1, 2, 50},
        {10, 1, 3, 3},  // truncated
        {10, 0, 3, 0},
        {10, 5, 0, 0},  // no documents
        {std::numeric_limits<std::uint64_t>::max(), 1, 1, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " " + std::to_string(c.alive) + "/" + std::to_string(c.max_doc));
        EXPECT_EQ(scale_token_count(c.stored, c.alive, c.max_doc), c.expected);
    }
}

}  // namespace
}  // namespace fendra::indexer
