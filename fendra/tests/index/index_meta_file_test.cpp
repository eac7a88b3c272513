/*
 * Exercises saving and loading of meta.json, the file that names an index's segments, settings and
 * schema. Metas are saved through a directory's atomic write and loaded back into an inventory
 * that registers their segments, on a RAM directory and on a real folder alike. The tests compare
 * exact file text, load during concurrent saves, and check which error each kind of failure
 * becomes and what it leaves on disk. A delegating directory injects sync and write failures, and
 * the last tests cover the managed directory and the meta lock.
 */
#include "fendra/src/index/index_meta_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/mmap_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/index_meta_json.hpp"
#include "fendra/tests/directory/delegating_directory.hpp"
#include "fendra/tests/directory/test_support.hpp"

namespace fendra {
namespace {

using directory::Directory;
using directory::testing::bytes_of;
using directory::testing::TempFolder;
using directory::testing::text_of;
using segment::SegmentId;
using segment::SegmentMetaInventory;

constexpr const char* kMeta = "meta.json";

// Called anew wherever a schema is needed, so tests can compare a loaded schema or file text with
// a freshly built equal one.
Schema title_schema() {
    SchemaBuilder b;
    TextOptions o;
    o.stored = true;
    o.set_indexing(TextFieldIndexing{});
    b.add_text_field("title", o);
    return std::move(b).build();
}

// A meta of `max_docs.size()` segments; the second one, when present, has deletes.
IndexMeta meta_with_segments(SegmentMetaInventory& inventory, std::vector<std::uint32_t> max_docs,
                             std::uint64_t opstamp, std::optional<std::string> payload) {
    IndexMeta meta = new_index_meta(title_schema(), {});
    for (std::size_t i = 0; i < max_docs.size(); ++i) {
        std::optional<segment::DeleteMeta> deletes;
        // With two or more segments the opstamp must be at least 1, since the unsigned subtraction
        // would wrap at 0.
        if (i == 1) deletes = segment::DeleteMeta{1, opstamp - 1};
        meta.segments.push_back(inventory.track({SegmentId::generate_random(), max_docs[i], deletes}));
    }
    meta.opstamp = opstamp;
    meta.payload = std::move(payload);
    return meta;
}

// Returns the raw bytes as text, without parsing, so tests can compare files exactly.
std::string file_text(const Directory& directory) { return text_of(MUST(directory.atomic_read(kMeta))); }

enum class Kind { Ram, Mmap };

// Each test runs on the in-memory directory and on a folder on disk.
class MetaFile : public ::testing::TestWithParam<Kind> {
protected:
    // Runs before each test, so every test starts with a directory that has no meta.json.
    void SetUp() override {
        if (GetParam() == Kind::Ram) {
            m_directory = std::make_shared<directory::RamDirectory>();
        } else {
            m_directory = std::make_shared<directory::MmapDirectory>(MUST(directory::MmapDirectory::open(m_folder.path())));
        }
    }

