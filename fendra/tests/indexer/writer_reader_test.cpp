// The writer and the readers of one index: what a reader sees after each commit, and what a searcher keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fendra/src/collector/any_term_search.hpp"
#include "fendra/src/reader/index_reader.hpp"
#include "fendra/tests/directory/test_support.hpp"
#include "fendra/tests/indexer/writer_test_support.hpp"

namespace fendra::indexer {
namespace {

using directory::testing::TempFolder;
using namespace testing;

// Polls until the reader's searcher holds `expected` documents; generous bound for a loaded machine.
bool sees(const IndexReader& reader, std::uint64_t expected) {
    // A steady clock keeps the bound right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // A new searcher is taken on each pass, since one already taken stays on its snapshot. The
        // count must match exactly.
        if (reader.searcher().num_docs() == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Running out of time gives false, so the caller's expectation fails instead of the test
    // hanging.
    return false;
}

// With the manual policy a commit stays unseen until reload(), so the tests below choose the
// moment and need no polling.
IndexReader manual_reader(const Index& index) {
    IndexReaderBuilder builder = index.reader_builder();
    builder.reload_policy(ReloadPolicy::Manual);
    return MUST(std::move(builder).try_into());
}

// Reads the stored id of each hit, in the order of the hits. The hits must come from this same
// searcher, and each document must have a stored u64 id, as those built by page() do.
std::vector<std::uint64_t> ids_of_hits(const Searcher& searcher, const std::vector<ScoredDoc>& hits) {
    std::vector<std::uint64_t> ids;
    for (const ScoredDoc& hit : hits) ids.push_back(std::get<std::uint64_t>(MUST(searcher.doc(hit.address)).get_first(kId)->value));
    return ids;
}

// Uses the default reload policy on a folder. The reader may catch up some time after commit()
// returns, hence the polling through sees() rather than a direct comparison.
TEST(WriterAndReader, AReaderSeesEachCommitWithoutBeingAsked) {
    TempFolder folder;
    const Index index = MUST(Index::open_or_create(MUST(open_index_folder(folder.path())), page_schema()));
    const IndexReader reader = MUST(index.reader());
    EXPECT_EQ(reader.searcher().num_docs(), 0u);
    IndexWriter writer = MUST(index.writer(kBudget));
    for (std::uint64_t id = 0; id < 10; ++id) MUST(writer.add_document(page(id)));
    MUST(writer.commit());
    EXPECT_TRUE(sees(reader, 10));
    // The delete is committed like an addition: of ids 0 to 9 only id 3 has this url, which leaves
    // 9.
    writer.delete_term(url_term(3));
    MUST(writer.commit());
    EXPECT_TRUE(sees(reader, 9));
}

TEST(WriterAndReader, AManualReaderChangesOnlyWhenReloaded) {
    const Index index = Index::create_in_ram(page_schema());
    const IndexReader reader = manual_reader(index);
    IndexWriter writer = MUST(index.writer(kBudget));
    MUST(writer.add_document(page(1)));
    MUST(writer.commit());
    // The commit has already returned, so 0 here shows that the reader kept its old view and not
    // that the document was late.
    EXPECT_EQ(reader.searcher().num_docs(), 0u);
    MUST(reader.reload());
    EXPECT_EQ(reader.searcher().num_docs(), 1u);
}

TEST(WriterAndReader, ReplacingAPageLeavesOneHitWithTheNewStoredFields) {
    const Index index = Index::create_in_ram(page_schema());
    const IndexReader reader = manual_reader(index);
    IndexWriter writer = MUST(index.writer(kBudget));
    MUST(writer.add_document(page(7, "casa velha")));
    MUST(writer.add_document(page(8, "casa vizinha")));
    MUST(writer.commit());
    // The delete must come before the new page is added: it applies to documents added earlier, so
    // the replacement with the same url survives the shared commit.
    writer.delete_term(url_term(7));
    Document renewed = page(7, "casa nova");
    // Field 3 is the schema's "note", stored but not indexed, so the new text can be checked only
    // through the document store.
    renewed.add_text(Field{3}, "renovada");
    MUST(writer.add_document(std::move(renewed)));
    MUST(writer.commit());
    MUST(reader.reload());
    const Searcher searcher = reader.searcher();
    const Term url = url_term(7);
    const auto hits = MUST(search_any_term(searcher, std::span(&url, 1), 10));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(*MUST(searcher.doc(hits[0].address)).get_first(Field{3})->as_str(), "renovada");
    const Term casa = Term::from_field_text(kBody, "casa");
    // Both the renewed page 7 and the untouched page 8 contain "casa"; a count of 3 would mean the
    // replaced version was still found.
    EXPECT_EQ(MUST(count_any_term(searcher, std::span(&casa, 1))), 2u);
    const Term velha = Term::from_field_text(kBody, "velha");
    EXPECT_EQ(MUST(count_any_term(searcher, std::span(&velha, 1))), 0u);
}

TEST(WriterAndReader, ASearcherKeepsItsFilesThroughDeleteAllAndCollection) {
    TempFolder folder;
    const Index index = MUST(Index::open_or_create(MUST(open_index_folder(folder.path())), page_schema()));
    const IndexReader reader = manual_reader(index);
    IndexWriter writer = MUST(index.writer(kBudget));
    for (std::uint64_t id = 0; id < 5; ++id) MUST(writer.add_document(page(id, "pedra")));
    MUST(writer.commit());
    MUST(reader.reload());
    // Taken before the deletion, this searcher holds the snapshot with the five pages while later
    // commits drop them from the index.
    const Searcher old = reader.searcher();
    writer.delete_all_documents();
    MUST(writer.commit());
    MUST(writer.commit());  // a second collection, in case the first ran before the records were released
    // The old snapshot still reads its documents; a new one sees the empty index.
    const Term pedra = Term::from_field_text(kBody, "pedra");
    const auto hits = MUST(search_any_term(old, std::span(&pedra, 1), 10));
    std::vector<std::uint64_t> ids = ids_of_hits(old, hits);
    // The hits come in search order, not by id, so they are sorted before the comparison with 0 to
    // 4.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, range_ids(0, 5));
    MUST(reader.reload());
    EXPECT_EQ(reader.searcher().num_docs(), 0u);
}

}  // namespace
}  // namespace fendra::indexer
