/*
 * Exercises the managed directory, which wraps another directory, keeps the names of the files
 * written through it in .managed.json, ends streamed files with a footer and deletes listed files
 * that are no longer in use. The tests write through the wrapper, then look at the wrapped storage
 * directly to see the raw bytes, the saved list and the files that remain. Bytes changed or
 * planted straight in that storage bypass the list and the footer, which is how damaged, misplaced
 * and older files are made. Opening a second managed directory over the same storage shows what
 * was saved rather than only held in memory.
 */
#include "fendra/src/directory/managed_directory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "fendra/src/directory/crc32.hpp"
#include "fendra/src/directory/mmap_directory.hpp"
#include "fendra/src/directory/version.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/tests/directory/delegating_directory.hpp"
#include "fendra/tests/directory/test_support.hpp"

namespace fendra::directory {
namespace {

using testing::bytes_of;
using testing::ListWriteCounter;
using testing::LogRecorder;
using testing::TempFolder;
using testing::text_of;

// An in-memory directory that counts folder syncs.
class CountingDirectory final : public testing::DelegatingDirectory {
public:
    CountingDirectory(std::shared_ptr<const Directory> inner, std::shared_ptr<std::atomic<int>> syncs)
        : DelegatingDirectory(std::move(inner)), m_syncs(std::move(syncs)) {}
    // The clone gets the same counter, so a sync made through any clone shows in the number the
    // test reads.
    std::unique_ptr<Directory> clone_boxed() const override { return std::make_unique<CountingDirectory>(inner(), m_syncs); }
    std::string debug() const override { return "Counting"; }
    // Counts the call and reports success without passing it on to the wrapped directory.
    std::expected<void, IoError> sync_directory() const override {
        ++*m_syncs;
        return {};
    }

private:
    // Shared with the test, which gives the directory itself away to open_managed and can read the
    // count only through its own pointer.
    std::shared_ptr<std::atomic<int>> m_syncs;
};

// Takes a file through its whole life: open, write, terminate. It returns void because the ASSERT
// macros need that; a failed one leaves only this helper, and the calling test runs on.
void write_file(const Directory& directory, const std::string& path, std::string_view content) {
    auto writer = MUST(directory.open_write(path));
    ASSERT_TRUE(writer.write_all(bytes_of(content)).has_value());
    ASSERT_TRUE(writer.terminate().has_value());
}

TEST(ManagedDirectory, FirstManagedFileCreatesTheListAndSyncsTheFolderOnce) {
    auto ram = std::make_shared<RamDirectory>();
    auto syncs = std::make_shared<std::atomic<int>>(0);
    auto managed = MUST(ManagedDirectory::open_managed(std::make_unique<CountingDirectory>(ram, syncs)));
    EXPECT_TRUE(managed.managed_paths().empty());
    // Opening an empty directory must not write anything: the list appears only with the first
    // managed file.
    EXPECT_FALSE(MUST(ram->exists(".managed.json")));

    write_file(managed, "a.idx", "A");
    // Read from ram, not through the wrapper, to compare the exact stored text, final newline
    // included.
    EXPECT_EQ(text_of(MUST(ram->atomic_read(".managed.json"))), "[\"a.idx\"]\n");
    EXPECT_EQ(syncs->load(), 1);

    write_file(managed, "b.pos", "B");
    const std::string two = text_of(MUST(ram->atomic_read(".managed.json")));
    // The order of names in the saved list is not fixed, so both orders pass. The text is kept in
    // a variable so that the dot file check below can demand that not a byte of it changed.
    EXPECT_TRUE(two == "[\"a.idx\",\"b.pos\"]\n" || two == "[\"b.pos\",\"a.idx\"]\n") << two;
    EXPECT_EQ(syncs->load(), 1) << "later registrations do not sync";

    write_file(managed, ".fendra-writer.lock", "");
    write_file(managed, ".hidden", "");
    EXPECT_EQ(text_of(MUST(ram->atomic_read(".managed.json"))), two) << "dot files are never managed";
    EXPECT_EQ(managed.managed_paths().size(), 2u);
}

TEST(ManagedDirectory, AnnouncedFilesAreListedInOneWriteAndOnlyWhenNew) {
    auto ram = std::make_shared<RamDirectory>();
    auto writes = std::make_shared<std::atomic<int>>(0);
    // The counter sits between the managed directory and ram, so it sees each rewrite of the list
    // while ram keeps the content.
    auto managed = MUST(ManagedDirectory::open_managed(std::make_unique<ListWriteCounter>(ram, writes)));
    const std::vector<std::string> segment{"s.idx", "s.pos", "s.term", ".s.lock"};
    // Four names go in and three are listed, with a single rewrite of the list instead of one per
    // name.
    ASSERT_TRUE(managed.announce_writes(segment).has_value());
    EXPECT_EQ(writes->load(), 1);
    EXPECT_EQ(managed.managed_paths(), (ManagedPaths{"s.idx", "s.pos", "s.term"})) << "dot files are never managed";
    // The list on disk holds them before any of the files exists.
    auto reopened = MUST(ManagedDirectory::open_managed(ram->clone_boxed()));
    EXPECT_EQ(reopened.managed_paths(), (ManagedPaths{"s.idx", "s.pos", "s.term"}));

    // Writing announced files, or announcing them again, leaves the list alone; one new name rewrites it.
    write_file(managed, "s.idx", "I");
    write_file(managed, "s.pos", "P");
    ASSERT_TRUE(managed.announce_writes(segment).has_value());
    EXPECT_EQ(writes->load(), 1);
    // This name was never announced, so opening it for writing has to register it, which takes the
    // count from 1 to 2.
    write_file(managed, "t.idx", "T");
    EXPECT_EQ(writes->load(), 2);

    // A name that is not a plain file name refuses the whole batch before anything is listed.
    const std::vector<std::string> bad{"u.idx", "d/u.pos"};
    // The good name stands before the bad one on purpose: code that registered names while still
    // checking them would already have listed u.idx.
    EXPECT_FALSE(managed.announce_writes(bad).has_value());
    EXPECT_FALSE(managed.managed_paths().contains("u.idx"));
    EXPECT_EQ(writes->load(), 2);
}

TEST(ManagedDirectory, FooterIsAddedOnWriteAndCheckedOnRead) {
    auto ram = std::make_shared<RamDirectory>();
    // The clone works on the same storage as ram, so ram shows the files exactly as stored, footer
    // included.
    auto managed = MUST(ManagedDirectory::open_managed(ram->clone_boxed()));
    write_file(managed, "seg.store", "stored bytes");
    // The body takes 12 bytes and the two 32-bit numbers that close the file take 8; anything
    // beyond 20 is the JSON text of the footer.
    EXPECT_GT(MUST(ram->atomic_read("seg.store")).size(), 12u + 8u);
    EXPECT_EQ(MUST(MUST(managed.open_read("seg.store")).read_bytes()).as_string_view(), "stored bytes");
    // Length as seen through the wrapper covers the body alone, so callers can compute offsets
    // without knowing about the footer.
    EXPECT_EQ(MUST(managed.open_file_handle("seg.store"))->len(), 12u);

    ASSERT_TRUE(managed.atomic_write("meta.json", bytes_of("{}")).has_value());
    EXPECT_EQ(MUST(ram->atomic_read("meta.json")), bytes_of("{}")) << "atomic writes carry no footer";
    EXPECT_TRUE(managed.managed_paths().contains("meta.json"));
    // An atomically written file has to be read back with atomic_read. open_read looks for a
    // footer at the end, and the 2 bytes of "{}" are too few even for the last 4-byte number.
    auto as_footed = managed.open_read("meta.json");
    ASSERT_FALSE(as_footed.has_value());
    EXPECT_EQ(as_footed.error().kind(), OpenReadError::Kind::IoError);
    EXPECT_EQ(as_footed.error().path(), "meta.json");
    EXPECT_EQ(as_footed.error().io()->message(), "File corrupted. The file is smaller than 4 bytes (len=2).");
}

TEST(ManagedDirectory, IncompatibleFormatIsRefused) {
    auto ram = std::make_shared<RamDirectory>();
    // The footer is built by hand to carry index format 7 while the library reads 6. The CRC of 0
    // plays no part, since open_read does not check the body.
    const std::string footer = R"({"version":{"major":0,"minor":23,"patch":0,"index_format_version":7},"crc":0})";
    std::vector<std::uint8_t> file = bytes_of("body" + footer);
    // The order matters: body, JSON, the length of the JSON, then 1337 as the last four bytes. The
    // length lets a reader working back from the end find where the JSON starts.
    append_u32_le(file, static_cast<std::uint32_t>(footer.size()));
    append_u32_le(file, 1337);
    ASSERT_TRUE(ram->atomic_write("new.idx", file).has_value());
    auto managed = MUST(ManagedDirectory::open_managed(ram->clone_boxed()));
    auto opened = managed.open_read("new.idx");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind(), OpenReadError::Kind::IncompatibleIndex);
    // The text contains the library's own format number, 6, so a change of index format changes
    // this expectation too.
    EXPECT_EQ(FendraError(opened.error()).display(),
              "Failed to open file for read: 'IncompatibleIndex(Library version: 6, index version: 7. Change fendra "
              "to a version compatible with index format 7 (e.g. 0.23.x) and rebuild your project.)'");
}

// A file with a footer of an earlier release: its version and CRC, no name.
std::vector<std::uint8_t> file_without_name(std::string_view body) {
    // The CRC is the true one of the body, so that such a file can pass the verified opening as
    // well as the plain one.
    const std::string footer = "{\"version\":" + version_to_json(LIBRARY_VERSION) +
                               ",\"crc\":" + std::to_string(crc32(bytes_of(body))) + "}";
    std::vector<std::uint8_t> file = bytes_of(std::string(body) + footer);
    append_u32_le(file, static_cast<std::uint32_t>(footer.size()));
    append_u32_le(file, 1337);
    return file;
}

// Regression: a segment's file put in the place of another segment's file of the same kind opened as that one's,
// and the segment answered with the other's documents. The footer now records the name the file was written under.
TEST(ManagedDirectory, AFileOpenedUnderAnotherNameThanItWasWrittenAsIsRefused) {
    auto ram = std::make_shared<RamDirectory>();
    auto managed = MUST(ManagedDirectory::open_managed(ram->clone_boxed()));
    // The names differ only before the extension, so neither the kind of file nor the format
    // version could tell the two apart.
    const std::string a = "00112233445566778899aabbccddeeff.store", b = "ffeeddccbbaa99887766554433221100.store";
    write_file(managed, a, "segment a");
    write_file(managed, b, "segment b");
    const std::string footer_a = text_of(MUST(ram->atomic_read(a)));
    // The closing brace in the searched text pins the name as the last field of the footer's JSON.
    EXPECT_NE(footer_a.find("\"file\":\"" + a + "\"}"), std::string::npos) << footer_a;
    ASSERT_TRUE(ram->atomic_write(b, MUST(ram->atomic_read(a))).has_value());  // a's bytes under b's name
    EXPECT_EQ(MUST(MUST(managed.open_read(a)).read_bytes()).as_string_view(), "segment a");
    // Both openings must refuse with the same error: the name check does not depend on whether the
    // body is verified.
    for (const auto& opened : {managed.open_read(b), managed.open_read_verified(b)}) {
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind(), OpenReadError::Kind::IoError);
        EXPECT_EQ(opened.error().path(), b);
        EXPECT_EQ(opened.error().io()->kind(), IoErrorKind::InvalidData);
        EXPECT_EQ(opened.error().io()->message(),
                  "File corrupted. The file opened as \"" + b + "\" was written as \"" + a +
                      "\": it belongs to another segment, or is another kind of file.");
    }
    // The lower-level handle goes through the same name check, so it offers no way around it.
    EXPECT_FALSE(managed.open_file_handle(b).has_value());
    // Another kind of the same segment (a deletes file of another delete pass too) is another name as well.
    ASSERT_TRUE(ram->atomic_write("00112233445566778899aabbccddeeff.7.del", MUST(ram->atomic_read(a))).has_value());
    EXPECT_FALSE(managed.open_read("00112233445566778899aabbccddeeff.7.del").has_value());

