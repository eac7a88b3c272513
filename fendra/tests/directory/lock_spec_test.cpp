// The lock specs outlive the process's exit: a reload thread may still take the meta lock while static
// destructors run. Regression: they were plain globals, and a reload finishing at exit read a freed path.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "fendra/src/directory/directory.hpp"

// The child of fork() keeps the allocations of the parent's other threads (the workers an earlier test left
// winding down when the whole suite runs in one process) but not the threads, so the leak checker that runs at the
// child's exit would call them leaks and fail the child. Only the child turns it off; the hook is never consulted
// in a build without the checker.
namespace {
volatile bool g_in_forked_child = false;
}  // namespace
extern "C" int __lsan_is_turned_off() { return g_in_forked_child ? 1 : 0; }

namespace fendra::directory {
namespace {

TEST(LockSpecs, StillReadableWhileTheProcessExits) {
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_in_forked_child = true;
            // A thread reading the specs without pause, as a late reload does, while the main thread exits.
            std::atomic<bool> started{false};
            std::thread([&started] {
                for (;;) {
                    if (META_LOCK.path != ".fendra-meta.lock" || INDEX_WRITER_LOCK.path != ".fendra-writer.lock") _exit(3);
                    started.store(true);
                }
            }).detach();
            while (!started.load()) std::this_thread::yield();
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
    }
}

}  // namespace
}  // namespace fendra::directory
