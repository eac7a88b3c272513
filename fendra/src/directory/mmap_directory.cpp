#include "fendra/src/directory/mmap_directory.hpp"

#include <fcntl.h>
#include <linux/aio_abi.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>

#include "fendra-common/src/mapped_file.hpp"
#include "fendra-common/src/regular_file.hpp"
#include "fendra/src/directory/file_name.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra::directory {

namespace {

constexpr const char* kTarget = "fendra::directory::mmap_directory";

// The calling thread's asynchronous I/O context, made on first use. Making and ending one per batch cost more
// than the batch (ending it waits for the kernel's grace period); it ends with its thread.
constexpr long kMaxBatch = 64;
struct ThreadAioContext {
    aio_context_t context = 0;
    bool usable = false;
    ThreadAioContext() { usable = ::syscall(SYS_io_setup, kMaxBatch, &context) == 0; }
    ~ThreadAioContext() {
        if (usable) ::syscall(SYS_io_destroy, context);
    }
};

// fsyncs every descriptor and gives each one's errno (0 when it succeeded). Waited for one after another, every
// file cost its own inode write and disk flush; handed to the kernel in asynchronous batches (IOCB_CMD_FSYNC),
// they run side by side and the file system and the disk serve them together, with no thread of ours. Whatever
// the kernel does not take is synced here, in turn.
std::vector<int> fsync_together(std::span<const int> fds) {
    std::vector<int> errors(fds.size(), 0);
    std::vector<bool> done(fds.size(), false);
    if (fds.size() > 1) {
        thread_local ThreadAioContext aio;
        for (std::size_t start = 0; aio.usable && start < fds.size(); start += kMaxBatch) {
            const std::size_t n = std::min<std::size_t>(kMaxBatch, fds.size() - start);
            std::vector<iocb> blocks(n);
            std::vector<iocb*> pointers(n);
            for (std::size_t i = 0; i < n; ++i) {
                blocks[i] = iocb{};
                blocks[i].aio_data = start + i;
                blocks[i].aio_lio_opcode = IOCB_CMD_FSYNC;
                blocks[i].aio_fildes = static_cast<std::uint32_t>(fds[start + i]);
                pointers[i] = &blocks[i];
            }
            const long taken = ::syscall(SYS_io_submit, aio.context, static_cast<long>(n), pointers.data());
            const std::size_t submitted = taken > 0 ? static_cast<std::size_t>(taken) : 0;
            std::vector<io_event> events(submitted);
            for (std::size_t finished = 0; finished < submitted;) {
                const long left = static_cast<long>(submitted - finished);
                const long got = ::syscall(SYS_io_getevents, aio.context, left, left, events.data(), nullptr);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) {
                    // What is still in flight cannot be waited for on this context any more.
                    aio.usable = false;
                    break;
                }
                for (long e = 0; e < got; ++e) {
                    const io_event& event = events[static_cast<std::size_t>(e)];
                    const auto index = static_cast<std::size_t>(event.data);
                    if (event.res < 0) errors[index] = static_cast<int>(-event.res);
                    done[index] = true;
                }
                finished += static_cast<std::size_t>(got);
            }
            if (submitted < n) break;
        }
    }
    for (std::size_t i = 0; i < fds.size(); ++i)
        if (!done[i] && ::fsync(fds[i]) != 0) errors[i] = errno;
    return errors;
}

}  // namespace

struct MmapDirectory::Shared {
    std::string root;
    mode_t file_mode;  // new files' mode (see file_mode_for)
    std::mutex cache_mutex;
    std::unordered_map<std::string, std::weak_ptr<const FileHandle>> cache;
    MmapCacheCounters counters;
    FileWatcher watcher;
    SyncDescriptors sync;
    // Terminated files whose writeback was started but not yet waited for (see DiskFileWriter).
    struct Unsynced {
        int fd;
        std::string name;
    };
    // Terminated files whose wait failed, with its error; dropped when the file is deleted.
    struct Failed {
        std::string name;
        IoError error;
    };
    std::mutex unsynced_mutex;
    std::vector<Unsynced> unsynced;
    std::vector<Failed> failed;

