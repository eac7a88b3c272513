/*
 * Wraps another Directory and keeps, in memory and in ".managed.json", the set of file names that
 * garbage collection may delete. Names enter the set before their files are written, and
 * garbage_collect takes them out once the files are gone. Files written through open_write get a
 * footer, which open_read checks and cuts off, while the atomic reads and writes pass their bytes
 * through unchanged. The mutex in MetaInformation guards the set, and registration also holds it
 * while saving the list.
 */
#include "fendra/src/directory/managed_directory.hpp"

#include <algorithm>
#include <mutex>

#include "fendra/src/directory/file_name.hpp"
#include "fendra/src/directory/footer.hpp"
#include "fendra/src/directory/utf8.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra::directory {
namespace {

constexpr const char* kManagedTarget = "fendra::directory::managed_directory";
constexpr const char* kManagedFile = ".managed.json";

// Writes through the wrapped directory, not through ManagedDirectory::atomic_write: that one
// registers the path first and would wait for the mutex its caller already holds.
std::expected<void, IoError> save_managed_paths(const Directory& directory, const ManagedPaths& paths) {
    auto bytes = render_managed_paths(paths);
    if (!bytes) return std::unexpected(bytes.error());
    return directory.atomic_write(kManagedFile, *bytes);
}

}  // namespace

bool is_managed_path(std::string_view path) {
    // Only valid UTF-8 that starts with a dot is unmanaged: ".managed.json" is, "meta.json" is
    // not. An empty path counts as managed, which lets register_managed_files refuse it as no file
    // name.
    return !(!path.empty() && is_valid_utf8(path) && path.front() == '.');
}

std::expected<ManagedDirectory, FendraError> ManagedDirectory::open_managed(std::unique_ptr<Directory> directory) {
    auto meta = std::make_shared<MetaInformation>();
    auto content = directory->atomic_read(kManagedFile);
    if (content) {
        auto parsed = parse_managed_paths(utf8_lossy(*content));
        if (!parsed) {
            return std::unexpected(FendraError::data_corruption_in_file(
                kManagedFile, "Managed file cannot be deserialized: " + debug_quoted(parsed.error()) + ". "));
        }
        for (std::string& path : *parsed) {
            // The file is outside input: a name that could leave the folder is never handed to a delete.
            if (!is_plain_file_name(path)) {
                log::emit(log::Level::Warn, kManagedTarget,
                          [&] { return "Ignoring managed path " + debug_quoted(path) + ": not a file name"; });
                continue;
            }
            meta->managed_paths.insert(std::move(path));
        }
    } else {
        const OpenReadError& error = content.error();
        switch (error.kind()) {
        // A folder without a list starts with an empty set; the first registration creates the
        // file.
        case OpenReadError::Kind::FileDoesNotExist: break;
        case OpenReadError::Kind::IoError: return std::unexpected(FendraError(error));
        case OpenReadError::Kind::IncompatibleIndex: return std::unexpected(FendraError(error.reason()));
        }
    }
    return ManagedDirectory(std::move(directory), std::move(meta));
}

std::expected<void, IoError> ManagedDirectory::register_managed_file(const std::string& path) const {
    return register_managed_files(std::span<const std::string>(&path, 1));
}

std::expected<void, IoError> ManagedDirectory::register_managed_files(std::span<const std::string> paths) const {
    // Every name is checked before the first insert, so one bad name in a batch leaves both the
    // set and the saved list as they were.
    for (const std::string& path : paths)
        if (is_managed_path(path) && !is_plain_file_name(path)) return std::unexpected(not_a_plain_file_name(path));
    // Held until the list is saved. Two threads that register at once therefore save one after the
    // other, and an older list cannot replace a newer one.
    std::unique_lock lock(m_meta->mutex);
    const bool was_empty = m_meta->managed_paths.empty();
    bool added = false;
    for (const std::string& path : paths)
        if (is_managed_path(path) && m_meta->managed_paths.insert(path).second) added = true;
    // Written only when the set changed.
    if (!added) return {};
    if (auto saved = save_managed_paths(*m_directory, m_meta->managed_paths); !saved) return saved;
    // The first managed file has just created ".managed.json": make its directory entry durable too.
    if (was_empty) return m_directory->sync_directory();
    return {};
}

