/*
 * Wraps a shared inner directory so that a test double overrides just the calls it wants to
 * observe and inherits plain forwarding for the rest. One double here counts a particular write on
 * its way through; the other also wraps the scratch files it hands out, so that later appends are
 * seen as well. The test creates the counters and shares them by pointer, so it can read them
 * while the directory, its clones or its scratch files are still in use.
 */
#pragma once
// A directory that hands every operation to another one, for test doubles that watch or break a few of them.
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "fendra/src/directory/directory.hpp"

namespace fendra::directory::testing {

// clone_boxed is not forwarded here. A subclass defines it to return its own kind; forwarding it
// would hand back a clone of the inner directory, and calls made through that clone would go
// unobserved.
class DelegatingDirectory : public Directory {
public:
    // The inner directory must not be null, because each forwarding method dereferences it without
    // a check.
    explicit DelegatingDirectory(std::shared_ptr<const Directory> inner) : m_inner(std::move(inner)) {}

    std::string debug() const override { return "Delegating(" + m_inner->debug() + ")"; }
    std::expected<std::shared_ptr<const FileHandle>, OpenReadError> open_file_handle(const std::string& p) const override {
        return m_inner->open_file_handle(p);
    }
    std::expected<FileSlice, OpenReadError> open_read(const std::string& p) const override { return m_inner->open_read(p); }
    std::expected<void, FileDeleteError> delete_file(const std::string& p) const override { return m_inner->delete_file(p); }
    std::expected<bool, OpenReadError> exists(const std::string& p) const override { return m_inner->exists(p); }
    std::expected<FileWriteHandle, OpenWriteError> open_write(const std::string& p) const override {
        return m_inner->open_write(p);
    }
    std::expected<std::vector<std::uint8_t>, OpenReadError> atomic_read(const std::string& p) const override {
        return m_inner->atomic_read(p);
    }
    std::expected<void, IoError> atomic_write(const std::string& p, std::span<const std::uint8_t> b) const override {
        return m_inner->atomic_write(p, b);
    }
    std::expected<void, IoError> sync_directory() const override { return m_inner->sync_directory(); }
    std::expected<void, IoError> sync_written_files() const override { return m_inner->sync_written_files(); }
    IoResult<std::unique_ptr<ScratchFile>> open_scratch() const override { return m_inner->open_scratch(); }
    std::expected<HeldLock, LockAcquireError> acquire_lock(const LockSpec& lock) const override {
        return m_inner->acquire_lock(lock);
    }
    FendraResult<WatchRegistration> watch(MetaChangeCallback c) const override { return m_inner->watch(std::move(c)); }

protected:
    // Gives subclasses the shared pointer itself, so a clone can wrap the same inner directory
    // rather than a copy of it.
    [[nodiscard]] const std::shared_ptr<const Directory>& inner() const { return m_inner; }

private:
    std::shared_ptr<const Directory> m_inner;
};

// Counts the rewrites of ".managed.json", the index's list of its own files.
class ListWriteCounter final : public DelegatingDirectory {
public:
    ListWriteCounter(std::shared_ptr<const Directory> inner, std::shared_ptr<std::atomic<int>> writes)
        : DelegatingDirectory(std::move(inner)), m_writes(std::move(writes)) {}
    // The clone shares both the inner directory and the counter, so writes made through either add
    // to one total.
    std::unique_ptr<Directory> clone_boxed() const override { return std::make_unique<ListWriteCounter>(inner(), m_writes); }
    std::string debug() const override { return "ListWriteCounter"; }
    std::expected<void, IoError> atomic_write(const std::string& path, std::span<const std::uint8_t> bytes) const override {
        // Counted before the write is attempted, so a write that fails is included. The path must
        // match exactly.
        if (path == ".managed.json") ++*m_writes;
        return DelegatingDirectory::atomic_write(path, bytes);
    }

private:
    std::shared_ptr<std::atomic<int>> m_writes;
};

// Counts the scratch files writers open and the bytes they put in them.
class ScratchCounter final : public DelegatingDirectory {
public:
    // Atomic because the directory and its scratch files may be used from several threads while
    // the test reads the totals.
    struct Counts {
        std::atomic<int> opened = 0;
        std::atomic<std::uint64_t> bytes = 0;
    };
    ScratchCounter(std::shared_ptr<const Directory> inner, std::shared_ptr<Counts> counts)
        : DelegatingDirectory(std::move(inner)), m_counts(std::move(counts)) {}
    std::unique_ptr<Directory> clone_boxed() const override { return std::make_unique<ScratchCounter>(inner(), m_counts); }
    std::string debug() const override { return "ScratchCounter"; }
    IoResult<std::unique_ptr<ScratchFile>> open_scratch() const override {
        auto scratch = inner()->open_scratch();
        // A failed open is passed back unchanged and not counted.
        if (!scratch) return scratch;
        ++m_counts->opened;
        return std::make_unique<Counted>(std::move(*scratch), m_counts);
    }

private:
    // Owns the real scratch file and holds its own share of the counts, so it stays valid after
    // the ScratchCounter that made it is gone.
    class Counted final : public ScratchFile {
    public:
        Counted(std::unique_ptr<ScratchFile> inner, std::shared_ptr<Counts> counts)
            : m_inner(std::move(inner)), m_counts(std::move(counts)) {}
        IoResult<void> append(std::span<const std::uint8_t> bytes) override {
            // Adds the bytes offered, before the append and whatever its outcome. clear()
            // subtracts nothing, so appending 10 bytes, clearing and appending 5 leaves the total
            // at 15, while size() reports what the inner file holds.
            m_counts->bytes += bytes.size();
            return m_inner->append(bytes);
        }
        std::uint64_t size() const noexcept override { return m_inner->size(); }
        void clear() noexcept override { m_inner->clear(); }
        IoResult<void> copy_to(const ByteWrite& write) const override { return m_inner->copy_to(write); }
        IoResult<std::size_t> read_at(std::uint64_t at, std::span<std::uint8_t> out) const override {
            return m_inner->read_at(at, out);
        }

    private:
        std::unique_ptr<ScratchFile> m_inner;
        std::shared_ptr<Counts> m_counts;
    };
    std::shared_ptr<Counts> m_counts;
};

}  // namespace fendra::directory::testing
