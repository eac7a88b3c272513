#include "fendra/src/directory/file_watcher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "fendra-common/src/regular_file.hpp"
#include "fendra/src/directory/crc32.hpp"
#include "fendra/src/directory/mmap_directory.hpp"
#include "fendra-common/src/debug_text.hpp"
#include "fendra/src/error/directory_errors.hpp"
#include "fendra/src/directory/thread_name.hpp"
#include "fendra/src/directory/utf8.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra::directory {

struct FileWatcher::Shared {
    std::string path;
    std::chrono::milliseconds poll_interval;
    WatchCallbackList callbacks;
    std::atomic<int> state{kIdle};
    std::mutex mutex;
    std::condition_variable wake;
    std::promise<void> finished;
    std::shared_future<void> finished_future = finished.get_future().share();
};

namespace {

constexpr const char* kTarget = "fendra::directory::file_watcher";
constexpr std::size_t kReadBufferSize = 8192;

bool feed_line(Crc32& crc, std::string& line) {
    if (!is_valid_utf8(line)) return false;
    crc.update({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    line.clear();
    return true;
}

void poll(const std::shared_ptr<FileWatcher::Shared>& shared) {
    set_current_thread_name(FileWatcher::kThreadName);
    std::optional<std::uint32_t> recorded;
    while (shared->state.load() == FileWatcher::kRunning) {
        if (auto checksum = file_watcher_compute_checksum(shared->path); checksum && checksum != recorded) {
            log::emit(log::Level::Info, kTarget,
                      [&] { return "Meta file " + debug_quoted(shared->path) + " was modified"; });
            recorded = checksum;
            (void)shared->callbacks.broadcast().wait();
        }
        std::unique_lock lock(shared->mutex);
        shared->wake.wait_for(lock, shared->poll_interval,
                              [&] { return shared->state.load() != FileWatcher::kRunning; });
    }
    shared->finished.set_value();
}

}  // namespace

std::optional<std::uint32_t> file_watcher_compute_checksum(const std::string& path) {
    // A FIFO or a device in the meta file's place would hold the watcher's thread for good, or feed it without end:
    // only a regular file is read, and no more of it than atomic_read would take.
    auto file = open_regular_file(path);
    if (!file) {
        log::emit(log::Level::Warn, kTarget,
                  [&] { return "Failed to open meta file " + debug_quoted(path) + ": " + file.error().debug(); });
        return std::nullopt;
    }
    const int fd = file->fd();
    Crc32 crc;
    std::string line;
    std::vector<char> buffer(kReadBufferSize);
    bool ok = true;
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (total += static_cast<std::uint64_t>(n)) > kMaxAtomicReadBytes) {
            ok = false;
            break;
        }
        if (n == 0) break;
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
        while (ok && !chunk.empty()) {
            const auto lf = chunk.find('\n');
            if (lf == std::string_view::npos) {
                line.append(chunk);
                break;
            }
            line.append(chunk.substr(0, lf));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ok = feed_line(crc, line);
            chunk.remove_prefix(lf + 1);
        }
        if (!ok) break;
    }
    if (ok && !line.empty()) ok = feed_line(crc, line);
    if (!ok) return std::nullopt;
    return crc.finish();
}

FileWatcher::FileWatcher(std::string path, std::chrono::milliseconds poll_interval)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->path = std::move(path);
    m_shared->poll_interval = poll_interval;
}

FileWatcher::~FileWatcher() {
    if (m_shared->state.exchange(kStopRequested) == kIdle) {
        m_shared->finished.set_value();
        return;
    }
    std::lock_guard lock(m_shared->mutex);
    m_shared->wake.notify_all();
}

FendraResult<WatchRegistration> FileWatcher::watch(MetaChangeCallback callback) {
    WatchRegistration registration = m_shared->callbacks.subscribe(std::move(callback));
    int idle = kIdle;
    if (m_shared->state.compare_exchange_strong(idle, kRunning)) {
        try {
            // The thread shares the state by reference count, so it may outlive the watcher by one poll.
            std::thread([shared = m_shared] { poll(shared); }).detach();
        } catch (const std::system_error& error) {
            m_shared->state.store(kIdle);
            return std::unexpected(FendraError::system_error(std::string("Failed to spawn meta file watcher thread: ") + error.what()));
        }
    }
    return registration;
}

std::shared_future<void> FileWatcher::thread_finished() const { return m_shared->finished_future; }

}  // namespace fendra::directory
