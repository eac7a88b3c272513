/*
 * Keeps files as slices in one map that all clones of a directory share, guarded by a
 * reader-writer lock. Opening a file for writing puts an empty entry in the map and returns a
 * writer with its own buffer; readers see the written bytes once the writer flushes or terminates.
 * Reads copy the slice out under the shared lock and work on it after the lock is gone. Replacing
 * meta.json through atomic_write also notifies the watchers.
 */
#include "fendra/src/directory/ram_directory.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "fendra/src/log/log.hpp"

namespace fendra::directory {

// The mutex guards the file map only; the callback list is used without holding it. Writers hold a
// reference to this state too, so it outlives the directory if one is still open.
struct RamDirectory::Shared {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, FileSlice> files;
    WatchCallbackList callbacks;
};

namespace {

// Writes land in a private buffer; `flush` and `terminate` publish a copy of the whole buffer as the file.
class MemoryFileWriter final : public TerminatingWriter {
public:
    MemoryFileWriter(std::string path, std::shared_ptr<RamDirectory::Shared> shared)
        : m_path(std::move(path)), m_shared(std::move(shared)) {}

    ~MemoryFileWriter() override {
        // A writer that was opened but not written to stays silent, because m_flushed starts out
        // true.
        if (!m_flushed) {
            log::emit(log::Level::Warn, "fendra::directory::ram_directory", [&] {
                return "You forgot to flush " + debug_quoted(m_path) +
                       " before its writer got Drop. Do not rely on drop. This also occurs when the indexer crashed, "
                       "so you may want to check the logs for the root cause.";
            });
        }
    }

    std::expected<std::size_t, IoError> write(std::span<const std::uint8_t> bytes) override {
        // After 3 bytes, a write of 5 grows the buffer to 8 and copies to offset 3.
        if (m_buffer.size() < m_position + bytes.size()) m_buffer.resize(m_position + bytes.size());
        // An empty span may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!bytes.empty()) std::memcpy(m_buffer.data() + m_position, bytes.data(), bytes.size());
        m_position += bytes.size();
        m_flushed = false;
        return bytes.size();
    }

    std::expected<void, IoError> flush() override {
        m_flushed = true;
        std::unique_lock lock(m_shared->mutex);
        // The buffer is copied rather than moved because writing may go on after a flush and the
        // next one must publish everything from the start. Each flush therefore costs the full
        // size so far. Readers that took a slice earlier keep the bytes of that time.
        m_shared->files.insert_or_assign(m_path, FileSlice::from_vector(m_buffer));
        return {};
    }

    std::expected<void, IoError> terminate() override { return flush(); }

private:
    std::string m_path;
    std::shared_ptr<RamDirectory::Shared> m_shared;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_position = 0;
    bool m_flushed = true;
};

}  // namespace

RamDirectory::RamDirectory(Sleeper sleep) : m_shared(std::make_shared<Shared>()), m_sleep(std::move(sleep)) {}

std::unique_ptr<Directory> RamDirectory::clone_boxed() const {
    // The constructor taking the shared state is private, so std::make_unique could not call it.
    return std::unique_ptr<Directory>(new RamDirectory(m_shared, m_sleep));
}

std::expected<FileSlice, OpenReadError> RamDirectory::open_read(const std::string& path) const {
    std::shared_lock lock(m_shared->mutex);
    auto it = m_shared->files.find(path);
    if (it == m_shared->files.end()) return std::unexpected(OpenReadError::file_does_not_exist(path));
    // Returns a copy of the slice, which stays readable when the name is later deleted or
    // replaced.
    return it->second;
}

std::expected<std::shared_ptr<const FileHandle>, OpenReadError> RamDirectory::open_file_handle(
    const std::string& path) const {
    auto slice = open_read(path);
    if (!slice) return std::unexpected(slice.error());
    return slice->as_handle();
}

std::expected<void, FileDeleteError> RamDirectory::delete_file(const std::string& path) const {
    std::unique_lock lock(m_shared->mutex);
    // The erased count serves as the existence check, so lookup and removal happen in one step
    // under the lock.
    if (m_shared->files.erase(path) == 0) return std::unexpected(FileDeleteError::file_does_not_exist(path));
    return {};
}

std::expected<bool, OpenReadError> RamDirectory::exists(const std::string& path) const {
    std::shared_lock lock(m_shared->mutex);
    return m_shared->files.contains(path);
}

std::expected<FileWriteHandle, OpenWriteError> RamDirectory::open_write(const std::string& path) const {
    std::unique_lock lock(m_shared->mutex);
    // The check and the insertion share one exclusive lock, so of two threads opening the same
    // path only one succeeds.
    if (m_shared->files.contains(path)) return std::unexpected(OpenWriteError::file_already_exists(path));
    // Reserves the name at once: before the first flush, exists() already answers true and a read
    // finds an empty file.
    m_shared->files.emplace(path, FileSlice::empty());
    return FileWriteHandle(std::make_unique<MemoryFileWriter>(path, m_shared));
}

std::expected<std::vector<std::uint8_t>, OpenReadError> RamDirectory::atomic_read(const std::string& path) const {
    auto slice = open_read(path);
    if (!slice) return std::unexpected(slice.error());
    auto bytes = slice->read_bytes();
    if (!bytes) return std::unexpected(OpenReadError::io_error(bytes.error(), path));
    return bytes->to_vector();
}

std::expected<void, IoError> RamDirectory::atomic_write(const std::string& path,
                                                        std::span<const std::uint8_t> bytes) const {
    {
        std::unique_lock lock(m_shared->mutex);
        // Creates the file or replaces it whole under the exclusive lock, so a reader gets either
        // the old content or the new, not a mixture.
        m_shared->files.insert_or_assign(path, FileSlice::from_vector({bytes.begin(), bytes.end()}));
    }
    // Runs after the block above has released the lock, so a callback that reads the directory
    // does not wait on this writer, and it finds the new content already in place.
    if (path == "meta.json") (void)m_shared->callbacks.broadcast();
    return {};
}

std::expected<HeldLock, LockAcquireError> RamDirectory::acquire_lock(const LockSpec& lock) const {
    return acquire_lock_with_file(*this, lock, m_sleep);
}

FendraResult<WatchRegistration> RamDirectory::watch(MetaChangeCallback callback) const {
    return m_shared->callbacks.subscribe(std::move(callback));
}

}  // namespace fendra::directory
