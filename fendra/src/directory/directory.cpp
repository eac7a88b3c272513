/*
 * Supplies the default behaviour of a directory, built from the operations its implementations
 * provide, and the lock-file algorithm. Taking a lock creates a file through a cloned handle,
 * retrying while that file exists, and hands the handle to a guard. Destroying the guard deletes
 * the file, which lets the next attempt succeed.
 */
#include "fendra/src/directory/directory.hpp"

#include <thread>

#include "fendra/src/log/log.hpp"

namespace fendra::directory {

Sleeper real_sleeper() {
    return [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
}

std::expected<FileSlice, OpenReadError> Directory::open_read(const std::string& path) const {
    auto handle = open_file_handle(path);
    if (!handle) return std::unexpected(handle.error());
    return FileSlice(std::move(*handle));
}

std::expected<FileSlice, OpenReadError> Directory::open_read_verified(const std::string& path) const {
    return open_read(path);
}

std::expected<void, IoError> Directory::announce_writes(std::span<const std::string>) const { return {}; }

std::expected<void, IoError> Directory::sync_written_files() const { return {}; }

IoResult<std::unique_ptr<ScratchFile>> Directory::open_scratch() const { return memory_scratch(); }

std::expected<void, IoError> Directory::sync_and_atomic_write(const std::string& path,
                                                              std::span<const std::uint8_t> bytes) const {
    // A failed sync returns before the write, so the old content stays in place.
    if (auto synced = sync_directory(); !synced) return synced;
    return atomic_write(path, bytes);
}

std::expected<HeldLock, LockAcquireError> Directory::acquire_lock(const LockSpec& lock) const {
    return acquire_lock_with_file(*this, lock, real_sleeper());
}

std::expected<HeldLock, LockAcquireError> acquire_lock_with_file(const Directory& directory, const LockSpec& lock,
                                                                 const Sleeper& sleep) {
    // The guard later takes over this clone, so releasing the lock does not depend on the caller's
    // directory object still being alive.
    std::unique_ptr<Directory> handle = directory.clone_boxed();
    // Zero retries still leaves one attempt, because the loop tries before it checks the count.
    int retries_left = lock.blocking ? kBlockingLockRetries : 0;
    for (;;) {
        auto writer = handle->open_write(lock.path);
        if (writer) {
            if (auto flushed = writer->flush(); !flushed) return std::unexpected(LockAcquireError::io_error(flushed.error()));
            return HeldLock(std::make_unique<DirectoryLockGuard>(std::move(handle), lock.path));
        }
        // Retrying is kept for a file that already exists; an I/O error ends the attempt at once,
        // even for a blocking lock.
        if (writer.error().kind() == OpenWriteError::Kind::IoError) {
            return std::unexpected(LockAcquireError::io_error(*writer.error().io()));
        }
        // Checked before sleeping, so the last failed attempt returns without a wait: 100 retries
        // mean 101 attempts and 100 sleeps.
        if (retries_left == 0) return std::unexpected(LockAcquireError::lock_busy());
        --retries_left;
        sleep(kLockRetryDelay);
    }
}

DirectoryLockGuard::~DirectoryLockGuard() {
    // A destructor has no way to return the error, so the log is the one place it shows up.
    if (auto deleted = m_directory->delete_file(m_path); !deleted) {
        log::emit(log::Level::Error, "fendra::directory::directory",
                  [&] { return "Failed to remove the lock file. " + deleted.error().debug(); });
    }
}

}  // namespace fendra::directory