    // Declared before the directory that is opened on it: members are destroyed in reverse order,
    // so the directory goes first and the folder last.
    TempFolder m_folder;
    std::shared_ptr<Directory> m_directory;
    std::shared_ptr<SegmentMetaInventory> m_inventory = SegmentMetaInventory::create();
};

INSTANTIATE_TEST_SUITE_P(Directories, MetaFile, ::testing::Values(Kind::Ram, Kind::Mmap),
                         [](const auto& info) { return info.param == Kind::Ram ? "Ram" : "Mmap"; });

TEST_P(MetaFile, NewIndexFileIsWrittenLoadedAndResavedIdentically) {
    IndexSettings settings;
    settings.docstore_compress_dedicated_thread = false;
    settings.docstore_blocksize = 4096;
    EXPECT_FALSE(MUST(index_exists(*m_directory)));
    ASSERT_TRUE(save_new_metas(title_schema(), settings, *m_directory));
    EXPECT_TRUE(MUST(index_exists(*m_directory)));

    const std::string text = file_text(*m_directory);
    // The file must be exactly what the serializer produces for an equal meta, with nothing added
    // on the way to disk.
    EXPECT_EQ(text, index_meta_to_file_text(new_index_meta(title_schema(), settings)));
    EXPECT_TRUE(text.ends_with("\n  \"opstamp\": 0\n}\n"));
    EXPECT_NE(text.find("\"segments\": [],"), std::string::npos);
    EXPECT_NE(text.find("\"docstore_compress_dedicated_thread\": false"), std::string::npos);
    // An absent payload is left out entirely instead of being written as null.
    EXPECT_EQ(text.find("payload"), std::string::npos);

    const auto loaded = index_load_metas(*m_directory, *m_inventory);
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(loaded->index_settings, settings);
    EXPECT_EQ(loaded->schema, title_schema());
    EXPECT_TRUE(loaded->segments.empty());
    EXPECT_EQ(loaded->opstamp, 0u);
    EXPECT_FALSE(loaded->payload);

    // Saving what was loaded must give the same bytes, which shows that neither loading nor saving
    // drops or reorders anything in this file.
    ASSERT_TRUE(save_metas(*loaded, *m_directory));
    EXPECT_EQ(file_text(*m_directory), text);
}

TEST_P(MetaFile, SaveReplacesTheWholeFileAndLoadRegistersItsSegmentsInOrder) {
    const IndexMeta first = meta_with_segments(*m_inventory, {5, 9, 2}, 10, "first commit");
    ASSERT_TRUE(save_metas(first, *m_directory));
    {
        // A fresh inventory, because the fixture's one already tracks the segments of the first
        // meta; the count of 3 below can then only come from loading.
        auto inventory = SegmentMetaInventory::create();
        const auto loaded = MUST(index_load_metas(*m_directory, *inventory));
        ASSERT_EQ(loaded.segments.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(loaded.segments[i].id(), first.segments[i].id());
            EXPECT_EQ(loaded.segments[i].max_doc(), first.segments[i].max_doc());
            // The second segment has deletes and the others have none, so this compares both the
            // present and the absent case.
            EXPECT_EQ(loaded.segments[i].inner().deletes, first.segments[i].inner().deletes);
            EXPECT_FALSE(loaded.segments[i].include_temp_doc_store());
        }
        EXPECT_EQ(loaded.payload, "first commit");
        EXPECT_EQ(inventory->list().size(), 3u);
    }

    // A shorter file replaces a longer one: nothing of the old text may survive past the new end.
    const IndexMeta second = meta_with_segments(*m_inventory, {4}, 11, std::nullopt);
    ASSERT_TRUE(save_metas(second, *m_directory));
    EXPECT_EQ(file_text(*m_directory), index_meta_to_file_text(second));
    auto inventory = SegmentMetaInventory::create();
    const auto loaded = MUST(index_load_metas(*m_directory, *inventory));
    ASSERT_EQ(loaded.segments.size(), 1u);
    EXPECT_EQ(loaded.segments[0].id(), second.segments[0].id());
    EXPECT_EQ(loaded.opstamp, 11u);
    EXPECT_FALSE(loaded.payload);

    if (GetParam() == Kind::Mmap) {
        // The atomic write's temporary file is renamed into place, never left beside it.
        std::vector<std::string> names;
        // Lists the whole folder, so a leftover under any name would fail the comparison.
        for (const auto& e : std::filesystem::directory_iterator(m_folder.path())) names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{kMeta});
    }
}

// The two metas differ in opstamp, segment count and length, so a load that mixed them would
// either fail to parse or pair an opstamp with the wrong number of segments.
TEST_P(MetaFile, LoadsBesideSavesSeeOneWholeFile) {
    const IndexMeta a = meta_with_segments(*m_inventory, {1, 2, 3, 4, 5, 6}, 7, std::string(3000, 'a'));
    const IndexMeta b = meta_with_segments(*m_inventory, {8}, 9, std::nullopt);
    // Saved before the thread starts, so even the first load finds a file.
    ASSERT_TRUE(save_metas(a, *m_directory));
    std::atomic<bool> done = false;
    std::thread saver([&] {
        // Alternates between the short and the long file, starting with the short one, so the
        // length changes with every save.
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(save_metas(i % 2 ? a : b, *m_directory));
        done = true;
    });
    int loads = 0;
    // The second condition guarantees at least one load even if all 40 saves finish before the
    // loop begins.
    while (!done || loads == 0) {
        auto inventory = SegmentMetaInventory::create();
        const auto loaded = index_load_metas(*m_directory, *inventory);
        ASSERT_TRUE(loaded) << loaded.error().display();
        ASSERT_TRUE(loaded->opstamp == 7 || loaded->opstamp == 9);
        EXPECT_EQ(loaded->segments.size(), loaded->opstamp == 7 ? 6u : 1u);
        ++loads;
    }
    saver.join();
}

// Callers can tell an index that isn't there from a damaged one: the directory's own error is
// kept, with its kind and path, and no segment is registered.
TEST_P(MetaFile, MissingFileIsTheDirectorysReadErrorNotCorruption) {
    const auto loaded = index_load_metas(*m_directory, *m_inventory);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), FendraError::Kind::OpenReadError);
    ASSERT_NE(loaded.error().open_read_error(), nullptr);
    EXPECT_EQ(loaded.error().open_read_error()->kind(), OpenReadError::Kind::FileDoesNotExist);
    EXPECT_EQ(loaded.error().open_read_error()->path(), kMeta);
    EXPECT_TRUE(m_inventory->list().empty());
}