    // Files of earlier releases record no name: they still open, wherever they lie.
    ASSERT_TRUE(ram->atomic_write(b, file_without_name("older")).has_value());
    EXPECT_EQ(MUST(MUST(managed.open_read(b)).read_bytes()).as_string_view(), "older");
    EXPECT_EQ(MUST(MUST(managed.open_read_verified(b)).read_bytes()).as_string_view(), "older");
}

// open_read trusts the body (reading a large file whole at every opening would cost too much); the verified
// opening, for small files whose every bit counts, checks it against the footer's CRC.
TEST(ManagedDirectory, TheVerifiedOpeningChecksTheBodyAgainstTheFootersChecksum) {
    auto ram = std::make_shared<RamDirectory>();
    auto managed = MUST(ManagedDirectory::open_managed(ram->clone_boxed()));
    write_file(managed, "seg.3.del", "deleted bits");
    EXPECT_EQ(MUST(MUST(managed.open_read_verified("seg.3.del")).read_bytes()).as_string_view(), "deleted bits");
    std::vector<std::uint8_t> file = MUST(ram->atomic_read("seg.3.del"));
    // The body lies at the start of the file, so index 4 is its fifth letter: 't' is 0x74, and
    // flipping the lowest bit gives 0x75, 'u'.
    file[4] ^= 0x01;  // "deleted bits" -> "deleued bits": same length, footer intact
    ASSERT_TRUE(ram->atomic_write("seg.3.del", file).has_value());
    // The plain opening succeeds and hands out the altered byte, so callers that need intact
    // content must use the verified opening.
    EXPECT_EQ(MUST(MUST(managed.open_read("seg.3.del")).read_bytes()).as_string_view(), "deleued bits");
    const auto verified = managed.open_read_verified("seg.3.del");
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().path(), "seg.3.del");
    EXPECT_EQ(verified.error().io()->kind(), IoErrorKind::InvalidData);
    // The 12 bytes are the body without its footer. Only the start of the message is compared,
    // because the checksum values follow.
    EXPECT_TRUE(verified.error().io()->message().starts_with("File corrupted. The checksum of its 12 bytes is "))
        << verified.error().io()->message();
    // A directory without footers has nothing to verify against.
    ASSERT_TRUE(ram->atomic_write("plain.del", bytes_of("raw")).has_value());
    EXPECT_EQ(MUST(MUST(ram->open_read_verified("plain.del")).read_bytes()).as_string_view(), "raw");
}

