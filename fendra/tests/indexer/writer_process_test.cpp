// The index writer across processes: the writer lock held against another process, and a writer killed at
// random points while it adds and commits. The children are this test program itself, started with a filter that
// runs one of the DISABLED_ child entries below and told what to do through the environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <thread>

#include "fendra/tests/directory/test_support.hpp"
#include "fendra/tests/indexer/writer_test_support.hpp"
#include "tests/comum/longo.hpp"

extern char** environ;

namespace fendra::indexer {
namespace {

using directory::testing::TempFolder;
using namespace testing;

constexpr int kChildOk = 42;
constexpr int kSignalFd = 3;
// The crash loop kills the writer at moments drawn from a seed: 4 in the ordinary run, 40 in the long one
// (QEL_TESTES_LONGOS=1). Every run draws a fresh seed and prints it; FENDRA_CRASH_LOOP_SEED=N draws the same moments
// and the same children's batches again, and FENDRA_CRASH_LOOP_ITERATIONS runs it longer (e.g. 500).
constexpr int kCrashLoopIterationsLong = 40;
constexpr int kCrashLoopIterationsShort = 4;
constexpr int kKillWindowMicros = 150'000;

const char* child_folder() { return std::getenv("FENDRA_CHILD_FOLDER"); }

std::uint64_t crash_loop_seed() {
    if (const char* asked = std::getenv("FENDRA_CRASH_LOOP_SEED"); asked && *asked) return std::strtoull(asked, nullptr, 10);
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

struct Child {
    pid_t pid = -1;
    int signal_fd = -1;  // read end of the child's fd 3
};

// Starts this program running only `test`, with the folder (and the seed of its batches, when given) in the
// environment and a pipe on its fd 3.
Child spawn_child(const std::string& test, const std::string& folder, std::optional<std::uint64_t> seed = std::nullopt) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kSignalFd);
    const std::string filter = "--gtest_filter=WriterChild.DISABLED_" + test;
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    env_strings.push_back("FENDRA_CHILD_FOLDER=" + folder);
    if (seed) env_strings.push_back("FENDRA_CHILD_SEED=" + std::to_string(*seed));
    std::vector<char*> env;
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::string exe = "/proc/self/exe", also = "--gtest_also_run_disabled_tests", quiet = "--gtest_brief=1";
    std::vector<char*> argv = {exe.data(), const_cast<char*>(filter.c_str()), also.data(), quiet.data(), nullptr};
    Child child;
    EXPECT_EQ(::posix_spawn(&child.pid, exe.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.signal_fd = fds[0];
    return child;
}

int wait_exit_code(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void signal_parent() {
    const char byte = 1;
    (void)!::write(kSignalFd, &byte, 1);
}

// Child: tries to take the writer lock of an index another process holds.
TEST(WriterChild, DISABLED_TryWriter) {
    if (!child_folder()) GTEST_SKIP();
    const Index index = MUST(Index::open(MUST(open_index_folder(child_folder()))));
    const auto writer = index.writer(kBudget);
    const bool refused = !writer && writer.error().kind() == FendraError::Kind::LockFailure &&
                         writer.error().lock_error()->kind() == LockAcquireError::Kind::LockBusy &&
                         writer.error().display().find(kLockFailureText) != std::string::npos;
    std::_Exit(refused ? kChildOk : 1);
}

// Child: continues the index with the next ids, committing after batches of 1 to 20, until it is killed; it
// signals the parent after its first commit.
TEST(WriterChild, DISABLED_AddAndCommitForever) {
    if (!child_folder()) GTEST_SKIP();
    const Index index = MUST(Index::open_or_create(MUST(open_index_folder(child_folder())), page_schema()));
    IndexWriter writer = MUST(index.writer(kBudget));
    std::uint64_t next = committed_ids(index).size();
    const char* seed = std::getenv("FENDRA_CHILD_SEED");
    std::mt19937_64 random(seed ? std::strtoull(seed, nullptr, 10) : static_cast<std::uint64_t>(::getpid()));
    for (bool first = true;; first = false) {
        const std::uint64_t batch = 1 + random() % 20;
        for (std::uint64_t i = 0; i < batch; ++i, ++next) MUST(writer.add_document(page(next)));
        MUST(writer.commit());
        // After one commit, so every round makes progress however slow the machine is.
        if (first) signal_parent();
    }
}

TEST(WriterProcess, AWriterInAnotherProcessGetsTheLockError) {
    TempFolder folder;
    const Index index = MUST(Index::open_or_create(MUST(open_index_folder(folder.path())), page_schema()));
    {
        IndexWriter writer = MUST(index.writer(kBudget));
        const Child child = spawn_child("TryWriter", folder.path());
        ::close(child.signal_fd);
        EXPECT_EQ(wait_exit_code(child.pid), kChildOk);
    }
    // Released with the writer: the other process now gets it.
    const Child child = spawn_child("TryWriter", folder.path());
    ::close(child.signal_fd);
    EXPECT_EQ(wait_exit_code(child.pid), 1);
}

TEST(WriterProcess, AKilledWriterLeavesExactlyAPrefixOfTheCommittedDocuments) {
    // The child commits every 1 to 20 documents, and a commit (segment files, then the meta file, each synced)
    // takes far longer than the adds between (some 50 ms against half a millisecond under ASan), so nearly every
    // kill lands inside a commit, in whichever of its steps the moment falls; each round's child goes on from what
    // the kills before it left.
    int iterations = qel::testes::rodadas(kCrashLoopIterationsShort, kCrashLoopIterationsLong);
    if (const char* asked = std::getenv("FENDRA_CRASH_LOOP_ITERATIONS")) iterations = std::atoi(asked);
    const std::uint64_t seed = crash_loop_seed();
    std::printf("writer kill loop: seed %llu (FENDRA_CRASH_LOOP_SEED=%llu draws these moments again), %d rounds\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed), iterations);
    std::fflush(stdout);
    SCOPED_TRACE("FENDRA_CRASH_LOOP_SEED=" + std::to_string(seed));
    TempFolder folder;
    std::mt19937_64 random(seed);
    std::size_t committed = 0;
    for (int round = 0; round < iterations; ++round) {
        const std::uint64_t child_seed = random();
        const int wait = static_cast<int>(random() % kKillWindowMicros);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(wait) + " us after the first commit");
        const Child child = spawn_child("AddAndCommitForever", folder.path(), child_seed);
        char byte = 0;
        // The child has committed once: kill it somewhere in its later adds and commits.
        ASSERT_EQ(::read(child.signal_fd, &byte, 1), 1);
        ::close(child.signal_fd);
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
        EXPECT_EQ(wait_exit_code(child.pid), -SIGKILL);

        const Index index = MUST(Index::open(MUST(open_index_folder(folder.path()))));
        const std::vector<std::uint64_t> ids = committed_ids(index);
        ASSERT_EQ(ids, range_ids(0, ids.size()));
        // A commit that returned is never lost.
        ASSERT_GE(ids.size(), committed);
        committed = ids.size();
        // And the lock went with the process.
        ASSERT_TRUE(index.writer(kBudget));
    }
    EXPECT_GT(committed, 0u);
}

}  // namespace
}  // namespace fendra::indexer