ManagedPaths ManagedDirectory::managed_paths() const {
    // The caller gets a copy made under the lock and can go through it while other threads
    // register files.
    std::shared_lock lock(m_meta->mutex);
    return m_meta->managed_paths;
}

std::expected<GcOutcome, FendraError> ManagedDirectory::garbage_collect(
    const std::function<ManagedPaths()>& living_paths) const {
    log::emit(log::Level::Info, kManagedTarget, [] { return std::string("Garbage collect"); });
    // Candidates are copied out so that neither lock is held during the deletions. The shared lock
    // has to end in any case before this thread can take the exclusive one further down.
    std::vector<std::string> candidates;
    {
        // Keeps registration out while the living files are worked out, so a file registered in
        // the meantime cannot appear as a candidate that the living set does not know.
        std::shared_lock read_lock(m_meta->mutex);
        auto meta_lock = acquire_lock(META_LOCK);
        if (!meta_lock) {
            log::emit(log::Level::Error, kManagedTarget, [] { return std::string("Failed to acquire lock for GC"); });
            return std::unexpected(FendraError::lock_failure(meta_lock.error(), std::nullopt));
        }
        // Runs with the mutex held shared, so the callback must not register or write files
        // through this directory or a clone of it: that needs the mutex exclusively and would
        // never get it.
        const ManagedPaths living = living_paths();
        // With a, b and c managed and a and d living, the candidates are b and c; d is not in the
        // set and plays no part. If b is then deleted and c fails, the set becomes a and c.
        for (const std::string& path : m_meta->managed_paths) {
            if (!living.contains(path)) candidates.push_back(path);
        }
        meta_lock->release();
    }
    GcOutcome outcome;
    for (const std::string& path : candidates) {
        auto deleted = delete_file(path);
        if (deleted) {
            log::emit(log::Level::Info, kManagedTarget, [&] { return "Deleted " + debug_quoted(path); });
            outcome.deleted.push_back(path);
        } else if (deleted.error().kind() == FileDeleteError::Kind::FileDoesNotExist) {
            // A file that is already missing counts as deleted, so that its name leaves the list
            // too. This happens when a name was registered but its file never created.
            outcome.deleted.push_back(path);
        } else {
            // The name stays in the set, so the next collection tries the file again.
            outcome.not_deleted.push_back(path);
        }
    }
    if (!outcome.deleted.empty()) {
        std::unique_lock write_lock(m_meta->mutex);
        // Names are erased one by one instead of replacing the set with the living files, because
        // other threads may have registered new names since the locks were released.
        for (const std::string& path : outcome.deleted) m_meta->managed_paths.erase(path);
        // The deletions are durable before the list that no longer names them is.
        auto bytes = render_managed_paths(m_meta->managed_paths);
        if (!bytes) return std::unexpected(FendraError(bytes.error()));
        if (auto saved = m_directory->sync_and_atomic_write(kManagedFile, *bytes); !saved) {
            return std::unexpected(FendraError(saved.error()));
        }
    }
    return outcome;
}

std::unique_ptr<Directory> ManagedDirectory::clone_boxed() const {
    // The clone shares m_meta, so a file registered through one is known to the other, and both
    // save the same full list.
    return std::unique_ptr<Directory>(new ManagedDirectory(m_directory->clone_boxed(), m_meta));
}

std::string ManagedDirectory::debug() const {
    std::shared_lock lock(m_meta->mutex);
    std::string paths;
    for (const std::string& path : m_meta->managed_paths) {
        if (!paths.empty()) paths += ", ";
        paths += debug_quoted(path);
    }
    return "ManagedDirectory { directory: " + m_directory->debug() +
           ", meta_informations: RwLock { data: MetaInformation { managed_paths: {" + paths + "} } } }";
}

std::expected<FileSlice, OpenReadError> ManagedDirectory::open_read(const std::string& path) const {
    return open_body(path, false);
}

std::expected<FileSlice, OpenReadError> ManagedDirectory::open_read_verified(const std::string& path) const {
    return open_body(path, true);
}