TEST(ManagedDirectory, GarbageCollectionDeletesOnlyUnlistedManagedFiles) {
    LogRecorder logs;
    auto ram = std::make_shared<RamDirectory>();
    // Written straight to ram, so the managed list never learns of it and collection has no right
    // to delete it.
    ASSERT_TRUE(ram->atomic_write("foreign.txt", bytes_of("not ours")).has_value());
    auto managed = MUST(ManagedDirectory::open_managed(ram->clone_boxed()));
    write_file(managed, "live.idx", "L");
    write_file(managed, "dead.idx", "D");
    write_file(managed, "gone.idx", "G");
    ASSERT_TRUE(managed.atomic_write("meta.json", bytes_of("{}")).has_value());
    // The guard must live to the end of the test: in a RamDirectory the lock file goes away on
    // release, as the check of the meta lock below shows, and the writer lock is expected to be
    // still there.
    auto writer_lock = MUST(managed.acquire_lock(INDEX_WRITER_LOCK));
    // The file is gone but its name is still listed, which is the state collection has to cope
    // with.
    ASSERT_TRUE(ram->delete_file("gone.idx").has_value());  // removed by hand

    // The callback names the files still in use. Listed are live, dead, gone and meta.json; taking
    // away live and meta.json leaves dead and gone to delete.
    auto outcome = MUST(managed.garbage_collect([] { return ManagedPaths{"live.idx", "meta.json"}; }));
    // Sorted so that the comparison does not depend on the order of deletion.
    std::sort(outcome.deleted.begin(), outcome.deleted.end());
    // A file already missing counts as deleted. Otherwise its name would stay on the list and come
    // up again at each collection.
    EXPECT_EQ(outcome.deleted, (std::vector<std::string>{"dead.idx", "gone.idx"}));
    EXPECT_TRUE(outcome.not_deleted.empty());
    EXPECT_FALSE(MUST(ram->exists("dead.idx")));
    // The first two are kept because the callback names them, the other three because they were
    // never on the managed list.
    for (const char* kept : {"live.idx", "meta.json", "foreign.txt", ".managed.json", ".fendra-writer.lock"}) {
        SCOPED_TRACE(kept);
        EXPECT_TRUE(MUST(ram->exists(kept)));
    }
    EXPECT_FALSE(MUST(ram->exists(".fendra-meta.lock"))) << "the meta lock is released after listing";
    EXPECT_EQ(managed.managed_paths(), (ManagedPaths{"live.idx", "meta.json"}));
    auto reopened = MUST(ManagedDirectory::open_managed(ram->clone_boxed()));
    EXPECT_EQ(reopened.managed_paths(), (ManagedPaths{"live.idx", "meta.json"}));
    EXPECT_TRUE(logs.has(log::Level::Info, "fendra::directory::managed_directory", "Deleted \"dead.idx\""));
    // Nothing was removed for gone.idx, so no deletion is logged although the outcome reports it.
    EXPECT_FALSE(logs.has(log::Level::Info, "fendra::directory::managed_directory", "Deleted \"gone.idx\""));
}

