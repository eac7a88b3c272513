// The lock specs outlive the process's exit: a reload thread may still take the meta lock while static
// destructors run. Regression: they were plain globals, and a reload finishing at exit read a freed path.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "fendra/src/directory/directory.hpp"

namespace fendra::directory {
namespace {

TEST(LockSpecs, StillReadableWhileTheProcessExits) {
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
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
