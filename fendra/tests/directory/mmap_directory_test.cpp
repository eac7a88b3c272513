#include "fendra/src/directory/mmap_directory.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "fendra/tests/directory/failing_disk.hpp"
#include "fendra/tests/directory/test_support.hpp"

namespace fendra::directory {
namespace {

using testing::bytes_of;
using testing::TempFolder;

void write_mmap_file(const std::string& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MmapDirectory, OpeningErrors) {
    TempFolder folder;
    write_mmap_file(folder.file("plain"), "x");
    auto missing = MmapDirectory::open(folder.file("missing"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().debug(), "DoesNotExist(" + debug_quoted(folder.file("missing")) + ")");
    auto not_folder = MmapDirectory::open(folder.file("plain"));
    ASSERT_FALSE(not_folder.has_value());
    EXPECT_EQ(not_folder.error().debug(), "NotADirectory(" + debug_quoted(folder.file("plain")) + ")");
    auto ok = MUST(MmapDirectory::open(folder.path()));
    EXPECT_EQ(ok.debug(), "MmapDirectory(" + debug_quoted(std::filesystem::canonical(folder.path()).string()) + ")");
}

// A folder only its owner can open keeps an index for its owner alone: its new files are 0600 by their own mode,
// whatever the umask; any other folder gets the usual 0644. Every way the directory makes a file is covered.
TEST(MmapDirectory, NewFilesArePrivateInAPrivateFolder) {
    struct Case {
        const char* name;
        std::filesystem::perms folder;
        unsigned expected;
    };
    namespace fs = std::filesystem;
    const Case cases[] = {
        {"private folder", fs::perms::owner_all, 0600},  // regression: these were 0644, private only by the umask
        {"shared folder", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec, 0644},
    };
    const mode_t before = ::umask(0);  // the most permissive umask: only the directory's own modes count
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        fs::permissions(folder.path(), c.folder);
        auto directory = MUST(MmapDirectory::open(folder.path()));
        auto writer = MUST(directory.open_write("segment"));
        ASSERT_TRUE(writer.terminate().has_value());
        ASSERT_TRUE(directory.atomic_write("meta.json", bytes_of("{}")).has_value());
        auto lock = MUST(directory.acquire_lock(LockSpec{"writer.lock", false}));
        for (const char* name : {"segment", "meta.json", "writer.lock"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(static_cast<unsigned>(fs::status(folder.file(name)).permissions()), c.expected);
        }
    }
    ::umask(before);
}

TEST(MmapDirectory, MapsAreSharedWhileAliveAndEmptyFilesAreNeverMapped) {
    TempFolder folder;
    write_mmap_file(folder.file("data"), "0123456789");
    write_mmap_file(folder.file("empty"), "");
    auto directory = MUST(MmapDirectory::open(folder.path()));
    {
        auto first = MUST(directory.open_read("data"));
        auto second = MUST(directory.open_read("data"));
        EXPECT_EQ(MUST(second.slice(2, 5).read_bytes()).as_string_view(), "234");
        EXPECT_EQ(first.handle(), second.handle());
        EXPECT_EQ(directory.cache_counters().misses, 1u);
        EXPECT_EQ(directory.cache_counters().hits, 1u);
    }
    (void)MUST(directory.open_read("data"));
    EXPECT_EQ(directory.cache_counters().misses, 2u) << "the cache never keeps a map alive";
    EXPECT_EQ(MUST(directory.open_read("empty")).len(), 0u);
    EXPECT_EQ(MUST(directory.open_read("empty")).len(), 0u);
    EXPECT_EQ(directory.cache_counters().misses, 4u);
    auto missing = directory.open_read("nothing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().debug(), "FileDoesNotExist(" + debug_quoted(directory.root() + "/nothing") + ")");
}

// Regression: meta.json or .managed.json as a FIFO hung the opening of the index for good, and as a link to
// /dev/zero or a 2 GiB file grew the reader's memory without bound (1.6 GB in 2 s; 7 GB for meta.json). What stands
// under a name the index reads whole, or maps, is opened without waiting and read only when it is a regular file
// within kMaxAtomicReadBytes; anything else is an I/O error of that file, at once.
TEST(MmapDirectory, WhatIsNotAFileTheIndexWroteIsRefusedAtOnce) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.file("zero"));
    std::filesystem::create_directory(folder.file("folder"));
    write_mmap_file(folder.file("big"), "{");
    std::filesystem::resize_file(folder.file("big"), kMaxAtomicReadBytes + 1);
    write_mmap_file(folder.file("at the cap"), "");
    std::filesystem::resize_file(folder.file("at the cap"), kMaxAtomicReadBytes);
    auto directory = MUST(MmapDirectory::open(folder.path()));
    struct Case {
        const char* name;
        const char* atomic_read;  // the error's message; empty when read
        const char* map;          // the same for a map
    };
    const Case cases[] = {
        {"fifo", "not a regular file (a FIFO)", "not a regular file (a FIFO)"},
        {"zero", "not a regular file (a character device)", "not a regular file (a character device)"},
        {"folder", "not a regular file (a folder)", "not a regular file (a folder)"},
        {"big", "file of 67108865 bytes is larger than the limit of 67108864 bytes", ""},  // a map reads only what it uses
        {"at the cap", "", ""},                                                        // boundary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On a thread of its own, so a read that blocks fails the test instead of hanging it.
        auto read = std::async(std::launch::async, [&] { return directory.atomic_read(c.name); });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            const int fd = ::open(folder.file(c.name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            ADD_FAILURE() << "atomic_read blocked";
        }
        const auto bytes = read.get();
        if (*c.atomic_read == '\0') {
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(bytes->size(), kMaxAtomicReadBytes);
        } else {
            ASSERT_FALSE(bytes.has_value());
            ASSERT_EQ(bytes.error().kind(), OpenReadError::Kind::IoError);
            EXPECT_EQ(bytes.error().io()->message(), c.atomic_read);
            EXPECT_EQ(bytes.error().path(), c.name);
        }
        const auto mapped = directory.open_read(c.name);
        EXPECT_EQ(mapped.has_value(), *c.map == '\0');
        if (!mapped) {
            EXPECT_EQ(mapped.error().io()->message(), c.map);
        }
    }
}

TEST(MmapDirectory, WriteOnceDeleteAndExists) {
    TempFolder folder;
    write_mmap_file(folder.file("old"), "keep me");
    auto directory = MUST(MmapDirectory::open(folder.path()));
    auto existing = directory.open_write("old");
    ASSERT_FALSE(existing.has_value());
    EXPECT_EQ(existing.error().debug(), "FileAlreadyExists(\"old\")");
    EXPECT_EQ(read_file(folder.file("old")), "keep me");

    auto writer = MUST(directory.open_write("new"));
    EXPECT_TRUE(MUST(directory.exists("new")));
    EXPECT_FALSE(directory.open_write("new").has_value()) << "an unterminated file also blocks a second writer";
    ASSERT_TRUE(writer.write_all(bytes_of("fresh")).has_value());
    ASSERT_TRUE(writer.terminate().has_value());
    EXPECT_EQ(read_file(folder.file("new")), "fresh");

    ASSERT_TRUE(directory.delete_file("new").has_value());
    EXPECT_FALSE(MUST(directory.exists("new")));
    EXPECT_EQ(directory.delete_file("new").error().debug(), "FileDoesNotExist(\"new\")");
    EXPECT_EQ(directory.atomic_read("new").error().debug(), "FileDoesNotExist(\"new\")");
}

TEST(MmapDirectory, TerminatedFilesAreWaitedForTogetherByTheNextSync) {
    TempFolder folder;
    auto directory = MUST(MmapDirectory::open(folder.path()));
    const std::unique_ptr<Directory> clone = directory.clone_boxed();
    auto write = [&](const Directory& through, const std::string& name) {
        auto writer = MUST(through.open_write(name));
        ASSERT_TRUE(writer.write_all(bytes_of("content of " + name)).has_value());
        ASSERT_TRUE(writer.terminate().has_value());
        EXPECT_EQ(read_file(folder.file(name)), "content of " + name) << "final once terminated";
    };
    // The files of one group, written through two handles of the folder, wait for one sync of the files.
    write(directory, "a");
    write(*clone, "b");
    write(directory, "c");
    EXPECT_EQ(directory.unsynced_files(), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(clone->sync_written_files().has_value());
    EXPECT_TRUE(directory.unsynced_files().empty());
    // A folder sync covers every file terminated before it.
    write(directory, "d");
    write(directory, "e");
    ASSERT_TRUE(clone->sync_directory().has_value());
    EXPECT_TRUE(directory.unsynced_files().empty());
    // Files are never left waiting in large numbers: the 33rd syncs them all.
    std::size_t most = 0;
    for (int i = 0; i < 40; ++i) {
        write(directory, "many" + std::to_string(i));
        most = std::max(most, directory.unsynced_files().size());
    }
    EXPECT_EQ(most, 32u);
    EXPECT_EQ(directory.unsynced_files().size(), 40u - 33u);
    // Deleting a file that waits does not break the sync of the others.
    ASSERT_TRUE(directory.delete_file("many39").has_value());
    ASSERT_TRUE(directory.sync_written_files().has_value());
    EXPECT_TRUE(directory.unsynced_files().empty());
}

TEST(MmapDirectory, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    TempFolder folder;
    auto directory = MUST(MmapDirectory::open(folder.path()));
    ASSERT_TRUE(directory.atomic_write("meta.json", bytes_of("first version")).has_value());
    auto mapped = MUST(directory.open_read("meta.json"));
    ASSERT_TRUE(directory.atomic_write("meta.json", bytes_of("second")).has_value());
    EXPECT_EQ(MUST(directory.atomic_read("meta.json")), bytes_of("second"));
    EXPECT_EQ(MUST(mapped.read_bytes()).as_string_view(), "first version") << "a reader keeps the old file whole";
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_NE(entry.path().filename().string().rfind(".tmp", 0), 0u) << entry.path();
    }
}

TEST(MmapDirectory, SyncAndAtomicWriteMakesEveryTerminatedFileDurableFirst) {
    TempFolder folder;
    auto directory = MUST(MmapDirectory::open(folder.path()));
    for (const std::string name : {"seg.idx", "seg.pos", "seg.term"}) {
        auto writer = MUST(directory.open_write(name));
        ASSERT_TRUE(writer.write_all(bytes_of("content of " + name)).has_value());
        ASSERT_TRUE(writer.terminate().has_value());
    }
    EXPECT_EQ(directory.unsynced_files().size(), 3u);
    ASSERT_TRUE(directory.sync_and_atomic_write("meta.json", bytes_of("names seg")).has_value());
    EXPECT_TRUE(directory.unsynced_files().empty()) << "the files were waited for before the new bytes went in";
    EXPECT_EQ(MUST(directory.atomic_read("meta.json")), bytes_of("names seg"));
    // With nothing waiting it is a plain replacement.
    ASSERT_TRUE(directory.sync_and_atomic_write("meta.json", bytes_of("second")).has_value());
    EXPECT_EQ(MUST(directory.atomic_read("meta.json")), bytes_of("second"));
    for (const std::string name : {"seg.idx", "seg.pos", "seg.term"}) {
        EXPECT_EQ(read_file(folder.file(name)), "content of " + name);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_NE(entry.path().filename().string().rfind(".tmp", 0), 0u) << entry.path();
    }
}

void write_terminated(const Directory& directory, const std::string& name) {
    auto writer = MUST(directory.open_write(name));
    ASSERT_TRUE(writer.write_all(bytes_of("content of " + name)).has_value());
    ASSERT_TRUE(writer.terminate().has_value());
}

bool no_temporary_file_in(const TempFolder& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().filename().string().rfind(".tmp", 0) == 0) return false;
    return true;
}

// After a failed wait the system may have dropped the file's unwritten bytes, and a second wait on it would answer
// success over the loss: the file must never be vouched for again, or the next meta.json would name it.
TEST(MmapDirectoryDurability, AFileWhoseWaitFailedFailsEveryLaterSyncUntilItIsDeleted) {
    TempFolder folder;
    testing::FailingDisk disk;
    auto directory = MUST(MmapDirectory::open(folder.path(), kMetaPollInterval, disk.sync()));
    write_terminated(directory, "seg.idx");
    write_terminated(directory, "seg.pos");
    disk.fail_next("/seg.idx");
    const auto first = directory.sync_and_atomic_write("meta.json", bytes_of("names seg"));
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().os_code(), EIO);