TEST(ManagedDirectory, GarbageCollectionWithTheMetaLockTakenFailsAsLockFailure) {
    LogRecorder logs;
    // The function passed in receives the waits between lock attempts; doing nothing in it lets
    // the blocking lock give up without real delay.
    auto ram = std::make_shared<RamDirectory>([](std::chrono::milliseconds) {});
    auto managed = MUST(ManagedDirectory::open_managed(ram->clone_boxed()));
    write_file(managed, "dead.idx", "D");
    auto taken = MUST(ram->acquire_lock(META_LOCK));
    // The empty set would condemn every listed file, so dead.idx surviving below proves that
    // nothing is deleted before the lock is held.
    auto outcome = managed.garbage_collect([] { return ManagedPaths{}; });
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().debug(), "LockFailure(LockBusy, None)");
    EXPECT_TRUE(MUST(ram->exists("dead.idx")));
    EXPECT_TRUE(logs.has(log::Level::Error, "fendra::directory::managed_directory", "Failed to acquire lock for GC"));
}

TEST(ManagedDirectory, ManagedListReading) {
    struct Case {
        const char* name;
        std::string content;
        std::optional<ManagedPaths> paths;  // nullopt: the open fails as data corruption
    };
    const Case cases[] = {
        {"empty array", "[]\n", ManagedPaths{}},
        {"two names", "[\"a.idx\",\"b.del\"]\n", ManagedPaths{"a.idx", "b.del"}},
        {"escaped name", "[\"caf\\u00e9.idx\"]", ManagedPaths{"caf\xC3\xA9.idx"}},
        {"names that leave the folder are dropped", "[\"../../etc/passwd\",\"/abs\",\"..\",\"ok.idx\"]",
         ManagedPaths{"ok.idx"}},
        {"object instead of array", "{\"a\":1}", std::nullopt},
        {"number in the array", "[\"a\",1]", std::nullopt},
        {"truncated", "[\"a\"", std::nullopt},
        {"invalid UTF-8 is replaced, then parsed", "[\"\xFF\"]", ManagedPaths{"\xEF\xBF\xBD"}},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ram = std::make_shared<RamDirectory>();
        ASSERT_TRUE(ram->atomic_write(".managed.json", bytes_of(c.content)).has_value());
        // Not unwrapped with MUST, because for some cases the error is the expected result.
        auto managed = ManagedDirectory::open_managed(ram->clone_boxed());
        if (c.paths) {
            ASSERT_TRUE(managed.has_value()) << managed.error().debug();
            EXPECT_EQ(managed->managed_paths(), *c.paths);
        } else {
            ASSERT_FALSE(managed.has_value());
            EXPECT_EQ(managed.error().kind(), FendraError::Kind::DataCorruption);
            const std::string text = managed.error().display();
            // rfind from position 0 is a prefix test; the parser's own explanation after the
            // prefix is left open.
            EXPECT_EQ(text.rfind("Data corrupted: 'Data corruption (in file `\".managed.json\"`): Managed file cannot be "
                                 "deserialized: ", 0), 0u) << text;
        }
    }
}

