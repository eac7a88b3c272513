#include "fendra/src/directory/spare_threads.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fendra::directory {
namespace {

SpareThreads& spares() {
    static SpareThreads& set = SpareThreads::make(2);
    return set;
}

// Waits (up to a minute, however loaded the machine) until `ready` holds.
template <typename Ready>
bool eventually_true(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(SpareThreads, JoinReturnsOnceTheJobAndItsCapturesAreGone) {
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    std::atomic<int> seen{0};
    SpareThreads::Handle handle = spares().run([captured = std::move(captured), &seen] { seen = *captured; });
    EXPECT_TRUE(handle.joinable());
    handle.join();
    EXPECT_FALSE(handle.joinable());
    EXPECT_EQ(seen.load(), 7);
    EXPECT_TRUE(watch.expired()) << "the job's function object is destroyed before join returns";
    handle.join();  // a second join does nothing
}

std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(SpareThreads, AFinishedJobsThreadRunsTheNextJob) {
    std::thread::id first;
    spares().run([&] { first = std::this_thread::get_id(); }).join();
    ASSERT_TRUE(eventually_true([] { return spares().idle_count() > 0; }));
    const std::size_t before = thread_count();
    std::thread::id second;
    std::size_t during = 0;
    spares().run([&] {
        second = std::this_thread::get_id();
        during = thread_count();
    }).join();
    EXPECT_NE(second, std::this_thread::get_id());
    // No thread was made for it (an idle one may have ended meanwhile, never one more).
    EXPECT_LE(during, before);
}

TEST(SpareThreads, JobsRunSideBySideNeverQueuedBehindABusyOne) {
    // Each job waits until all have started: queued behind each other they would never finish.
    constexpr int kJobs = 24;
    std::mutex mutex;
    std::condition_variable cv;
    int started = 0;
    std::vector<SpareThreads::Handle> handles;
    for (int i = 0; i < kJobs; ++i) {
        handles.push_back(spares().run([&] {
            std::unique_lock lock(mutex);
            ++started;
            cv.notify_all();
            cv.wait(lock, [&] { return started == kJobs; });
        }));
    }
    for (SpareThreads::Handle& h : handles) h.join();
    EXPECT_EQ(started, kJobs);
}

TEST(SpareThreads, AForkedChildStartsWithoutTheParentsIdleThreads) {
    spares().run([] {}).join();
    ASSERT_TRUE(eventually_true([] { return spares().idle_count() > 0; }));
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The parent's idle threads do not exist here: a job handed to one would never run.
        int value = 0;
        spares().run([&] { value = 1; }).join();
        _exit(spares().idle_count() <= 1 && value == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace fendra::directory
