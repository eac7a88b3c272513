#pragma once
// Polls one file ("meta.json" of an index folder) and broadcasts the registered callbacks whenever its content
// checksum changes, so that readers reload after a commit made by any writer, in this process or another.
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

inline constexpr std::chrono::milliseconds kMetaPollInterval{500};

class FileWatcher {
public:
    static constexpr const char* kThreadName = "thread-fendra-meta-file-watcher";
    enum State : int { kIdle = 0, kRunning = 1, kStopRequested = 2 };

    explicit FileWatcher(std::string path, std::chrono::milliseconds poll_interval = kMetaPollInterval);
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;
    // Asks the polling thread to stop; it wakes at once and ends after a running broadcast.
    ~FileWatcher();

    // Registers the callback and starts the polling thread on the first registration.
    [[nodiscard]] FendraResult<WatchRegistration> watch(MetaChangeCallback callback);

    // Becomes ready when the polling thread has ended (immediately if it never started).
    [[nodiscard]] std::shared_future<void> thread_finished() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// CRC-32 of the file's lines without their terminators ("\n", or "\r\n"), so that a rewrite that only changes
// line endings is not a change. Fails when the file cannot be opened or read, or a line is not UTF-8.
[[nodiscard]] std::optional<std::uint32_t> file_watcher_compute_checksum(const std::string& path);

}  // namespace fendra::directory