    Shared(std::string root_folder, mode_t new_file_mode, std::chrono::milliseconds interval, SyncDescriptors sync_descriptors)
        : root(std::move(root_folder)),
          file_mode(new_file_mode),
          watcher(root + "/meta.json", interval),
          sync(sync_descriptors ? std::move(sync_descriptors) : SyncDescriptors(fsync_together)) {}
    ~Shared() { (void)sync_unsynced(); }

    struct Waited {
        std::vector<int> extra;          // the error number of each extra descriptor, 0 when it succeeded
        std::optional<IoError> files;    // a terminated file's failure, this time or remembered from before
    };

    // Waits for every file terminated so far together with the `extra` descriptors (the folder, a new temporary
    // file). A file whose own wait failed becomes failed for good (see the header); when only an extra one
    // failed, the files go back to waiting, to be waited for again with the folder next time.
    Waited wait_for_files(std::span<const int> extra) {
        std::vector<Unsynced> files;
        {
            std::lock_guard lock(unsynced_mutex);
            files.swap(unsynced);
        }
        std::vector<int> fds(extra.begin(), extra.end());
        for (const Unsynced& file : files) fds.push_back(file.fd);
        std::vector<int> errors = sync(fds);
        errors.resize(fds.size(), 0);
        Waited out;
        out.extra.assign(errors.begin(), errors.begin() + static_cast<long>(extra.size()));
        const bool extra_failed = std::any_of(out.extra.begin(), out.extra.end(), [](int e) { return e != 0; });
        std::vector<Unsynced> again;
        std::lock_guard lock(unsynced_mutex);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const int error = errors[extra.size() + i];
            if (error != 0) {
                IoError failure = IoError::from_errno(error);
                log::emit(log::Level::Error, kTarget, [&] {
                    return "Syncing " + debug_quoted(files[i].name) + " failed: " + failure.display() +
                           "; no later sync succeeds while the file exists";
                });
                failed.push_back({std::move(files[i].name), std::move(failure)});
                ::close(files[i].fd);
            } else if (extra_failed) {
                again.push_back(std::move(files[i]));
            } else {
                ::close(files[i].fd);
            }
        }
        // Back in front of any file terminated meanwhile, in their order.
        unsynced.insert(unsynced.begin(), std::make_move_iterator(again.begin()), std::make_move_iterator(again.end()));
        if (!failed.empty()) out.files = failed.front().error;
        return out;
    }

    // Waits until every file terminated so far is on the disk; the first failure is returned, after all were tried.
    std::expected<void, IoError> sync_unsynced() {
        Waited waited = wait_for_files({});
        if (waited.files) return std::unexpected(std::move(*waited.files));
        return {};
    }

    void forget_failed(const std::string& name) {
        std::lock_guard lock(unsynced_mutex);
        std::erase_if(failed, [&](const Failed& f) { return f.name == name; });
    }
};

namespace {

// Terminated files awaiting their sync; one more and they are all synced at once, so a long bulk load between
// two commits never holds many descriptors.
constexpr std::size_t kMaxUnsyncedFiles = 32;

// Draws of a fresh temporary name before atomic_write gives up.
constexpr int kMaxTemporaryNames = 65536;
constexpr std::size_t kTemporarySuffixLength = 6;

IoError last_os_error() { return IoError::from_errno(errno); }

// Terminating a file starts its writeback and leaves the wait to the next sync_written_files (a segment's
// serializer calls it once all its files are terminated) or sync_directory (which the index runs before meta.json
// may name the file), or to the kMaxUnsyncedFiles-th file after it. Waiting for each file of
// a segment in turn cost a disk flush per file; started together they reach the disk side by side.
class DiskFileWriter final : public TerminatingWriter {
public:
    DiskFileWriter(int fd, std::string name, std::shared_ptr<MmapDirectory::Shared> shared)
        : m_fd(fd), m_name(std::move(name)), m_shared(std::move(shared)) {}
    ~DiskFileWriter() override { ::close(m_fd); }

