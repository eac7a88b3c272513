#include "fendra/src/directory/file_watcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <set>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "fendra/src/directory/crc32.hpp"
#include "fendra/src/directory/mmap_directory.hpp"
#include "fendra/src/directory/thread_name.hpp"
#include "fendra/tests/directory/test_support.hpp"
#include "fendra-common/tests/thread_look.hpp"

namespace fendra::directory {
namespace {

using testing::bytes_of;
using testing::LogRecorder;
using testing::TempFolder;

constexpr std::chrono::milliseconds kFastPoll{5};

// Replaces the file in one step, as commits do, so a poll never sees it half written.
void put_file(const std::string& path, std::string_view content) {
    const std::string temporary = path + ".next";
    std::ofstream(temporary, std::ios::binary) << content;
    std::rename(temporary.c_str(), path.c_str());
}

// Waits (bounded) until `done` holds; the watcher polls every few milliseconds in these tests.
template <typename Done>
bool eventually(Done done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Enough polls for any pending change to have been seen.
void let_it_poll() { std::this_thread::sleep_for(kFastPoll * 12); }

TEST(FileWatcherChecksum, IgnoresLineTerminatorsOnly) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::uint32_t> checksum;
    };
    const auto crc_of = [](std::string_view s) { return crc32(bytes_of(s)); };
    const Case cases[] = {
        {"unix lines", "ab\ncd\n", crc_of("abcd")},
        {"windows lines", "ab\r\ncd\r\n", crc_of("abcd")},
        {"no final line feed", "ab\ncd", crc_of("abcd")},
        {"lone carriage return at the end is content", "ab\r", crc_of("ab\r")},
        {"empty", "", crc_of("")},
        {"line longer than the read buffer", std::string(9000, 'x') + "\n" + "y", crc_of(std::string(9000, 'x') + "y")},
        {"invalid UTF-8 fails", "ok\n\xC3(\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_file(folder.file("meta.json"), c.content);
        EXPECT_EQ(file_watcher_compute_checksum(folder.file("meta.json")), c.checksum);
    }
}

// Regression: the reader's watcher read whatever stood under meta.json: a FIFO held its thread for good (and the
// index's close waiting for it), a link to /dev/zero fed it without end. Neither is a file the index wrote.
TEST(FileWatcherChecksum, AFifoOrADeviceInTheMetaFilesPlaceIsNoChecksumAndNoWait) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.file("zero"));
    for (const char* name : {"fifo", "zero"}) {
        SCOPED_TRACE(name);
        auto checksum = std::async(std::launch::async, [&] { return file_watcher_compute_checksum(folder.file(name)); });
        if (checksum.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            const int fd = ::open(folder.file(name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            ADD_FAILURE() << "the checksum waited on " << name;
        }
        EXPECT_FALSE(checksum.get().has_value());
    }
}

TEST(FileWatcherChecksum, MissingFileLogsTheOpenWarning) {
    LogRecorder logs;
    TempFolder folder;
    EXPECT_FALSE(file_watcher_compute_checksum(folder.file("meta.json")).has_value());
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log::Level::Warn);
    EXPECT_EQ(lines[0].target, "fendra::directory::file_watcher");
    EXPECT_EQ(lines[0].message.rfind("Failed to open meta file " + debug_quoted(folder.file("meta.json")) + ": Os { code: 2", 0), 0u)
        << lines[0].message;
}

TEST(FileWatcher, OneBroadcastPerRealChangeAndNoneForEqualContent) {
    TempFolder folder;
    const std::string meta = folder.file("meta.json");
    std::atomic<int> a{0}, b{0};
    FileWatcher watcher(meta, kFastPoll);
    auto ra = MUST(watcher.watch([&] { ++a; }));
    auto rb = MUST(watcher.watch([&] { ++b; }));
    // The thread starts with the first registration and may poll before the second one exists: the file
    // appears only once both callbacks are in, so the first successful read reaches both.
    put_file(meta, "{\"opstamp\":1}\n");
    ASSERT_TRUE(eventually([&] { return a.load() == 1 && b.load() == 1; })) << "the first read counts as a change";
    let_it_poll();
    EXPECT_EQ(a.load(), 1);

    put_file(meta, "{\"opstamp\":1}\r\n");  // only the line ending differs
    let_it_poll();
    EXPECT_EQ(a.load(), 1);

    put_file(meta, "{\"opstamp\":2}\n");
    ASSERT_TRUE(eventually([&] { return a.load() == 2; }));
    let_it_poll();
    EXPECT_EQ(a.load(), 2);
    EXPECT_EQ(b.load(), 2);

    ::unlink(meta.c_str());
    let_it_poll();
    put_file(meta, "{\"opstamp\":2}\n");  // back with the content last seen
    let_it_poll();
    EXPECT_EQ(a.load(), 2);
    put_file(meta, "{\"opstamp\":3}\n");
    ASSERT_TRUE(eventually([&] { return a.load() == 3; }));
}

// The threads of this process that carry the watcher's name.
std::set<pid_t> watcher_threads() {
    std::set<pid_t> found;
    const std::string name = os_thread_name(FileWatcher::kThreadName);
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string line;
            if (std::getline(comm, line) && line == name) found.insert(static_cast<pid_t>(std::stol(entry->d_name)));
        }
        ::closedir(tasks);
    }
    return found;
}