// Every unreadable file becomes a corruption error that names meta.json and, unless the bytes
// aren't valid UTF-8, quotes the content in escaped form.
TEST_P(MetaFile, CorruptFileIsDataCorruptionOfMetaJsonAndRegistersNothing) {
    // Well formed on its own. One case puts it before a bad opstamp to prove that a segment parsed
    // successfully isn't registered when the rest of the file fails.
    const std::string segment = R"({"segment_id": "6a0f4c2e-91b3-4d57-8e2a-3c7b5d19f04e", "max_doc": 3})";
    struct Case {
        const char* name;
        std::string bytes;
        std::string comment_start;
        std::string comment_end;
    };
    // Shared start of the parse-error messages. The cases check only the start and the end,
    // leaving the parser's detail in between mostly open.
    const std::string unreadable = "Meta file cannot be deserialized. Error(";
    const Case cases[] = {
        {"invalid UTF-8", "{\"segments\": [], \"schema\": [], \"opstamp\": 0, \"payload\": \"\xC3\x28\"}",
         "Meta file does not contain valid utf8 file.", "Meta file does not contain valid utf8 file."},
        {"empty", "", unreadable, "). Content: \"\""},
        {"only blanks", " \n\t", unreadable, "). Content: \" \\n\\t\""},
        {"byte-order mark", "\xEF\xBB\xBF{\"segments\": [], \"schema\": [], \"opstamp\": 0}", unreadable, "}\""},
        {"valid segment, then a bad opstamp",
         "{\"segments\": [" + segment + "], \"schema\": [], \"opstamp\": -1}", unreadable + "\"invalid value", "}\""},
        {"trailing text", "{\"segments\": [], \"schema\": [], \"opstamp\": 0} x", unreadable + "\"trailing characters\"",
         " x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_directory->atomic_write(kMeta, bytes_of(c.bytes)));
        const auto loaded = index_load_metas(*m_directory, *m_inventory);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind(), FendraError::Kind::DataCorruption);
        const DataCorruption* record = loaded.error().data_corruption_record();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->filepath(), std::optional<std::string>(kMeta));
        EXPECT_TRUE(record->comment().starts_with(c.comment_start)) << record->comment();
        EXPECT_TRUE(record->comment().ends_with(c.comment_end)) << record->comment();
        // The inventory is shared by all cases, so a segment registered by any of them would show
        // here.
        EXPECT_TRUE(m_inventory->list().empty());
    }
}

// Breaks the folder sync or the atomic write of the directory it wraps.
class FaultyDirectory final : public directory::testing::DelegatingDirectory {
public:
    struct Faults {
        int failing_sync = 0;  // 1 for the next sync, 2 for the one after it, ...; 0 for none
        bool failing_write = false;
    };

    // The faults are held through a shared pointer, which lets the const methods below count down
    // and keeps clones on the same countdown.
    FaultyDirectory(std::shared_ptr<const Directory> inner, std::shared_ptr<Faults> faults)
        : DelegatingDirectory(std::move(inner)), m_faults(std::move(faults)) {}
    std::unique_ptr<Directory> clone_boxed() const override { return std::make_unique<FaultyDirectory>(inner(), m_faults); }
    std::expected<void, IoError> sync_directory() const override {
        // Counts down once per call and fails when it reaches 0. Starting at 2, the first call
        // passes through and leaves 1, the second fails; after that the first condition is false
        // and later syncs pass through again.
        if (m_faults->failing_sync > 0 && --m_faults->failing_sync == 0) return std::unexpected(IoError::other("sync refused"));
        return inner()->sync_directory();
    }
    std::expected<void, IoError> atomic_write(const std::string& p, std::span<const std::uint8_t> b) const override {
        // Returns before the inner directory is touched, so the previous file stays as it was.
        if (m_faults->failing_write) return std::unexpected(IoError::other("write refused"));
        return inner()->atomic_write(p, b);
    }

private:
    std::shared_ptr<Faults> m_faults;
};