    std::expected<std::size_t, IoError> write(std::span<const std::uint8_t> bytes) override {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) return std::unexpected(last_os_error());
        return static_cast<std::size_t>(n);
    }
    std::expected<void, IoError> flush() override { return {}; }
    std::expected<void, IoError> terminate() override {
        const int copy = ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0
                             ? ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0)
                             : -1;
        if (copy < 0) {
            // No deferred wait possible: sync now.
            if (const int error = m_shared->sync(std::span(&m_fd, 1)).at(0); error != 0)
                return std::unexpected(IoError::from_errno(error));
            return {};
        }
        bool full = false;
        {
            std::lock_guard lock(m_shared->unsynced_mutex);
            m_shared->unsynced.push_back({copy, m_name});
            full = m_shared->unsynced.size() > kMaxUnsyncedFiles;
        }
        if (full) return m_shared->sync_unsynced();
        return {};
    }

private:
    int m_fd;
    std::string m_name;
    std::shared_ptr<MmapDirectory::Shared> m_shared;
};

class LockFileHandle final : public LockHolder {
public:
    LockFileHandle(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~LockFileHandle() override {
        log::emit(log::Level::Debug, kTarget, [&] { return "Releasing lock " + debug_quoted(m_path); });
        ::close(m_fd);  // closing the descriptor frees the flock; the file itself stays
    }

private:
    std::string m_path;
    int m_fd;
};

std::string random_suffix() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kTemporarySuffixLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        thread_local std::mt19937_64 fallback{std::random_device{}()};
        for (auto& b : bytes) b = static_cast<unsigned char>(fallback());
    }
    std::string out;
    for (unsigned char b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
    return out;
}

std::expected<void, IoError> write_fully(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(last_os_error());
        if (n == 0) return std::unexpected(IoError(IoErrorKind::WriteZero, "failed to write whole buffer"));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// The mode of the files the directory makes: a folder that only its owner can open holds an index kept for its
// owner alone, whose files are made 0600 by their own mode, not by whatever umask the process has; any other
// folder gets the usual 0644 (less what the umask takes).
mode_t file_mode_for(const struct stat& folder) { return (folder.st_mode & 077) == 0 ? 0600 : 0644; }

// A new file named ".tmp" + 6 random characters in the folder, created exclusively: its descriptor and path.
std::expected<std::pair<int, std::string>, IoError> create_temporary(const std::string& folder, mode_t mode) {
    for (int attempt = 0; attempt < kMaxTemporaryNames; ++attempt) {
        std::string temporary = folder + "/.tmp" + random_suffix();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return std::pair{fd, std::move(temporary)};
        if (errno != EEXIST) return std::unexpected(last_os_error());
    }
    return std::unexpected(IoError(IoErrorKind::AlreadyExists, "too many temporary files exist"));
}

}  // namespace

std::expected<MmapDirectory, OpenDirectoryError> MmapDirectory::open(const std::string& folder,
                                                                     std::chrono::milliseconds meta_poll_interval,
                                                                     SyncDescriptors sync) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::unexpected(OpenDirectoryError::does_not_exist(folder));
    std::string root;
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        root = resolved;
        std::free(resolved);
    } else if (errno == EPERM) {
        root = folder;
    } else {
        return std::unexpected(OpenDirectoryError::io_error(last_os_error(), folder));
    }
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::unexpected(OpenDirectoryError::not_a_directory(folder));
    }
    return MmapDirectory(std::make_shared<Shared>(std::move(root), file_mode_for(st), meta_poll_interval, std::move(sync)));
}

std::unique_ptr<Directory> MmapDirectory::clone_boxed() const {
    return std::unique_ptr<Directory>(new MmapDirectory(m_shared));
}

std::string MmapDirectory::debug() const { return "MmapDirectory(" + debug_quoted(m_shared->root) + ")"; }

const std::string& MmapDirectory::root() const { return m_shared->root; }

MmapCacheCounters MmapDirectory::cache_counters() const {
    std::lock_guard lock(m_shared->cache_mutex);
    return m_shared->counters;
}