// Between commits the watcher's thread sleeps: the kernel tells it when the file's folder entry changes, so it reads
// nothing meanwhile, however short the interval it would poll on where the kernel cannot tell (a file that did not
// change was read twice a second, for the life of every open index).
TEST(FileWatcher, TheThreadSleepsUntilTheFileChanges) {
    TempFolder folder;
    const std::string meta = folder.file("meta.json");
    put_file(meta, "{\"opstamp\":1}\n");
    const std::set<pid_t> before = watcher_threads();
    std::atomic<int> calls{0};
    FileWatcher watcher(meta, kFastPoll);
    auto registration = MUST(watcher.watch([&] { ++calls; }));
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    pid_t tid = 0;
    for (const pid_t t : watcher_threads())
        if (!before.contains(t)) tid = t;
    ASSERT_NE(tid, 0) << "the watcher's thread was not found";
    ASSERT_TRUE(eventually([&] { return fendra::testing::look_at_thread(tid).state == 'S'; }));
    const auto asleep = fendra::testing::look_at_thread(tid);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto later = fendra::testing::look_at_thread(tid);
    EXPECT_EQ(later.state, 'S');
    EXPECT_EQ(later.voluntary_switches, asleep.voluntary_switches) << "the thread woke with the file unchanged";
    // Still every change: a commit by rename, a rewrite in place, and the file back after a removal.
    put_file(meta, "{\"opstamp\":2}\n");
    EXPECT_TRUE(eventually([&] { return calls.load() == 2; }));
    std::ofstream(meta, std::ios::binary | std::ios::trunc) << "{\"opstamp\":3}\n";
    EXPECT_TRUE(eventually([&] { return calls.load() == 3; }));
    ::unlink(meta.c_str());
    put_file(meta, "{\"opstamp\":4}\n");
    EXPECT_TRUE(eventually([&] { return calls.load() == 4; }));
}

// The folder itself goes and comes back: the watch on it ends with it, and the watcher reads on its interval until
// it can watch the new folder.
TEST(FileWatcher, AFolderRemovedAndMadeAgainIsWatchedAgain) {
    TempFolder parent;
    const std::string folder = parent.file("index");
    std::filesystem::create_directory(folder);
    const std::string meta = folder + "/meta.json";
    put_file(meta, "{\"v\":1}\n");
    std::atomic<int> calls{0};
    FileWatcher watcher(meta, kFastPoll);
    auto registration = MUST(watcher.watch([&] { ++calls; }));
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    std::filesystem::remove_all(folder);
    let_it_poll();
    std::filesystem::create_directory(folder);
    put_file(meta, "{\"v\":2}\n");
    ASSERT_TRUE(eventually([&] { return calls.load() == 2; }));
    let_it_poll();
    put_file(meta, "{\"v\":3}\n");
    EXPECT_TRUE(eventually([&] { return calls.load() == 3; }));
}

TEST(FileWatcher, ThreadStartsOnFirstRegistrationAndEndsWhenDropped) {
    TempFolder folder;
    put_file(folder.file("meta.json"), "{}");
    std::shared_future<void> finished;
    {
        FileWatcher watcher(folder.file("meta.json"), std::chrono::milliseconds(60'000));
        finished = watcher.thread_finished();
        std::atomic<int> calls{0};
        auto registration = MUST(watcher.watch([&] { ++calls; }));
        ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    }
    // The polling interval is a minute: the thread must be woken, not left to time out.
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(2)), std::future_status::ready);
}

TEST(FileWatcher, WatcherNeverRegisteredStartsNoThread) {
    TempFolder folder;
    std::shared_future<void> finished;
    {
        FileWatcher watcher(folder.file("meta.json"));
        finished = watcher.thread_finished();
        EXPECT_EQ(finished.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    }
    EXPECT_EQ(finished.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
}

TEST(FileWatcher, MmapDirectoryWatchSeesAnotherWritersCommit) {
    TempFolder folder;
    auto reader = MUST(MmapDirectory::open(folder.path(), kFastPoll));
    auto writer = MUST(MmapDirectory::open(folder.path(), kFastPoll));
    ASSERT_TRUE(writer.atomic_write("meta.json", bytes_of("{\"v\":1}\n")).has_value());
    std::atomic<int> calls{0};
    auto registration = MUST(reader.watch([&] { ++calls; }));
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    ASSERT_TRUE(writer.atomic_write("meta.json", bytes_of("{\"v\":2}\n")).has_value());
    ASSERT_TRUE(eventually([&] { return calls.load() == 2; }));
    ASSERT_TRUE(writer.atomic_write("meta.json", bytes_of("{\"v\":2}\n")).has_value());
    let_it_poll();
    EXPECT_EQ(calls.load(), 2);
}

}  // namespace
}  // namespace fendra::directory