    // The disk answers again now, but seg.idx's bytes may be gone.
    const std::unique_ptr<Directory> clone = directory.clone_boxed();
    struct Wait {
        const char* name;
        std::function<std::expected<void, IoError>()> run;
    };
    const Wait waits[] = {
        {"meta file", [&] { return directory.sync_and_atomic_write("meta.json", bytes_of("names seg")); }},
        {"folder", [&] { return directory.sync_directory(); }},
        {"written files", [&] { return directory.sync_written_files(); }},
        {"through a clone", [&] { return clone->sync_and_atomic_write("meta.json", bytes_of("names seg")); }},
    };
    for (const Wait& wait : waits) {
        SCOPED_TRACE(wait.name);
        const auto result = wait.run();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().os_code(), EIO) << "the stored error";
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("meta.json")));
    EXPECT_TRUE(no_temporary_file_in(folder));
    EXPECT_TRUE(directory.unsynced_files().empty()) << "seg.pos reached the disk and waits no more";
    // A replacement that vouches for no other file still goes through.
    ASSERT_TRUE(directory.atomic_write(".managed.json", bytes_of("list")).has_value());

    // With the file deleted there is nothing left that could be published half-written.
    ASSERT_TRUE(directory.delete_file("seg.idx").has_value());
    ASSERT_TRUE(directory.sync_and_atomic_write("meta.json", bytes_of("names seg.pos")).has_value());
    EXPECT_EQ(MUST(directory.atomic_read("meta.json")), bytes_of("names seg.pos"));
}

