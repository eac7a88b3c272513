/*
 * Drives RamDirectory through its public calls: files written by a handle or in one atomic step, a
 * change watch, clones and lock files. Written bytes are read back through open_read or
 * atomic_read and compared with what went in. Log lines are caught by a LogRecorder, and tests
 * that take a held lock again send the pauses to a RecordingSleeper instead of really waiting.
 * Both helpers are declared before the directory that uses them, so they are destroyed after it.
 */
#include "fendra/src/directory/ram_directory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fendra/tests/directory/test_support.hpp"

namespace fendra::directory {
namespace {

using testing::bytes_of;
using testing::LogRecorder;

// Follows one name through its life: open_write creates the entry at once, a second open_write is
// refused both while the writer is open and after terminate, and delete_file removes the entry.
TEST(RamDirectory, WriteOnceAndReadBack) {
    RamDirectory directory;
    auto writer = MUST(directory.open_write("a.idx"));
    EXPECT_TRUE(MUST(directory.exists("a.idx"))) << "the file exists (empty) from open_write on";
    auto again = directory.open_write("a.idx");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().debug(), "FileAlreadyExists(\"a.idx\")");
    ASSERT_TRUE(writer.write_all(bytes_of("hello")).has_value());
    ASSERT_TRUE(writer.terminate().has_value());
    EXPECT_EQ(MUST(MUST(directory.open_read("a.idx")).read_bytes()).as_string_view(), "hello");
    EXPECT_FALSE(directory.open_write("a.idx").has_value()) << "a terminated file is never reopened for writing";
    EXPECT_EQ(directory.open_read("b").error().debug(), "FileDoesNotExist(\"b\")");
    EXPECT_EQ(directory.delete_file("b").error().debug(), "FileDoesNotExist(\"b\")");
    ASSERT_TRUE(directory.delete_file("a.idx").has_value());
    EXPECT_FALSE(MUST(directory.exists("a.idx")));
}

TEST(RamDirectory, UnflushedBytesAreLostWithAWarning) {
    LogRecorder logs;
    RamDirectory directory;
    {
        // The writer leaves this block without terminate, so its destructor runs with five bytes
        // still unflushed. The ten digits pushed out by flush() stay readable, while "abcde" must
        // not show up.
        auto writer = MUST(directory.open_write("f"));
        ASSERT_TRUE(writer.write_all(bytes_of("0123456789")).has_value());
        ASSERT_TRUE(writer.flush().has_value());
        ASSERT_TRUE(writer.write_all(bytes_of("abcde")).has_value());
    }
    EXPECT_EQ(MUST(directory.atomic_read("f")), bytes_of("0123456789"));
    EXPECT_TRUE(logs.has(log::Level::Warn, "fendra::directory::ram_directory",
                         "You forgot to flush \"f\" before its writer got Drop. Do not rely on drop. This also occurs "
                         "when the indexer crashed, so you may want to check the logs for the root cause."));
}

TEST(RamDirectory, BufferedHandleKeepsOrderAcrossSpills) {
    RamDirectory directory;
    std::vector<std::uint8_t> expected;
    auto writer = MUST(directory.open_write("big"));
    // Piece sizes grow by 37 from 1 byte (1, 38, 75 and so on), so small writes come before larger
    // ones. The loop ends after 24 pieces, the last of 852 bytes, with 10236 bytes in total.
    for (std::size_t i = 0; expected.size() < 10'000; ++i) {
        // Filling each piece with its own index makes a lost or swapped piece show up in the final
        // comparison.
        std::vector<std::uint8_t> piece(1 + (i * 37) % 3000, static_cast<std::uint8_t>(i));
        expected.insert(expected.end(), piece.begin(), piece.end());
        ASSERT_TRUE(writer.write_all(piece).has_value());
    }
    ASSERT_TRUE(writer.terminate().has_value());
    EXPECT_EQ(MUST(directory.atomic_read("big")), expected);
}

TEST(RamDirectory, AtomicWriteOfMetaJsonTriggersCallbacksOnce) {
    RamDirectory directory;
    std::atomic<int> calls{0};
    // The registration is held in a variable because dropping it would end the subscription before
    // the writes below.
    auto registration = MUST(directory.watch([&] { ++calls; }));
    // This write comes before the one to meta.json, so a callback wrongly fired for it would push
    // the count past 1.
    ASSERT_TRUE(directory.atomic_write("other.json", bytes_of("{}")).has_value());
    ASSERT_TRUE(directory.atomic_write("meta.json", bytes_of("{}")).has_value());
    // The callback may run on another thread, so the test polls for at most 400 rounds of 5 ms,
    // about two seconds, and goes on as soon as one call is seen.
    for (int i = 0; i < 400 && calls.load() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(calls.load(), 1);
    ASSERT_TRUE(directory.atomic_write("other.json", bytes_of("[]")).has_value());
    // A call that must not happen cannot be waited for, so a short pause gives a stray one time to
    // arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(MUST(directory.atomic_read("meta.json")), bytes_of("{}"));
}

TEST(RamDirectory, ClonesShareFiles) {
    RamDirectory directory;
    auto clone = directory.clone_boxed();
    ASSERT_TRUE(clone->atomic_write("x", bytes_of("1")).has_value());
    EXPECT_EQ(MUST(directory.atomic_read("x")), bytes_of("1"));
}

// Stores each requested pause and returns at once. The returned function captures this, so the
// object must stay in place while a directory uses it. on_sleep is looked up at each call and may
// be set later; it receives the number of pauses so far, starting at 1.
struct RecordingSleeper {
    std::vector<std::chrono::milliseconds> sleeps;
    std::function<void(int)> on_sleep;
    Sleeper sleeper() {
        return [this](std::chrono::milliseconds d) {
            sleeps.push_back(d);
            if (on_sleep) on_sleep(static_cast<int>(sleeps.size()));
        };
    }
};

TEST(RamDirectoryLock, NonBlockingLockFailsAtOnceWhenHeld) {
    RecordingSleeper sleeps;
    RamDirectory directory(sleeps.sleeper());
    auto first = MUST(directory.acquire_lock(INDEX_WRITER_LOCK));
    auto second = directory.acquire_lock(INDEX_WRITER_LOCK);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().debug(), "LockBusy");
    EXPECT_TRUE(sleeps.sleeps.empty());
}

TEST(RamDirectoryLock, BlockingLockRetriesEveryHundredMillisecondsThenGivesUp) {
    RecordingSleeper sleeps;
    RamDirectory directory(sleeps.sleeper());
    auto first = MUST(directory.acquire_lock(META_LOCK));
    auto second = directory.acquire_lock(META_LOCK);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind(), LockAcquireError::Kind::LockBusy);
    ASSERT_EQ(sleeps.sleeps.size(), 100u) << "101 attempts, 100 pauses";
    // The recorded pauses add up to ten seconds (100 times 100 ms), none of which the test really
    // sleeps.
    for (auto d : sleeps.sleeps) EXPECT_EQ(d, std::chrono::milliseconds(100));
}

