#pragma once
// Watches one file ("meta.json" of an index folder) and broadcasts the registered callbacks whenever its content
// checksum changes, so that readers reload after a commit made by any writer, in this process or another.
//
// The kernel tells the watcher's thread of every change to the file's folder entry (inotify on the folder: a commit
// replaces the file by a rename), and the thread sleeps in between: an idle index costs nothing. Where the kernel
// cannot tell (a network or user-space file system, where another machine's writes raise no event, or a folder that
// cannot be watched or went away) the thread reads the file every poll interval instead.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra/src/directory/watch_callback_list.hpp"
#include "fendra/src/error/fendra_error.hpp"

namespace fendra::directory {

// How often the file is read where the kernel cannot tell of its changes.
inline constexpr std::chrono::milliseconds kMetaPollInterval{500};

class FileWatcher {
public:
    static constexpr const char* kThreadName = "thread-fendra-meta-file-watcher";
    enum State : int { kIdle = 0, kRunning = 1, kStopRequested = 2 };

    explicit FileWatcher(std::string path, std::chrono::milliseconds poll_interval = kMetaPollInterval);
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;
    // Asks the watcher's thread to stop; it wakes at once and ends after a running broadcast.
    ~FileWatcher();

    // Registers the callback and starts the watcher's thread on the first registration.
    [[nodiscard]] FendraResult<WatchRegistration> watch(MetaChangeCallback callback);

    // Becomes ready when the watcher's thread has ended (immediately if it never started).
    [[nodiscard]] std::shared_future<void> thread_finished() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// CRC-32 of the file's lines without their terminators ("\n", or "\r\n"), so that a rewrite that only changes
// line endings is not a change. Fails when the file cannot be opened or read, or a line is not UTF-8.
[[nodiscard]] std::optional<std::uint32_t> file_watcher_compute_checksum(const std::string& path);

}  // namespace fendra::directory