// The files' own waits succeeded but the folder's did not, so their names may not be durable: they wait again,
// with the folder, at the next sync.
TEST(MmapDirectoryDurability, AFailedFolderWaitLeavesTheFilesWaiting) {
    TempFolder folder;
    testing::FailingDisk disk;
    auto directory = MUST(MmapDirectory::open(folder.path(), kMetaPollInterval, disk.sync()));
    write_terminated(directory, "a");
    write_terminated(directory, "b");
    disk.fail_next(directory.root());
    ASSERT_FALSE(directory.sync_and_atomic_write("meta.json", bytes_of("names a b")).has_value());
    EXPECT_FALSE(std::filesystem::exists(folder.file("meta.json")));
    EXPECT_EQ(directory.unsynced_files(), (std::vector<std::string>{"a", "b"}));

    ASSERT_TRUE(directory.sync_and_atomic_write("meta.json", bytes_of("names a b")).has_value());
    EXPECT_TRUE(directory.unsynced_files().empty());
    const std::vector<std::string> waited = disk.waits();
    EXPECT_EQ(std::count(waited.begin(), waited.end(), directory.root() + "/a"), 2);
    EXPECT_EQ(std::count(waited.begin(), waited.end(), "!" + directory.root()), 1);
    EXPECT_EQ(std::count(waited.begin(), waited.end(), directory.root()), 1);
    EXPECT_TRUE(no_temporary_file_in(folder));
}