// Serves both public reads, with the cheap checks first and the checksum, which reads the whole
// body, last. A format mismatch comes back as an incompatible index rather than an I/O error, so
// callers can tell it from damage.
std::expected<FileSlice, OpenReadError> ManagedDirectory::open_body(const std::string& path, bool verify) const {
    auto file = m_directory->open_read(path);
    if (!file) return std::unexpected(file.error());
    auto split = split_footer(*file);
    if (!split) return std::unexpected(OpenReadError::io_error(split.error(), path));
    const auto& [footer, body] = *split;
    if (auto refused = check_compatibility(footer)) return std::unexpected(OpenReadError::incompatible_index(*refused));
    if (auto misplaced = check_file_name(footer, path)) return std::unexpected(OpenReadError::io_error(*misplaced, path));
    if (verify)
        if (auto checked = check_checksum(footer, body); !checked)
            return std::unexpected(OpenReadError::io_error(checked.error(), path));
    // The slice ends where the footer begins, so lengths and offsets from the end count body bytes
    // only.
    return body;
}

std::expected<std::shared_ptr<const FileHandle>, OpenReadError> ManagedDirectory::open_file_handle(
    const std::string& path) const {
    // Goes through open_read, so the handle also covers the body alone and its checksum has not
    // been compared.
    auto body = open_read(path);
    if (!body) return std::unexpected(body.error());
    return body->as_handle();
}

std::expected<FileWriteHandle, OpenWriteError> ManagedDirectory::open_write(const std::string& path) const {
    // Registration must come before creation. If the process dies in between, the list names a
    // file that does not exist, which garbage_collect clears up; in the other order a file could
    // remain that no collection looks at.
    if (auto registered = register_managed_file(path); !registered) {
        return std::unexpected(OpenWriteError::io_error(registered.error(), path));
    }
    auto handle = m_directory->open_write(path);
    if (!handle) return std::unexpected(handle.error());
    auto inner = handle->into_inner();
    if (!inner) return std::unexpected(OpenWriteError::io_error(inner.error(), path));
    // The footer records this path, and open_body compares it with the name asked for, so a file
    // renamed later is refused.
    return FileWriteHandle(std::make_unique<FooterProxy>(std::move(*inner), path));
}

std::expected<void, IoError> ManagedDirectory::announce_writes(std::span<const std::string> paths) const {
    // Registering a batch saves the list once. After six names are announced, the six open_write
    // calls find them present and do not write the list again.
    return register_managed_files(paths);
}

std::expected<void, IoError> ManagedDirectory::atomic_write(const std::string& path,
                                                            std::span<const std::uint8_t> bytes) const {
    // The file is listed for collection but gets no footer, so it has to be read back with
    // atomic_read; open_read would look for a trailer.
    if (auto registered = register_managed_file(path); !registered) return registered;
    return m_directory->atomic_write(path, bytes);
}

std::expected<void, IoError> ManagedDirectory::sync_and_atomic_write(const std::string& path,
                                                                     std::span<const std::uint8_t> bytes) const {
    if (auto registered = register_managed_file(path); !registered) return registered;
    return m_directory->sync_and_atomic_write(path, bytes);
}

std::expected<void, FileDeleteError> ManagedDirectory::delete_file(const std::string& path) const {
    // The set is left alone: after a direct call the name stays listed until garbage_collect finds
    // the file missing.
    return m_directory->delete_file(path);
}
std::expected<bool, OpenReadError> ManagedDirectory::exists(const std::string& path) const {
    return m_directory->exists(path);
}
std::expected<std::vector<std::uint8_t>, OpenReadError> ManagedDirectory::atomic_read(const std::string& path) const {
    // Returns the bytes as stored, so for a file written through open_write they include the
    // footer.
    return m_directory->atomic_read(path);
}
std::expected<void, IoError> ManagedDirectory::sync_directory() const { return m_directory->sync_directory(); }
std::expected<void, IoError> ManagedDirectory::sync_written_files() const { return m_directory->sync_written_files(); }
IoResult<std::unique_ptr<ScratchFile>> ManagedDirectory::open_scratch() const { return m_directory->open_scratch(); }
std::expected<HeldLock, LockAcquireError> ManagedDirectory::acquire_lock(const LockSpec& lock) const {
    return m_directory->acquire_lock(lock);
}
FendraResult<WatchRegistration> ManagedDirectory::watch(MetaChangeCallback callback) const {
    return m_directory->watch(std::move(callback));
}

}  // namespace fendra::directory
