#include "fendra/src/directory/file_watcher.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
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
    // Written to wake the thread from its wait on the kernel's events (the end); -1 when it could not be made.
    int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~Shared() {
        if (wake_fd >= 0) ::close(wake_fd);
    }
    void wake_up() {
        {
            std::lock_guard lock(mutex);
            wake.notify_all();
        }
        if (wake_fd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
        }
    }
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

// File systems whose files another machine (or a user-space server) may change without the kernel here knowing.
bool events_may_miss_changes(const std::string& folder) {
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE
        case V9FS_MAGIC:
        case CEPH_SUPER_MAGIC:
        case AFS_SUPER_MAGIC:
        case CODA_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// The kernel's events on the watched file's folder entry. Inactive (fd -1) where they cannot be trusted.
class FolderEvents {
public:
    // An empty path makes an inactive watch.
    explicit FolderEvents(const std::string& path) {
        if (path.empty()) return;
        const auto slash = path.rfind('/');
        m_folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        m_name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (events_may_miss_changes(m_folder)) return;
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0) return;
        // A commit renames a new file over the old one; a writer in place closes it; removal and mode changes may
        // make it unreadable. The folder's own removal or move ends the watch.
        constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (::inotify_add_watch(m_fd, m_folder.c_str(), kMask) < 0) close();
    }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;
    ~FolderEvents() { close(); }

    [[nodiscard]] bool active() const noexcept { return m_fd >= 0; }
    [[nodiscard]] int fd() const noexcept { return m_fd; }

    // Reads what is pending: true when the file may have changed. The watch ends (inactive) once the folder went.
    bool drain() {
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                    close();
                    return true;
                }
                if (event->mask & IN_Q_OVERFLOW) changed = true;
                if (event->len > 0 && std::string_view(event->name) == m_name) changed = true;
            }
        }
        return changed;
    }

private:
    void close() noexcept {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    std::string m_folder;
    std::string m_name;
    int m_fd = -1;
};

void watch_loop(const std::shared_ptr<FileWatcher::Shared>& shared) {
    set_current_thread_name(FileWatcher::kThreadName);
    // Set up before the first read: a change during it is then an event waiting.
    std::optional<FolderEvents> events;
    events.emplace(shared->path);
    std::optional<std::uint32_t> recorded;
    while (shared->state.load() == FileWatcher::kRunning) {
        if (auto checksum = file_watcher_compute_checksum(shared->path); checksum && checksum != recorded) {
            log::emit(log::Level::Info, kTarget,
                      [&] { return "Meta file " + debug_quoted(shared->path) + " was modified"; });
            recorded = checksum;
            (void)shared->callbacks.broadcast().wait();
        }
        if (events->active() && shared->wake_fd >= 0) {
            pollfd fds[2] = {{events->fd(), POLLIN, 0}, {shared->wake_fd, POLLIN, 0}};
            while (shared->state.load() == FileWatcher::kRunning) {
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    events.emplace("");  // the wait itself failed: read on the interval from now on
                    break;
                }
                if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    events.emplace("");
                    break;
                }
                if ((fds[0].revents & POLLIN) && events->drain()) break;
            }
            continue;
        }
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait_for(lock, shared->poll_interval,
                                  [&] { return shared->state.load() != FileWatcher::kRunning; });
        }
        // The folder may be back (or the events were never to be had: the same answer again, at the cost of a look).
        events.emplace(shared->path);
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
    m_shared->wake_up();
}

FendraResult<WatchRegistration> FileWatcher::watch(MetaChangeCallback callback) {
    WatchRegistration registration = m_shared->callbacks.subscribe(std::move(callback));
    int idle = kIdle;
    if (m_shared->state.compare_exchange_strong(idle, kRunning)) {
        try {
            // The thread shares the state by reference count, so it may outlive the watcher by one poll.
            std::thread([shared = m_shared] { watch_loop(shared); }).detach();
        } catch (const std::system_error& error) {
            m_shared->state.store(kIdle);
            return std::unexpected(FendraError::system_error(std::string("Failed to spawn meta file watcher thread: ") + error.what()));
        }
    }
    return registration;
}

std::shared_future<void> FileWatcher::thread_finished() const { return m_shared->finished_future; }

}  // namespace fendra::directory