std::expected<std::shared_ptr<const FileHandle>, OpenReadError> MmapDirectory::open_file_handle(
    const std::string& path) const {
    log::emit(log::Level::Debug, kTarget, [&] { return "Open Read " + debug_quoted(path); });
    if (!is_plain_file_name(path)) return std::unexpected(OpenReadError::io_error(not_a_plain_file_name(path), path));
    const std::string full = m_shared->root + "/" + path;
    // The lock covers opening and mapping, so two threads opening one file share one map.
    std::lock_guard lock(m_shared->cache_mutex);
    if (auto it = m_shared->cache.find(full); it != m_shared->cache.end()) {
        if (auto live = it->second.lock()) {
            ++m_shared->counters.hits;
            return live;
        }
        m_shared->cache.erase(it);
    }
    ++m_shared->counters.misses;
    auto mapped = map_file_read_only(full);
    if (!mapped) {
        if (mapped.error().kind() == IoErrorKind::NotFound) return std::unexpected(OpenReadError::file_does_not_exist(full));
        return std::unexpected(OpenReadError::io_error(std::move(mapped.error()), full));
    }
    // An empty file maps nothing, so there is nothing to share: it is never cached.
    auto handle = std::make_shared<const SharedBytesHandle>(std::move(*mapped));
    if (handle->len() > 0) m_shared->cache[full] = handle;
    return std::shared_ptr<const FileHandle>(handle);
}

std::expected<void, FileDeleteError> MmapDirectory::delete_file(const std::string& path) const {
    if (!is_plain_file_name(path)) return std::unexpected(FileDeleteError::io_error(not_a_plain_file_name(path), path));
    if (::unlink((m_shared->root + "/" + path).c_str()) != 0) {
        if (errno != ENOENT) return std::unexpected(FileDeleteError::io_error(last_os_error(), path));
        m_shared->forget_failed(path);
        return std::unexpected(FileDeleteError::file_does_not_exist(path));
    }
    // A file that is gone can no longer be published as if it were whole.
    m_shared->forget_failed(path);
    return {};
}

std::expected<bool, OpenReadError> MmapDirectory::exists(const std::string& path) const {
    if (!is_plain_file_name(path)) return std::unexpected(OpenReadError::io_error(not_a_plain_file_name(path), path));
    struct stat st {};
    if (::stat((m_shared->root + "/" + path).c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return std::unexpected(OpenReadError::io_error(last_os_error(), path));
}

std::expected<FileWriteHandle, OpenWriteError> MmapDirectory::open_write(const std::string& path) const {
    log::emit(log::Level::Debug, kTarget, [&] { return "Open Write " + debug_quoted(path); });
    if (!is_plain_file_name(path)) return std::unexpected(OpenWriteError::io_error(not_a_plain_file_name(path), path));
    const int fd = ::open((m_shared->root + "/" + path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m_shared->file_mode);
    if (fd < 0) {
        if (errno == EEXIST) return std::unexpected(OpenWriteError::file_already_exists(path));
        return std::unexpected(OpenWriteError::io_error(last_os_error(), path));
    }
    return FileWriteHandle(std::make_unique<DiskFileWriter>(fd, path, m_shared));
}

std::expected<std::vector<std::uint8_t>, OpenReadError> MmapDirectory::atomic_read(const std::string& path) const {
    if (!is_plain_file_name(path)) return std::unexpected(OpenReadError::io_error(not_a_plain_file_name(path), path));
    auto bytes = read_regular_file_bytes(m_shared->root + "/" + path, kMaxAtomicReadBytes);
    if (bytes) return std::move(*bytes);
    if (bytes.error().kind() == IoErrorKind::NotFound) return std::unexpected(OpenReadError::file_does_not_exist(path));
    return std::unexpected(OpenReadError::io_error(std::move(bytes).error(), path));
}

std::expected<void, IoError> MmapDirectory::atomic_write(const std::string& path,
                                                         std::span<const std::uint8_t> bytes) const {
    log::emit(log::Level::Debug, kTarget, [&] { return "Atomic Write " + debug_quoted(path); });
    if (!is_plain_file_name(path)) return std::unexpected(not_a_plain_file_name(path));
    return replace_file(path, bytes, false);
}

std::expected<void, IoError> MmapDirectory::sync_and_atomic_write(const std::string& path,
                                                                  std::span<const std::uint8_t> bytes) const {
    log::emit(log::Level::Debug, kTarget, [&] { return "Atomic Write " + debug_quoted(path); });
    if (!is_plain_file_name(path)) return std::unexpected(not_a_plain_file_name(path));
    return replace_file(path, bytes, true);
}

// Writes the bytes to a new temporary file, makes them durable and renames the file over `path`: after a crash the
// path holds the old bytes or the new ones, whole. The new name is durable once the folder is next synced, which a
// caller that needs it at once does itself (the meta file's writer does; the managed list needs no more than this).
// With `sync_all_first`, every terminated file and the folder are made durable together with the new bytes, before
// the rename: a meta file then never names a file that a crash could lose.
std::expected<void, IoError> MmapDirectory::replace_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                                         bool sync_all_first) const {
    const std::string& folder = m_shared->root;
    auto created = create_temporary(folder, m_shared->file_mode);
    if (!created) return std::unexpected(std::move(created).error());
    const auto [fd, temporary] = std::move(*created);
    auto fail = [&](IoError error) -> std::expected<void, IoError> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(IoError(error.kind(), error.message() + " (temporary file " + debug_quoted(temporary) + ")"));
    };
    if (auto written = write_fully(fd, bytes); !written) return fail(written.error());
    // The bytes must be on the disk before the rename publishes them, or a crash could publish an empty file.
    if (sync_all_first) {
        const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_fd < 0) return fail(last_os_error());
        const int extra[] = {fd, folder_fd};
        Shared::Waited waited = m_shared->wait_for_files(extra);
        ::close(folder_fd);
        if (waited.extra[0] != 0) return fail(IoError::from_errno(waited.extra[0]));
        if (waited.files || waited.extra[1] != 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return std::unexpected(waited.files ? std::move(*waited.files) : IoError::from_errno(waited.extra[1]));
        }
    } else if (const int error = m_shared->sync(std::span(&fd, 1)).at(0); error != 0) {
        return fail(IoError::from_errno(error));
    }
    ::close(fd);
    if (::rename(temporary.c_str(), (folder + "/" + path).c_str()) != 0) {
        auto error = last_os_error();
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(error));
    }
    return {};
}

