/*
 * Runs segment_updater_run_merge against a fake index that records its calls, and checks
 * merge_surviving_docs by itself. FakeIndex supplies the operations the merge asks for, can fail
 * at one chosen step, and creates component files in a managed RAM directory. IndexInMemory owns
 * the inventory and directory that the fake works on, so a test can see which segment records stay
 * registered after a merge and which files garbage collection then removes. Inputs are added
 * first, then committed, and only then merged, because later checks compare with the committed
 * list and the saved text of meta.json.
 */
#include "fendra/src/indexer/segment_merge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/index_meta_file.hpp"
#include "fendra/src/index/index_meta_json.hpp"
#include "fendra/tests/directory/test_support.hpp"

namespace fendra::indexer {
namespace {

using directory::testing::bytes_of;
using directory::testing::text_of;
using segment::SegmentComponent;
using segment::SegmentId;
using segment::SegmentMeta;

// Cursors at positions 0, 1, 2, ... of one queue of 64 delete operations, so tests can tell them apart.
DeleteCursor cursor_at(std::size_t position) {
    // Queue and first cursor are static, so cursors from separate calls belong to the same queue
    // and can compare equal, as the check against cursor_at(41) needs.
    static const DeleteQueue queue = [] {
        DeleteQueue q;
        for (std::uint64_t opstamp = 0; opstamp < 64; ++opstamp) q.push({opstamp, nullptr});
        return q;
    }();
    static const DeleteCursor first = [] {
        DeleteCursor c = queue.cursor();
        (void)c.get();  // moves the cursor onto the block that holds the operations
        return c;
    }();
    DeleteCursor cursor = first;
    // Advances a copy, so `first` stays at position 0. The highest position used here is 43,
    // within the 64 operations.
    for (std::size_t i = 0; i < position; ++i) cursor.advance();
    return cursor;
}

// Where a FakeIndex fails; None lets the merge through. The first and second advance_deletes calls
// are separate steps, so one case fails with an earlier input already advanced.
enum class Step { None, AdvanceFirst, AdvanceSecond, OpenMerger, OpenSerializer, Write };

// The index writer's side of a merge, recording each call. The serializer creates the merged segment's
// component files through the index's managed directory, as the real one does, so tests see what a failed
// merge leaves for garbage collection.
class FakeIndex {
public:
    struct Segment {
        SegmentMeta meta;
    };

    // Holds the open write handles of the merged segment's files. When a step fails, they are
    // dropped with it without having been terminated.
    class SegmentSerializer {
    public:
        SegmentId id;
        std::vector<directory::FileWriteHandle> writers;
    };

    // Points back at the fake without owning it, to record into the same list of calls, so it must
    // not outlive the fake. The private constructor leaves open_index_merger as the way to get
    // one.
    class IndexMerger {
    public:
        FendraResult<std::uint32_t> write(SegmentSerializer serializer) {
            m_index->m_calls.push_back("write");
            const std::string body = "merged";
            for (auto& writer : serializer.writers) TRY(writer.write_all(bytes_of(body)));
            // Fails after the bodies were written and before a file is terminated, so this case
            // leaves created but unfinished files behind.
            if (m_index->m_failing == Step::Write) return std::unexpected(FendraError(IoError::other("merge write failed")));
            for (auto& writer : serializer.writers) TRY(writer.terminate());
            return m_index->m_merged_doc_count;
        }

    private:
        friend class FakeIndex;
        explicit IndexMerger(FakeIndex* index) : m_index(index) {}
        FakeIndex* m_index;
    };

    // The directory is kept by reference and must outlive the fake; the inventory is shared.
    FakeIndex(std::shared_ptr<segment::SegmentMetaInventory> inventory, const directory::ManagedDirectory& directory,
              Schema schema)
        : m_inventory(std::move(inventory)), m_directory(directory), m_schema(std::move(schema)) {
        m_settings.docstore_blocksize = 1000;
    }

    segment::SegmentMetaInventory& inventory() { return *m_inventory; }
    const Schema& schema() const { return m_schema; }
    const IndexSettings& settings() const { return m_settings; }
    Segment segment(const SegmentMeta& meta) const { return Segment{meta}; }

