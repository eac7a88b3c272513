// What the disk alone costs one commit of one document, with no indexing and no merging: the directory calls the
// index writer makes for a new one-document segment, in its order, on a real folder under /tmp. The six component
// files get the sizes such a segment's files have (a page of ~450 words), written through the managed directory
// (which records them in ".managed.json" first), then meta.json is replaced atomically once they are durable (its
// temporary file, the six files and the folder synced in one batch, then the rename and the folder synced again). Every eighth commit the files of the seven
// segments before the newest are collected, as the writer's collection does after its merges fold eight small
// segments into one, so the managed list keeps the size it has in a writer. Time per commit, wall clock.
//
// Beside it, the least a commit to a log could cost: the same bytes appended to one file that was written before,
// then one fdatasync. The difference between the two is what publishing a new segment by meta.json costs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fendra/src/directory/directory.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/writer.hpp"
#include "fendra/src/index/index.hpp"

namespace {

using namespace fendra;

// The component files of a one-document segment of the peer corpus, in bytes (footer included).
constexpr std::array<std::pair<const char*, std::size_t>, 6> kComponents{{
    {".idx", 470}, {".pos", 690}, {".term", 2840}, {".store", 184}, {".fast", 145}, {".fieldnorm", 105}}};
constexpr std::size_t kMetaBytes = 1200;

std::string fresh_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fendra-commit-disk-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

std::string segment_name(std::uint64_t n) {
    std::string hex(32, '0');
    for (int i = 31; i >= 0 && n != 0; --i, n >>= 4) hex[static_cast<std::size_t>(i)] = "0123456789abcdef"[n & 15];
    return hex;
}

void BM_SegmentCommitDiskSteps(benchmark::State& state) {
    const std::string folder = fresh_folder();
    if (folder.empty()) {
        state.SkipWithError("cannot make a folder under the temporary directory");
        return;
    }
    auto inner = open_index_folder(folder);
    if (!inner) {
        state.SkipWithError("cannot open the folder");
        return;
    }
    auto managed = directory::ManagedDirectory::open_managed(std::move(*inner));
    if (!managed) {
        state.SkipWithError("cannot open the managed directory");
        return;
    }
    const directory::ManagedDirectory& dir = *managed;
    const std::vector<std::uint8_t> bytes(4096, 0x5A);
    const std::vector<std::uint8_t> meta(kMetaBytes, ' ');
    std::uint64_t segment = 0;
    for (auto _ : state) {
        const std::string id = segment_name(++segment);
        std::vector<std::string> paths;
        for (const auto& [ext, size] : kComponents) paths.push_back(id + ext);
        if (!dir.announce_writes(paths)) state.SkipWithError("announce_writes failed");
        for (std::size_t i = 0; i < paths.size(); ++i) {
            auto file = dir.open_write(paths[i]);
            if (!file || !file->write_all(std::span(bytes).first(kComponents[i].second)) || !file->terminate()) {
                state.SkipWithError("writing a component failed");
                break;
            }
        }
        if (!dir.sync_and_atomic_write("meta.json", meta) || !dir.sync_directory()) {
            state.SkipWithError("meta.json failed");
        }
        if (segment % 8 == 0) {
            const auto living = [&] {
                directory::ManagedPaths keep(paths.begin(), paths.end());
                keep.insert("meta.json");
                return keep;
            };
            if (!dir.garbage_collect(living)) state.SkipWithError("garbage collection failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SegmentCommitDiskSteps)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_LogAppendDatasync(benchmark::State& state) {
    const std::string folder = fresh_folder();
    if (folder.empty()) {
        state.SkipWithError("cannot make a folder under the temporary directory");
        return;
    }
    const std::string path = folder + "/log";
    const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
    if (fd < 0) {
        state.SkipWithError("cannot create the log");
        return;
    }
    std::size_t record = 0;
    for (const auto& component : kComponents) record += component.second;
    const std::vector<std::uint8_t> bytes(record, 0x5A);
    // Written and synced once beforehand, as a log that is reused from its start after each checkpoint is: the
    // appends then change no block allocation, only data.
    const auto rounds = static_cast<std::size_t>(state.max_iterations);
    const std::vector<std::uint8_t> zeros(record * (rounds + 1), 0);
    if (::pwrite(fd, zeros.data(), zeros.size(), 0) != static_cast<ssize_t>(zeros.size()) || ::fsync(fd) != 0) {
        state.SkipWithError("cannot prepare the log");
    }
    off_t offset = 0;
    for (auto _ : state) {
        if (::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()) ||
            ::fdatasync(fd) != 0) {
            state.SkipWithError("append failed");
            break;
        }
        offset += static_cast<off_t>(bytes.size());
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LogAppendDatasync)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
