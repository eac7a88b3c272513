// A child process writes segment files and publishes them through "meta.json", and is killed at random moments.
// Whatever moment the kill lands on, a fresh open of the folder must read a complete state: the list of managed
// files parses, and the segment that "meta.json" names opens with its footer and holds exactly its bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/mmap_directory.hpp"
#include "fendra/src/segment/segment_meta.hpp"
#include "fendra/tests/directory/test_support.hpp"

namespace fendra::directory {
namespace {

using testing::bytes_of;
using testing::TempFolder;
using testing::text_of;

std::vector<std::uint8_t> segment_content(std::uint64_t generation) {
    std::vector<std::uint8_t> bytes(3000 + generation % 5000);
    std::mt19937_64 rng(generation);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return bytes;
}

// meta.json here is "<generation> <segment file>\n".
[[noreturn]] void publish_forever(const std::string& folder, int published_fd) {
    auto managed = ManagedDirectory::open_managed(std::make_unique<MmapDirectory>(*MmapDirectory::open(folder)));
    if (!managed) _exit(2);
    std::uint64_t generation = 1;
    if (auto meta = managed->atomic_read("meta.json")) generation = std::stoull(text_of(*meta)) + 1;
    for (;; ++generation) {
        const std::string name = segment::SegmentId::generate_random().uuid_string() + ".store";
        auto writer = managed->open_write(name);
        if (!writer) _exit(3);
        const auto content = segment_content(generation);
        // Written in pieces so the kill can land mid-file.
        for (std::size_t at = 0; at < content.size(); at += 700) {
            const std::size_t n = std::min<std::size_t>(700, content.size() - at);
            if (!writer->write_all(std::span(content).subspan(at, n))) _exit(4);
        }
        if (!writer->terminate()) _exit(5);
        const std::string meta = std::to_string(generation) + " " + name + "\n";
        if (!managed->atomic_write("meta.json", bytes_of(meta))) _exit(6);
        if (published_fd >= 0) {
            const char c = 'p';
            (void)!::write(published_fd, &c, 1);
            ::close(published_fd);
            published_fd = -1;
        }
        if (!managed->garbage_collect([&] { return ManagedPaths{"meta.json", name}; })) _exit(7);
    }
}

TEST(DirectoryCrash, KilledPublisherNeverLeavesAFolderThatReadsWrongly) {
    TempFolder folder;
    std::mt19937 rng(20261215);
    std::uint64_t last_generation = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int published[2];
        ASSERT_EQ(::pipe(published), 0);
        const pid_t child = ::fork();
        if (child == 0) publish_forever(folder.path(), round == 0 ? published[1] : -1);
        // The first round lets one publication land, however loaded the machine is; later ones kill anywhere.
        if (round == 0) {
            char c = 0;
            ASSERT_EQ(::read(published[0], &c, 1), 1);
        }
        ::close(published[0]);
        ::close(published[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + rng() % 120'000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the publisher stopped on its own with " << WEXITSTATUS(status);

        auto managed = ManagedDirectory::open_managed(std::make_unique<MmapDirectory>(MUST(MmapDirectory::open(folder.path()))));
        ASSERT_TRUE(managed.has_value()) << managed.error().display();
        auto meta = managed->atomic_read("meta.json");
        if (!meta) {
            ASSERT_EQ(last_generation, 0u) << "a published state never disappears";
            continue;
        }
        const std::string text = text_of(*meta);
        const auto blank = text.find(' ');
        ASSERT_NE(blank, std::string::npos) << text;
        ASSERT_EQ(text.back(), '\n') << text;
        const std::uint64_t generation = std::stoull(text.substr(0, blank));
        const std::string segment = text.substr(blank + 1, text.size() - blank - 2);
        EXPECT_GE(generation, last_generation);
        last_generation = generation;
        EXPECT_TRUE(managed->managed_paths().contains(segment)) << "a published file is always registered";
        auto body = managed->open_read(segment);
        ASSERT_TRUE(body.has_value()) << body.error().debug();
        EXPECT_EQ(MUST(body->read_bytes()).to_vector(), segment_content(generation));
    }
    EXPECT_GT(last_generation, 0u) << "the publisher never got to publish anything";
}

}  // namespace
}  // namespace fendra::directory