    // Marks `newly_deleted[i]` more documents deleted in the i-th entry and moves its cursor to `cursors[i]`.
    FendraResult<void> advance_deletes(const Segment& segment, SegmentEntry& entry, std::uint64_t target_opstamp) {
        // Counts calls over the life of the fake, not per merge, and indexes `newly_deleted` and
        // `cursors`. Both need a value for each input, and a second merge on the same fake would
        // go on from where the first stopped.
        const std::size_t i = m_advanced++;
        m_calls.push_back("advance_deletes " + std::to_string(segment.meta.max_doc()));
        // The call is already recorded, so the list of calls ends with the step that failed. The
        // entry keeps its meta and cursor.
        if ((i == 0 && m_failing == Step::AdvanceFirst) || (i == 1 && m_failing == Step::AdvanceSecond)) {
            return std::unexpected(FendraError(OpenWriteError::io_error(IoError::other("no space left"), "x.del")));
        }
        // The new count is added to the one the entry has: 0 deleted and 2 new give a record with
        // 2. With nothing new the entry keeps its record.
        if (newly_deleted[i] > 0) {
            entry.set_meta(entry.meta().with_delete_meta(entry.meta().num_deleted_docs() + newly_deleted[i], target_opstamp));
        }
        // The cursor moves even when nothing was deleted. In the first test, entry 0 goes from
        // position 3 to 41 with no new delete.
        entry.delete_cursor() = cursors[i];
        return {};
    }

    // Reads the metas as the entries hold them now, so a call after advance_deletes sees the new
    // deleted counts. The order is that of the entries.
    std::vector<Segment> collect_merge_segments(const std::vector<SegmentEntry>& entries) const {
        std::vector<Segment> segments;
        for (const SegmentEntry& entry : entries) segments.push_back(Segment{entry.meta()});
        return segments;
    }

    FendraResult<IndexMerger> open_index_merger(const Schema& schema, const IndexSettings& settings,
                                                std::vector<Segment> segments) {
        m_calls.push_back("open_index_merger");
        // The arguments are compared here and only the result is kept, for the test to read once
        // the merge is over.
        merger_schema_is_the_index_schema = schema == m_schema && settings == m_settings;
        merger_inputs.clear();
        for (const Segment& s : segments) merger_inputs.emplace_back(s.meta.id(), s.meta.num_deleted_docs());
        if (m_failing == Step::OpenMerger) return std::unexpected(FendraError::internal_error("merger refused"));
        return IndexMerger(this);
    }

    FendraResult<SegmentSerializer> open_segment_serializer(const Segment& segment, SerializerMode mode) {
        m_calls.push_back(std::string("open_segment_serializer ") + (mode == SerializerMode::Merge ? "merge" : "new"));
        serializer_segment = segment.meta.id();
        // True when the record handed over still has max_doc 0, the state of the merged segment
        // before its document count is known, and includes the temporary store.
        serializer_segment_keeps_temp_store = segment.meta.include_temp_doc_store() && segment.meta.max_doc() == 0;
        SegmentSerializer serializer{segment.meta.id(), {}};
        // These three files are the 3 that the failure test expects garbage collection to delete.
        for (SegmentComponent component : {SegmentComponent::Postings, SegmentComponent::Terms, SegmentComponent::Store}) {
            serializer.writers.push_back(TRY(m_directory.open_write(segment.meta.relative_path(component))));
        }
        // Fails after the files were created, unlike the earlier steps, which leave no file
        // behind.
        if (m_failing == Step::OpenSerializer) return std::unexpected(FendraError::internal_error("serializer refused"));
        return serializer;
    }

    void fail_at(Step step) { m_failing = step; }
    void set_merged_doc_count(std::uint32_t count) { m_merged_doc_count = count; }
    [[nodiscard]] const std::vector<std::string>& calls() const { return m_calls; }

