#pragma once
// The index in one folder on disk, read through read-only memory maps. Copies made by `clone_boxed` share the
// map cache and the meta-file watcher.
//
// Durability: a file reaches its final name only after its bytes are on the disk (fsync before rename), and the
// folder is synced after each publication, so a crash leaves either the old or the new state behind.
//
// A terminated file whose wait for the disk failed is never counted durable afterwards: the system may have
// dropped its unwritten bytes with the error, and a second wait on it would report success over the loss. Until
// the file is deleted, every wait that promises all terminated files are on the disk (sync_written_files,
// sync_directory, sync_and_atomic_write) fails with the stored error, so no meta file can name it.
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fendra/src/directory/directory.hpp"
#include "fendra/src/directory/file_watcher.hpp"

namespace fendra::directory {

struct MmapCacheCounters {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
};

// Waits for the disk: fsyncs the descriptors (side by side where the system allows) and gives each one's error
// number, 0 for success, in their order. Every wait of the directory goes through it.
using SyncDescriptors = std::function<std::vector<int>(std::span<const int> fds)>;

// The largest file atomic_read reads whole. What an index reads that way is its own metadata: meta.json (the
// schema, about 200 bytes a field, and one entry of about 250 bytes per segment) and .managed.json (about 45
// bytes per file, some eight files per segment). 64 MiB holds some 250,000 segments or fields, far past what the
// merge policy lets an index keep; anything larger under those names was not written by the engine, and is
// refused before a byte of it is read (regular_file.hpp), as is anything that is not a regular file.
inline constexpr std::uint64_t kMaxAtomicReadBytes = std::uint64_t{64} << 20;

class MmapDirectory final : public Directory {
public:
    // `sync` replaces the system's waits (a test's failing disk); empty: the system's.
    [[nodiscard]] static std::expected<MmapDirectory, OpenDirectoryError> open(
        const std::string& folder, std::chrono::milliseconds meta_poll_interval = kMetaPollInterval,
        SyncDescriptors sync = {});

    std::unique_ptr<Directory> clone_boxed() const override;
    std::string debug() const override;
    std::expected<std::shared_ptr<const FileHandle>, OpenReadError> open_file_handle(const std::string& path) const override;
    std::expected<void, FileDeleteError> delete_file(const std::string& path) const override;
    std::expected<bool, OpenReadError> exists(const std::string& path) const override;
    std::expected<FileWriteHandle, OpenWriteError> open_write(const std::string& path) const override;
    std::expected<std::vector<std::uint8_t>, OpenReadError> atomic_read(const std::string& path) const override;
    std::expected<void, IoError> atomic_write(const std::string& path, std::span<const std::uint8_t> bytes) const override;
    std::expected<void, IoError> sync_directory() const override;
    std::expected<void, IoError> sync_written_files() const override;
    std::expected<void, IoError> sync_and_atomic_write(const std::string& path,
                                                       std::span<const std::uint8_t> bytes) const override;
    // An unnamed file in the folder.
    IoResult<std::unique_ptr<ScratchFile>> open_scratch() const override;
    std::expected<HeldLock, LockAcquireError> acquire_lock(const LockSpec& lock) const override;
    FendraResult<WatchRegistration> watch(MetaChangeCallback callback) const override;

    [[nodiscard]] const std::string& root() const;
    [[nodiscard]] MmapCacheCounters cache_counters() const;
    // Terminated files whose wait for the disk is left to the next sync_directory.
    [[nodiscard]] std::vector<std::string> unsynced_files() const;

    struct Shared;

private:
    explicit MmapDirectory(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::expected<void, IoError> replace_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                              bool sync_all_first) const;

    std::shared_ptr<Shared> m_shared;
};

}  // namespace fendra::directory
