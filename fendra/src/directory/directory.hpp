#pragma once
// The flat set of files of one index. Every operation takes the object as read-only and may run concurrently;
// implementations guard their own state. Paths are single file names inside the index (see file_name.hpp).
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fendra-common/src/debug_text.hpp"
#include "fendra/src/error/directory_errors.hpp"
#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra/src/directory/watch_callback_list.hpp"
#include "fendra/src/directory/scratch_file.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/directory/writer.hpp"

namespace fendra::directory {

struct LockSpec {
    std::string path;
    bool blocking = false;
};

// Never destroyed: a reader's reload runs on a detached "watch-callbacks" thread that can still be taking the meta
// lock while the process exits, after static destructors have run.
// Held by the index writer for its whole life: a second writer fails at once.
inline const LockSpec& INDEX_WRITER_LOCK = *new LockSpec{".fendra-writer.lock", false};
// Orders garbage collection's listing against readers opening a new searcher's files; waits for its turn.
inline const LockSpec& META_LOCK = *new LockSpec{".fendra-meta.lock", true};

// Whatever keeps a lock taken; destroying it frees the lock.
class LockHolder {
public:
    virtual ~LockHolder() = default;
};

class HeldLock {
public:
    HeldLock() = default;
    explicit HeldLock(std::unique_ptr<LockHolder> holder) : m_holder(std::move(holder)) {}
    void release() { m_holder.reset(); }
    [[nodiscard]] bool held() const { return m_holder != nullptr; }

private:
    std::unique_ptr<LockHolder> m_holder;
};

using Sleeper = std::function<void(std::chrono::milliseconds)>;
[[nodiscard]] Sleeper real_sleeper();

class Directory {
public:
    virtual ~Directory() = default;

    [[nodiscard]] virtual std::unique_ptr<Directory> clone_boxed() const = 0;
    [[nodiscard]] virtual std::string debug() const = 0;
    [[nodiscard]] virtual std::expected<std::shared_ptr<const FileHandle>, OpenReadError> open_file_handle(
        const std::string& path) const = 0;
    // Default: the whole file handle as a slice.
    [[nodiscard]] virtual std::expected<FileSlice, OpenReadError> open_read(const std::string& path) const;
    // open_read, and the bytes checked against the checksum their writer recorded, when the directory keeps one:
    // for a small file whose every bit matters (a segment's deletes). Reads the whole file. Default: open_read.
    [[nodiscard]] virtual std::expected<FileSlice, OpenReadError> open_read_verified(const std::string& path) const;
    [[nodiscard]] virtual std::expected<void, FileDeleteError> delete_file(const std::string& path) const = 0;
    [[nodiscard]] virtual std::expected<bool, OpenReadError> exists(const std::string& path) const = 0;
    // Files are written once: an existing file gives FileAlreadyExists and stays untouched. Otherwise the file
    // exists (empty) from this call on, and its content is final after `terminate`; it is durable once the next
    // `sync_directory` has returned (a directory may already make it durable at `terminate`).
    [[nodiscard]] virtual std::expected<FileWriteHandle, OpenWriteError> open_write(const std::string& path) const = 0;
    // Says that these files are about to be written, so that a directory that records its files can record them
    // all in one durable step instead of one per file. Default: nothing to record.
    [[nodiscard]] virtual std::expected<void, IoError> announce_writes(std::span<const std::string> paths) const;
    [[nodiscard]] virtual std::expected<std::vector<std::uint8_t>, OpenReadError> atomic_read(
        const std::string& path) const = 0;
    // Replaces the whole content; readers see the old or the new bytes, never a mixture, and so does the folder
    // after a crash. The replacement itself is durable once the next `sync_directory` has returned.
    [[nodiscard]] virtual std::expected<void, IoError> atomic_write(const std::string& path,
                                                                    std::span<const std::uint8_t> bytes) const = 0;
    // Makes the folder's names durable, and every file terminated before the call.
    [[nodiscard]] virtual std::expected<void, IoError> sync_directory() const = 0;
    // Waits until every file terminated so far is durable, without the folder's names: a writer that has finished
    // a group of files calls it so the wait is its own, not the next sync_directory's. Default: nothing to wait
    // for.
    [[nodiscard]] virtual std::expected<void, IoError> sync_written_files() const;
    // sync_directory, then atomic_write: a file that may name only durable files is replaced only once every file
    // terminated before the call, and the folder's names, are durable. A directory may wait for all of them and
    // for the new bytes at once. As with atomic_write, the replacement is durable at the next sync_directory.
    // Default: the two calls in turn.
    [[nodiscard]] virtual std::expected<void, IoError> sync_and_atomic_write(const std::string& path,
                                                                             std::span<const std::uint8_t> bytes) const;
    // Scratch space beside the index's files for bytes a writer copies into one of them later (scratch_file.hpp);
    // it is no file of the index. Default: in memory.
    [[nodiscard]] virtual IoResult<std::unique_ptr<ScratchFile>> open_scratch() const;
    // Default: the lock is an exclusively created lock file (see acquire_lock_with_file).
    [[nodiscard]] virtual std::expected<HeldLock, LockAcquireError> acquire_lock(const LockSpec& lock) const;
    [[nodiscard]] virtual FendraResult<WatchRegistration> watch(MetaChangeCallback callback) const = 0;
};

inline constexpr std::chrono::milliseconds kLockRetryDelay{100};
// A blocking lock makes 1 + 100 attempts, about 10 s, before it gives up as busy.
inline constexpr int kBlockingLockRetries = 100;

// The lock-file algorithm: create the lock file with `open_write` on a second handle of the directory; an
// existing file means someone holds it. Releasing deletes the file.
[[nodiscard]] std::expected<HeldLock, LockAcquireError> acquire_lock_with_file(const Directory& directory,
                                                                               const LockSpec& lock,
                                                                               const Sleeper& sleep);

// Deletes its lock file through its own directory handle when destroyed; a failed delete is logged and the
// lock file stays behind.
class DirectoryLockGuard final : public LockHolder {
public:
    DirectoryLockGuard(std::unique_ptr<Directory> directory, std::string path)
        : m_directory(std::move(directory)), m_path(std::move(path)) {}
    ~DirectoryLockGuard() override;

private:
    std::unique_ptr<Directory> m_directory;
    std::string m_path;
};
using LockFileGuard = DirectoryLockGuard;

}  // namespace fendra::directory