    std::vector<std::uint32_t> newly_deleted = {0, 0, 0};
    // Apart from the positions 3, 4, ... that entries() hands out, so a test can tell a cursor
    // left by advance_deletes from one that came in.
    std::vector<DeleteCursor> cursors = {cursor_at(41), cursor_at(42), cursor_at(43)};
    bool merger_schema_is_the_index_schema = false;
    // Ids and deleted counts only: holding the records would keep them registered.
    std::vector<std::pair<SegmentId, std::uint32_t>> merger_inputs;
    // Stays empty until the serializer step is reached.
    std::optional<SegmentId> serializer_segment;
    bool serializer_segment_keeps_temp_store = false;

private:
    std::shared_ptr<segment::SegmentMetaInventory> m_inventory;
    const directory::ManagedDirectory& m_directory;
    Schema m_schema;
    IndexSettings m_settings;
    Step m_failing = Step::None;
    std::uint32_t m_merged_doc_count = 0;
    std::size_t m_advanced = 0;
    std::vector<std::string> m_calls;
};

// Checks the fake against MergeIndex right here, so a missing operation shows at this line and not
// deep inside the merge template.
static_assert(MergeIndex<FakeIndex>);

Schema body_schema() {
    SchemaBuilder b;
    b.add_text_field("body", TextOptions{}.set_indexing(TextFieldIndexing{}));
    return std::move(b).build();
}

directory::ManagedDirectory managed_ram_directory() {
    return MUST(directory::ManagedDirectory::open_managed(std::make_unique<directory::RamDirectory>()));
}

// An index in memory whose committed segments (with their files) are listed in meta.json, and the merge side
// of its writer.
class IndexInMemory {
public:
    // Creates an empty file for each name the meta lists, through the managed directory, so
    // garbage collection has input files to keep. The copy in m_committed keeps the record
    // registered for the life of the fixture.
    SegmentMeta add_segment(std::uint32_t max_doc, std::uint32_t deleted) {
        std::optional<segment::DeleteMeta> deletes;
        if (deleted > 0) deletes = segment::DeleteMeta{deleted, 2};
        SegmentMeta meta = m_inventory->track({SegmentId::generate_random(), max_doc, deletes});
        for (const std::string& file : meta.list_files()) {
            auto writer = MUST(m_managed.open_write(file));
            EXPECT_TRUE(writer.terminate());
        }
        m_committed.push_back(meta);
        return meta;
    }

    std::vector<SegmentEntry> entries() const {
        std::vector<SegmentEntry> out;
        // Needs at least one committed segment, since front() of an empty vector is undefined.
        // Only the first entry gets an alive bitset, a full one whatever its deleted count, which
        // lets the first test check that the merged entry has none.
        std::optional<BitSet> alive = BitSet::with_max_value_and_full(m_committed.front().max_doc());
        for (std::size_t i = 0; i < m_committed.size(); ++i) {
            out.emplace_back(m_committed[i], cursor_at(3 + i), i == 0 ? alive : std::nullopt);
        }
        return out;
    }

    void commit() {
        IndexMeta meta = new_index_meta(m_schema, {});
        // Copies the list as it is now: a segment added after this call is not in meta.json. The
        // text read back below is what expect_meta_json_untouched compares with.
        meta.segments = m_committed;
        meta.opstamp = 5;
        ASSERT_TRUE(save_metas(meta, m_managed));
        m_meta_text = text_of(MUST(m_managed.atomic_read("meta.json")));
    }

    // The ids of every record still registered, input segments first.
    std::set<SegmentId> registered_ids() {
        std::set<SegmentId> ids;
        // Two records can share an id, such as an input before and after new deletes, and the set
        // folds them into one. Where the number of records or their deletes matter, the tests walk
        // list() itself.
        for (const SegmentMeta& meta : m_inventory->list()) ids.insert(meta.id());
        return ids;
    }
    std::set<SegmentId> input_ids() const {
        std::set<SegmentId> ids;
        for (const SegmentMeta& meta : m_committed) ids.insert(meta.id());
        return ids;
    }

    void expect_meta_json_untouched() {
        EXPECT_EQ(text_of(MUST(m_managed.atomic_read("meta.json"))), m_meta_text);
    }