std::expected<void, IoError> MmapDirectory::sync_directory() const {
    const int folder_fd = ::open(m_shared->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return std::unexpected(last_os_error());
    const int extra[] = {folder_fd};
    Shared::Waited waited = m_shared->wait_for_files(extra);
    ::close(folder_fd);
    if (waited.files) return std::unexpected(std::move(*waited.files));
    if (waited.extra[0] != 0) return std::unexpected(IoError::from_errno(waited.extra[0]));
    return {};
}

IoResult<std::unique_ptr<ScratchFile>> MmapDirectory::open_scratch() const { return unnamed_scratch_in(m_shared->root); }

std::expected<void, IoError> MmapDirectory::sync_written_files() const {
    return m_shared->sync_unsynced();
}

std::vector<std::string> MmapDirectory::unsynced_files() const {
    std::lock_guard lock(m_shared->unsynced_mutex);
    std::vector<std::string> names;
    for (const auto& file : m_shared->unsynced) names.push_back(file.name);
    return names;
}

std::expected<HeldLock, LockAcquireError> MmapDirectory::acquire_lock(const LockSpec& lock) const {
    if (!is_plain_file_name(lock.path)) return std::unexpected(LockAcquireError::io_error(not_a_plain_file_name(lock.path)));
    const int fd = ::open((m_shared->root + "/" + lock.path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, m_shared->file_mode);
    if (fd < 0) return std::unexpected(LockAcquireError::io_error(last_os_error()));
    // flock, not fcntl: flock locks belong to the open file description, so two handles of one process conflict
    // just as two processes do, and closing one descriptor does not drop a lock held through another.
    if (lock.blocking) {
        int rc;
        do rc = ::flock(fd, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            auto error = last_os_error();
            ::close(fd);
            return std::unexpected(LockAcquireError::io_error(std::move(error)));
        }
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::unexpected(LockAcquireError::lock_busy());
    }
    return HeldLock(std::make_unique<LockFileHandle>(lock.path, fd));
}

FendraResult<WatchRegistration> MmapDirectory::watch(MetaChangeCallback callback) const {
    return m_shared->watcher.watch(std::move(callback));
}

}  // namespace fendra::directory