TEST(RamDirectoryLock, ReleasingDuringTheRetriesLetsTheWaiterIn) {
    RecordingSleeper sleeps;
    RamDirectory directory(sleeps.sleeper());
    HeldLock first = MUST(directory.acquire_lock(META_LOCK));
    // The first lock is released inside the third pause, so the first three attempts find it held
    // and the fourth succeeds.
    sleeps.on_sleep = [&](int n) {
        if (n == 3) first.release();
    };
    auto second = directory.acquire_lock(META_LOCK);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(sleeps.sleeps.size(), 3u);
    EXPECT_TRUE(MUST(directory.exists(".fendra-meta.lock")));
    second->release();
    EXPECT_FALSE(MUST(directory.exists(".fendra-meta.lock"))) << "releasing removes the lock file";
    EXPECT_TRUE(directory.acquire_lock(INDEX_WRITER_LOCK).has_value());
}

TEST(RamDirectoryLock, GuardWhoseFileVanishedLogsAndCarriesOn) {
    LogRecorder logs;
    RamDirectory directory;
    {
        auto lock = MUST(directory.acquire_lock(INDEX_WRITER_LOCK));
        // Deleting the lock file behind the guard's back makes the removal in its destructor fail;
        // the destructor has to log that and return normally.
        ASSERT_TRUE(directory.delete_file(".fendra-writer.lock").has_value());
    }
    EXPECT_TRUE(logs.has(log::Level::Error, "fendra::directory::directory",
                         "Failed to remove the lock file. FileDoesNotExist(\".fendra-writer.lock\")"));
}

}  // namespace
}  // namespace fendra::directory