    // The order of these members matters: m_index is built from the inventory, directory and
    // schema above it and keeps a reference to the directory, so it must be constructed after them
    // and destroyed before them.
    std::shared_ptr<segment::SegmentMetaInventory> m_inventory = segment::SegmentMetaInventory::create();
    directory::ManagedDirectory m_managed = managed_ram_directory();
    Schema m_schema = body_schema();
    FakeIndex m_index{m_inventory, m_managed, m_schema};
    std::vector<SegmentMeta> m_committed;
    std::string m_meta_text;
};

// Gives the TEST_F cases direct access to one index each. The failure test makes its own
// IndexInMemory per case instead, because the fake never resets its call list and counter.
class SegmentMerge : public ::testing::Test, protected IndexInMemory {};

TEST_F(SegmentMerge, WritesTheMergedSegmentWithTheMergersCountAndTheFirstCursor) {
    add_segment(5, 1);
    add_segment(4, 0);
    commit();
    m_index.newly_deleted = {0, 2};
    // After the new deletes 5 - 1 = 4 and 4 - 2 = 2 documents live, 6 in all. Counted on the
    // entries as they came in it would be 4 + 4 = 8, so a max_doc taken from there would show
    // below.
    m_index.set_merged_doc_count(6);

    auto merged = segment_updater_run_merge(m_index, entries(), 9);
    ASSERT_TRUE(merged) << merged.error().display();
    ASSERT_TRUE(merged->has_value());
    const SegmentEntry& entry = **merged;

    EXPECT_EQ(m_index.calls(), (std::vector<std::string>{"advance_deletes 5", "advance_deletes 4", "open_index_merger",
                                                         "open_segment_serializer merge", "write"}));
    EXPECT_EQ(entry.meta().max_doc(), 6u);
    EXPECT_FALSE(entry.meta().inner().deletes);
    EXPECT_TRUE(entry.meta().include_temp_doc_store());
    EXPECT_FALSE(entry.alive_bitset());
    // The first entry's cursor as its deletes left it, not as it came in (3) nor the second entry's (42).
    EXPECT_EQ(entry.delete_cursor(), cursor_at(41));
    EXPECT_EQ(m_index.serializer_segment, entry.segment_id());
    // While it is written, the merged segment's temporary store is among the files garbage collection keeps.
    EXPECT_TRUE(m_index.serializer_segment_keeps_temp_store);
    EXPECT_FALSE(input_ids().contains(entry.segment_id()));

    // The merger reads the inputs with the deletes just applied, in entry order.
    EXPECT_TRUE(m_index.merger_schema_is_the_index_schema);
    ASSERT_EQ(m_index.merger_inputs.size(), 2u);
    EXPECT_EQ(m_index.merger_inputs[0], std::pair(m_committed[0].id(), 1u));
    // This input came in with 0 deleted documents; the 2 are those advance_deletes added. The
    // first one keeps the 1 it had.
    EXPECT_EQ(m_index.merger_inputs[1], std::pair(m_committed[1].id(), 2u));

    // Only the written record of the merged segment is left registered: the max_doc 0 one was released.
    std::vector<SegmentMeta> merged_records;
    for (const SegmentMeta& meta : m_inventory->list()) {
        if (meta.id() == entry.segment_id()) merged_records.push_back(meta);
    }
    ASSERT_EQ(merged_records.size(), 1u);
    EXPECT_EQ(merged_records[0].max_doc(), 6u);

    // Publishing is the segment updater's step: the merge leaves meta.json alone, and while the entry lives
    // garbage collection keeps the merged files.
    expect_meta_json_untouched();
    const auto outcome = MUST(m_managed.garbage_collect([&] { return segment::living_files(*m_inventory); }));
    EXPECT_TRUE(outcome.deleted.empty());
    EXPECT_TRUE(m_managed.managed_paths().contains(entry.meta().relative_path(SegmentComponent::Postings)));
}

// Having nothing to merge is a success with an empty optional, not an error. It is decided from
// the entries alone, before the first advance_deletes call, hence the empty list of calls.
TEST_F(SegmentMerge, NoSurvivingDocumentGivesNoSegmentAndCreatesNothing) {
    add_segment(5, 5);
    add_segment(5, 5);
    commit();
    const auto managed_before = m_managed.managed_paths();

    auto merged = segment_updater_run_merge(m_index, entries(), 9);
    ASSERT_TRUE(merged) << merged.error().display();
    EXPECT_FALSE(merged->has_value());
    EXPECT_TRUE(m_index.calls().empty());
    EXPECT_EQ(m_managed.managed_paths(), managed_before);
    EXPECT_EQ(registered_ids(), input_ids());
    expect_meta_json_untouched();
}

TEST_F(SegmentMerge, SurvivorsAreCountedOverTheEntries) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> segments;  // max_doc, deleted
        std::uint64_t surviving;
    };
    // Each entry adds max_doc minus deleted: 5 - 5 and 3 - 2 give 1 in the third row. The last row
    // needs a 64-bit sum, as 4294967295 twice is 8589934590.
    const Case cases[] = {
        {"no entry", {}, 0},
        {"empty segments", {{0, 0}, {0, 0}}, 0},
        {"one live document left", {{5, 5}, {3, 2}}, 1},
        {"no deletes", {{4, 0}, {0, 0}, {7, 0}}, 11},
        // Loaded from meta.json unchecked: counts as empty instead of wrapping to four billion documents.
        {"more deletes than documents", {{2, 3}}, 0},
        {"sum beyond 32 bits", {{4294967295u, 0}, {4294967295u, 0}}, 8589934590u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SegmentEntry> list;
        for (const auto& [max_doc, deleted] : c.segments) {
            std::optional<segment::DeleteMeta> deletes;
            if (deleted > 0) deletes = segment::DeleteMeta{deleted, 1};
            list.emplace_back(m_inventory->track({SegmentId::generate_random(), max_doc, deletes}), cursor_at(0),
                              std::nullopt);
        }
        EXPECT_EQ(merge_surviving_docs(list), c.surviving);
    }
}

TEST(SegmentMergeFailure, EachFailingStepEndsTheMergeWithItsErrorAndLeavesOnlyGarbage) {
    struct Case {
        Step failing;
        std::vector<std::string> calls;
        // Empty for the two advance_deletes failures, which are checked by error kind and a part
        // of the text instead of the whole message.
        std::string error;
        bool files_created;
    };
    const std::vector<std::string> all = {"advance_deletes 6", "advance_deletes 4", "open_index_merger",
                                          "open_segment_serializer merge", "write"};
    auto first = [&](std::size_t n) { return std::vector<std::string>(all.begin(), all.begin() + n); };
    const Case cases[] = {
        {Step::AdvanceFirst, first(1), "", false},
        {Step::AdvanceSecond, first(2), "", false},
        {Step::OpenMerger, first(3), "Internal error: 'merger refused'", false},
        {Step::OpenSerializer, first(4), "Internal error: 'serializer refused'", true},
        {Step::Write, first(5), "An IO error occurred: 'merge write failed'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "failing step " << static_cast<int>(c.failing));
        // A fresh index per case, so calls, registered records and files come from this failure
        // alone.
        IndexInMemory w;
        w.add_segment(6, 0);
        w.add_segment(4, 0);
        w.commit();
        // One new delete per input gives the entries records that differ from the committed ones,
        // so a record kept too long shows up in the inventory check below.
        w.m_index.newly_deleted = {1, 1};
        w.m_index.fail_at(c.failing);
        const auto managed_before = w.m_managed.managed_paths();

        // The entries are a temporary and gone after this statement. From then on the test itself
        // holds input records only through m_committed, none of which has deletes.
        const auto merged = segment_updater_run_merge(w.m_index, w.entries(), 9);
        ASSERT_FALSE(merged);
        EXPECT_EQ(w.m_index.calls(), c.calls);
        if (!c.error.empty()) {
            EXPECT_EQ(merged.error().display(), c.error);
        } else {
            EXPECT_EQ(merged.error().kind(), FendraError::Kind::OpenWriteError);
            EXPECT_NE(merged.error().display().find("no space left"), std::string::npos) << merged.error().display();
        }
        // The merged record and the inputs' new delete records were released with the merge.
        EXPECT_EQ(w.registered_ids(), w.input_ids());
        for (const SegmentMeta& meta : w.m_inventory->list()) EXPECT_FALSE(meta.inner().deletes);
        w.expect_meta_json_untouched();

        // The merged segment's files, if any were created, are garbage that the next collection removes; the
        // inputs' files and meta.json stay.
        const auto outcome = MUST(w.m_managed.garbage_collect([&] { return segment::living_files(*w.m_inventory); }));
        // Postings, terms and store make 3 files, present only when the serializer step was
        // reached.
        EXPECT_EQ(outcome.deleted.size(), c.files_created ? 3u : 0u);
        for (const std::string& path : outcome.deleted) {
            ASSERT_TRUE(w.m_index.serializer_segment);
            EXPECT_TRUE(path.starts_with(w.m_index.serializer_segment->uuid_string())) << path;
        }
        // With the garbage collected, the directory manages exactly the paths it did before the
        // merge.
        EXPECT_EQ(w.m_managed.managed_paths(), managed_before);
    }
}

}  // namespace
}  // namespace fendra::indexer
