/*
 * Provides append-only temporary storage in two forms, a growing vector and a file without a name.
 * Both track a logical size that bounds reads and copies, and both can be cleared and filled
 * again. The file form passes explicit offsets to each read and write, so reading back does not
 * disturb where the next append goes. It repeats calls that are interrupted or move fewer bytes
 * than asked.
 */
#include "fendra/src/directory/scratch_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace fendra::directory {

namespace {

class MemoryScratch final : public ScratchFile {
public:
    IoResult<void> append(std::span<const std::uint8_t> bytes) override {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return {};
    }
    std::uint64_t size() const noexcept override { return m_bytes.size(); }
    void clear() noexcept override { m_bytes.clear(); }
    IoResult<void> copy_to(const ByteWrite& write) const override {
        // 150000 bytes go out as pieces of 65536, 65536 and 18928; an empty scratch makes no call
        // to write.
        for (std::size_t at = 0; at < m_bytes.size(); at += kCopyChunk) {
            const std::size_t n = std::min(kCopyChunk, m_bytes.size() - at);
            if (auto r = write(std::span(m_bytes).subspan(at, n)); !r) return r;
        }
        return {};
    }
    IoResult<std::size_t> read_at(std::uint64_t at, std::span<std::uint8_t> out) const override {
        // Must come before the subtraction below, which would wrap around for an offset past the
        // end.
        if (at >= m_bytes.size()) return 0;
        const std::size_t n = std::min<std::size_t>(out.size(), m_bytes.size() - static_cast<std::size_t>(at));
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
        return n;
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Owns the descriptor and closes it when destroyed, hence no copies: two owners would close the
// same number twice. With no name left in the folder, closing the last descriptor lets the system
// free the space.
class FileScratch final : public ScratchFile {
public:
    explicit FileScratch(int fd) noexcept : m_fd(fd) {}
    ~FileScratch() override { ::close(m_fd); }
    FileScratch(const FileScratch&) = delete;
    FileScratch& operator=(const FileScratch&) = delete;

    IoResult<void> append(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            // Writes at m_size rather than at the descriptor's own position, so after clear() the
            // next append starts again at offset 0.
            const ssize_t n = ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(m_size));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(IoError::from_errno(errno));
            if (n == 0) return std::unexpected(IoError::other("failed to write whole buffer"));
            // Advances with each partial write, so if a later round fails, the bytes already
            // written stay counted in size().
            m_size += static_cast<std::uint64_t>(n);
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return {};
    }
    std::uint64_t size() const noexcept override { return m_size; }
    // The old bytes stay in the file until overwritten: only the first m_size count.
    void clear() noexcept override { m_size = 0; }
    IoResult<void> copy_to(const ByteWrite& write) const override {
        // Sized to the smaller of the chunk and the content, so a small scratch does not allocate
        // the full 64 KiB.
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, m_size)));
        for (std::uint64_t at = 0; at < m_size;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), m_size - at));
            const ssize_t n = ::pread(m_fd, chunk.data(), want, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(IoError::from_errno(errno));
            // Zero here means the file ends before m_size. Without this check the loop would make
            // no progress and spin forever.
            if (n == 0) return std::unexpected(IoError::fill_whole_buffer());
            // Passes on only the n bytes actually read; a short read yields a smaller piece and
            // the next one starts right after it.
            if (auto r = write(std::span(chunk).first(static_cast<std::size_t>(n))); !r) return r;
            at += static_cast<std::uint64_t>(n);
        }
        return {};
    }
    IoResult<std::size_t> read_at(std::uint64_t at, std::span<std::uint8_t> out) const override {
        if (at >= m_size) return 0;
        // With 100 bytes stored, a read at 90 into a 16-byte buffer wants 10.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), m_size - at));
        for (std::size_t got = 0; got < want;) {
            // Both the target and the file offset move by got, so a short read is continued until
            // all wanted bytes are there.
            const ssize_t n = ::pread(m_fd, out.data() + got, want - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(IoError::from_errno(errno));
            if (n == 0) return std::unexpected(IoError::fill_whole_buffer());
            got += static_cast<std::size_t>(n);
        }
        return want;
    }

private:
    int m_fd;
    std::uint64_t m_size = 0;
};

}  // namespace

std::unique_ptr<ScratchFile> memory_scratch() { return std::make_unique<MemoryScratch>(); }

IoResult<std::unique_ptr<ScratchFile>> unnamed_scratch_in(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // These errors can mean that the kernel or file system does not support O_TMPFILE. If the
    // folder itself is missing, the second attempt fails as well and its error is returned below.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
        // A file system without unnamed files: a named one, unlinked before anyone can rely on its name.
        std::string name = folder + "/.fendra-scratch-XXXXXX";
        // Replaces the X characters in place, so name then holds the real path that unlink needs.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0 && ::unlink(name.c_str()) != 0) {
            // Saved before the close, which may overwrite errno.
            const int e = errno;
            ::close(fd);
            return std::unexpected(IoError::from_errno(e));
        }
    }
    // Reports the error of whichever attempt came last.
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    return std::make_unique<FileScratch>(fd);
}

}  // namespace fendra::directory