TEST(MmapDirectory, PathsThatLeaveTheFolderAreRefused) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("index"));
    write_mmap_file(folder.file("victim"), "outside");
    auto directory = MUST(MmapDirectory::open(folder.file("index")));
    for (const std::string& bad : std::vector<std::string>{"../victim", "", ".", "..", "sub/file", std::string("a\0b", 3)}) {
        SCOPED_TRACE(bad);
        auto deleted = directory.delete_file(bad);
        ASSERT_FALSE(deleted.has_value());
        EXPECT_EQ(deleted.error().kind(), FileDeleteError::Kind::IoError);
        EXPECT_EQ(deleted.error().io()->kind(), IoErrorKind::InvalidInput);
        EXPECT_FALSE(directory.open_write(bad).has_value());
        EXPECT_FALSE(directory.open_read(bad).has_value());
        EXPECT_FALSE(directory.atomic_write(bad, bytes_of("x")).has_value());
        EXPECT_FALSE(directory.sync_and_atomic_write(bad, bytes_of("x")).has_value());
        EXPECT_FALSE(directory.exists(bad).has_value());
    }
    EXPECT_EQ(read_file(folder.file("victim")), "outside");
}

// Runs `body` in a child process and returns its exit code.
template <typename Body>
int in_child(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) _exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MmapDirectoryLock, TwoHandlesInOneProcessConflict) {
    TempFolder folder;
    auto one = MUST(MmapDirectory::open(folder.path()));
    auto two = MUST(MmapDirectory::open(folder.path()));
    auto held = MUST(one.acquire_lock(INDEX_WRITER_LOCK));
    auto second = two.acquire_lock(INDEX_WRITER_LOCK);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().debug(), "LockBusy");
    EXPECT_FALSE(one.acquire_lock(INDEX_WRITER_LOCK).has_value()) << "even through the same handle";
    held.release();
    EXPECT_TRUE(two.acquire_lock(INDEX_WRITER_LOCK).has_value());
    EXPECT_TRUE(std::filesystem::exists(folder.file(".fendra-writer.lock"))) << "the lock file itself stays";
}

