#pragma once
// The wrapper every index uses around its folder or memory directory: it remembers each file the engine created
// (the managed set, persisted as ".managed.json"), adds the checked footer to every file written through
// `open_write` (with the file's name in it), strips and checks it on `open_read` (its format, and that the file
// was written under the name it is opened by), and deletes the files no living segment needs.
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "fendra/src/directory/directory.hpp"
#include "fendra/src/directory/managed_paths.hpp"
#include "fendra/src/error/fendra_error.hpp"

namespace fendra::directory {

struct GcOutcome {
    std::vector<std::string> deleted;      // removed by this run, or already missing
    std::vector<std::string> not_deleted;  // deletion failed with an I/O error; tried again next time
};

// Lock files and ".managed.json" itself start with "." and are never managed; a name that is not UTF-8 is.
[[nodiscard]] bool is_managed_path(std::string_view path);

class ManagedDirectory final : public Directory {
public:
    [[nodiscard]] static std::expected<ManagedDirectory, FendraError> open_managed(std::unique_ptr<Directory> directory);

    [[nodiscard]] std::expected<void, IoError> register_managed_file(const std::string& path) const;
    // Several files at once: ".managed.json" is rewritten (and made durable) once, and only when a name is new.
    [[nodiscard]] std::expected<void, IoError> register_managed_files(std::span<const std::string> paths) const;
    // `living_paths` runs while the meta lock is held, so no searcher opens files while candidates are chosen.
    [[nodiscard]] std::expected<GcOutcome, FendraError> garbage_collect(
        const std::function<ManagedPaths()>& living_paths) const;
    [[nodiscard]] ManagedPaths managed_paths() const;

    std::unique_ptr<Directory> clone_boxed() const override;
    std::string debug() const override;
    std::expected<std::shared_ptr<const FileHandle>, OpenReadError> open_file_handle(const std::string& path) const override;
    std::expected<FileSlice, OpenReadError> open_read(const std::string& path) const override;
    // open_read, then the body's CRC-32 against the footer's.
    std::expected<FileSlice, OpenReadError> open_read_verified(const std::string& path) const override;
    std::expected<void, FileDeleteError> delete_file(const std::string& path) const override;
    std::expected<bool, OpenReadError> exists(const std::string& path) const override;
    std::expected<FileWriteHandle, OpenWriteError> open_write(const std::string& path) const override;
    std::expected<void, IoError> announce_writes(std::span<const std::string> paths) const override;
    std::expected<std::vector<std::uint8_t>, OpenReadError> atomic_read(const std::string& path) const override;
    std::expected<void, IoError> atomic_write(const std::string& path, std::span<const std::uint8_t> bytes) const override;
    std::expected<void, IoError> sync_directory() const override;
    std::expected<void, IoError> sync_written_files() const override;
    // The inner directory's: a scratch file has no name to record.
    IoResult<std::unique_ptr<ScratchFile>> open_scratch() const override;
    std::expected<void, IoError> sync_and_atomic_write(const std::string& path,
                                                       std::span<const std::uint8_t> bytes) const override;
    std::expected<HeldLock, LockAcquireError> acquire_lock(const LockSpec& lock) const override;
    FendraResult<WatchRegistration> watch(MetaChangeCallback callback) const override;

    struct MetaInformation {
        mutable std::shared_mutex mutex;
        ManagedPaths managed_paths;
    };

private:
    ManagedDirectory(std::unique_ptr<Directory> directory, std::shared_ptr<MetaInformation> meta)
        : m_directory(std::move(directory)), m_meta(std::move(meta)) {}
    std::expected<FileSlice, OpenReadError> open_body(const std::string& path, bool verify) const;

    std::unique_ptr<Directory> m_directory;
    std::shared_ptr<MetaInformation> m_meta;
};

}  // namespace fendra::directory
