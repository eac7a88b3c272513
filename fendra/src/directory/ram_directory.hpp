#pragma once
// A directory that keeps every file in memory, for an index that never touches the disk. Copies made by
// `clone_boxed` share the files and the callbacks.
#include <memory>

#include "fendra/src/directory/directory.hpp"

namespace fendra::directory {

class RamDirectory final : public Directory {
public:
    // `sleep` paces the retries of a blocking lock; tests pass one that does not wait.
    explicit RamDirectory(Sleeper sleep = real_sleeper());

    std::unique_ptr<Directory> clone_boxed() const override;
    std::string debug() const override { return "RamDirectory"; }
    std::expected<std::shared_ptr<const FileHandle>, OpenReadError> open_file_handle(const std::string& path) const override;
    std::expected<FileSlice, OpenReadError> open_read(const std::string& path) const override;
    std::expected<void, FileDeleteError> delete_file(const std::string& path) const override;
    std::expected<bool, OpenReadError> exists(const std::string& path) const override;
    std::expected<FileWriteHandle, OpenWriteError> open_write(const std::string& path) const override;
    std::expected<std::vector<std::uint8_t>, OpenReadError> atomic_read(const std::string& path) const override;
    std::expected<void, IoError> atomic_write(const std::string& path, std::span<const std::uint8_t> bytes) const override;
    std::expected<void, IoError> sync_directory() const override { return {}; }
    std::expected<HeldLock, LockAcquireError> acquire_lock(const LockSpec& lock) const override;
    FendraResult<WatchRegistration> watch(MetaChangeCallback callback) const override;

    struct Shared;

private:
    RamDirectory(std::shared_ptr<Shared> shared, Sleeper sleep) : m_shared(std::move(shared)), m_sleep(std::move(sleep)) {}

    std::shared_ptr<Shared> m_shared;
    Sleeper m_sleep;
};

}  // namespace fendra::directory