TEST(MmapDirectoryLock, ConflictsAcrossProcessesAndIsFreedWhenTheHolderEnds) {
    TempFolder folder;
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        auto directory = MmapDirectory::open(folder.path());
        auto lock = directory ? directory->acquire_lock(INDEX_WRITER_LOCK) : std::unexpected(LockAcquireError::lock_busy());
        char c = lock ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        _exit(0);  // ends without releasing: the system frees the lock
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    auto directory = MUST(MmapDirectory::open(folder.path()));
    auto busy = directory.acquire_lock(INDEX_WRITER_LOCK);
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().kind(), LockAcquireError::Kind::LockBusy);
    EXPECT_EQ(in_child([&] { return directory.acquire_lock(INDEX_WRITER_LOCK) ? 1 : 0; }), 0);
    (void)!::write(release[1], &c, 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(std::filesystem::exists(folder.file(".fendra-writer.lock")));
    EXPECT_TRUE(directory.acquire_lock(INDEX_WRITER_LOCK).has_value());
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST(MmapDirectoryLock, BlockingLockWaitsForTheOtherProcess) {
    TempFolder folder;
    int locked[2], started[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(started), 0);
    // The waiter is forked before the parent takes the lock: a child forked later would inherit the parent's
    // locked descriptor and hold the same lock itself.
    const pid_t waiter = ::fork();
    if (waiter == 0) {
        char c = 0;
        (void)!::read(locked[0], &c, 1);
        auto own = MmapDirectory::open(folder.path());
        (void)!::write(started[1], &c, 1);
        auto lock = own->acquire_lock(META_LOCK);  // blocks until the parent lets go
        _exit(lock ? 0 : 1);
    }
    auto directory = MUST(MmapDirectory::open(folder.path()));
    auto held = MUST(directory.acquire_lock(META_LOCK));
    char c = 'l';
    ASSERT_EQ(::write(locked[1], &c, 1), 1);
    ASSERT_EQ(::read(started[0], &c, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int status = 0;
    EXPECT_EQ(::waitpid(waiter, &status, WNOHANG), 0) << "the waiter must still be blocked";
    held.release();
    ASSERT_EQ(::waitpid(waiter, &status, 0), waiter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {locked[0], locked[1], started[0], started[1]}) ::close(fd);
}

}  // namespace
}  // namespace fendra::directory