// Shows the order of steps through what is left behind. A failed sync before the write, or a
// failed write, keeps the old file; a failed sync after the write reports an error although the
// new file is already in place.
TEST_P(MetaFile, SyncAndWriteFailuresAreIoErrors) {
    const IndexMeta old_meta = meta_with_segments(*m_inventory, {3}, 4, std::nullopt);
    const IndexMeta new_meta = meta_with_segments(*m_inventory, {6, 7}, 8, std::nullopt);
    struct Case {
        const char* name;
        bool first_save;  // save_new_metas instead of save_metas(new_meta)
        FaultyDirectory::Faults faults;
        const char* message;
        bool new_file_written;
    };
    const Case cases[] = {
        {"sync before the write", false, {1, false}, "sync refused", false},
        {"atomic write", false, {0, true}, "write refused", false},
        {"sync after the first file", true, {2, false}, "sync refused", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved through the directory without faults, so each case starts from the old file
        // whatever the case before it left.
        ASSERT_TRUE(save_metas(old_meta, *m_directory));
        // Copies the case's faults, because the countdown changes them and the table is const.
        const FaultyDirectory faulty(m_directory, std::make_shared<FaultyDirectory::Faults>(c.faults));
        const auto saved = c.first_save ? save_new_metas(title_schema(), {}, faulty) : save_metas(new_meta, faulty);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind(), FendraError::Kind::IoError);
        ASSERT_NE(saved.error().io_error(), nullptr);
        EXPECT_EQ(saved.error().io_error()->message(), c.message);
        const std::string expected = c.new_file_written ? index_meta_to_file_text(new_index_meta(title_schema(), {}))
                                                        : index_meta_to_file_text(old_meta);
        EXPECT_EQ(file_text(*m_directory), expected);
    }
}

TEST_P(MetaFile, ThroughTheManagedDirectoryMetaJsonIsManagedCarriesNoFooterAndOutlivesCollection) {
    // The managed directory gets a clone, while the fixture keeps its own handle on the same files
    // to read the bytes underneath.
    auto managed = MUST(directory::ManagedDirectory::open_managed(m_directory->clone_boxed()));
    ASSERT_TRUE(save_new_metas(title_schema(), {}, managed));
    EXPECT_TRUE(managed.managed_paths().contains(kMeta));
    // The bytes on the wrapped directory are the text alone, so the footer check of open_read refuses them.
    EXPECT_EQ(file_text(*m_directory), index_meta_to_file_text(new_index_meta(title_schema(), {})));
    EXPECT_FALSE(managed.open_read(kMeta));

    // Created through the managed directory, so it counts as managed, but no segment refers to it
    // and collection has to remove it.
    auto stray = MUST(managed.open_write("00112233445566778899aabbccddeeff.idx"));
    ASSERT_TRUE(stray.terminate());
    // The fixture's inventory tracks no segments here, so meta.json must survive without being
    // named by any living segment.
    const auto outcome = MUST(managed.garbage_collect([&] { return segment::living_files(*m_inventory); }));
    EXPECT_EQ(outcome.deleted, std::vector<std::string>{"00112233445566778899aabbccddeeff.idx"});
    EXPECT_TRUE(index_load_metas(managed, *m_inventory));
}

TEST(MetaFileLocks, LoadingTakesNoLockOfItsOwn) {
    // A searcher takes the meta lock and then loads; a load that took it again would wait on itself.
    directory::RamDirectory ram([](std::chrono::milliseconds) {});
    ASSERT_TRUE(save_new_metas(title_schema(), {}, ram));
    // Bound to a variable so that the lock is still held while the load below runs.
    auto held = MUST(ram.acquire_lock(directory::META_LOCK));
    auto inventory = SegmentMetaInventory::create();
    EXPECT_TRUE(index_load_metas(ram, *inventory));
}

}  // namespace
}  // namespace fendra