TEST(ManagedDirectory, NonUtf8NameCannotBeSavedButStaysRegistered) {
    auto ram = std::make_shared<RamDirectory>();
    auto managed = MUST(ManagedDirectory::open_managed(ram->clone_boxed()));
    // The name enters the list in memory before the list is saved. Saving then fails because the
    // byte FF is not valid UTF-8, so the caller gets an error and no writer, yet the name remains
    // registered.
    auto writer = managed.open_write("bad\xFF.idx");
    ASSERT_FALSE(writer.has_value());
    EXPECT_EQ(writer.error().kind(), OpenWriteError::Kind::IoError);
    EXPECT_EQ(writer.error().io()->message(), "path contains invalid UTF-8 characters");
    EXPECT_TRUE(managed.managed_paths().contains("bad\xFF.idx"));
}

TEST(ManagedDirectory, OnDiskGcAndListSurviveReopening) {
    TempFolder folder;
    {
        // The inner block destroys this first directory before the folder is opened again, so what
        // the second one knows can come only from the disk.
        auto managed = MUST(ManagedDirectory::open_managed(std::make_unique<MmapDirectory>(MUST(MmapDirectory::open(folder.path())))));
        write_file(managed, "x.idx", "X");
        write_file(managed, "y.idx", "Y");
        (void)MUST(managed.garbage_collect([] { return ManagedPaths{"y.idx"}; }));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.idx")));
    auto managed = MUST(ManagedDirectory::open_managed(std::make_unique<MmapDirectory>(MUST(MmapDirectory::open(folder.path())))));
    // The list was saved after the deletion: x.idx has left it for good, and y.idx is still
    // managed and readable.
    EXPECT_EQ(managed.managed_paths(), ManagedPaths{"y.idx"});
    EXPECT_EQ(MUST(MUST(managed.open_read("y.idx")).read_bytes()).as_string_view(), "Y");
}

}  // namespace
}  // namespace fendra::directory
