/*
 * Opens a path only if it names a regular file, and reads such files whole under a byte limit.
 * open_regular_file opens first and then checks the descriptor, handing back a RegularFile that
 * owns it; both read functions go through read_whole and differ in the buffer type. The last two
 * functions classify the system error codes of a failed open.
 */
#include "fendra-common/src/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace fendra {

namespace {

// What stands under the name, for the refusal's text.
const char* kind_of_file(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

IoError too_large(std::uint64_t size, std::uint64_t max_bytes) {
    return IoError::invalid_data("file of " + std::to_string(size) + " bytes is larger than the limit of " +
                                 std::to_string(max_bytes) + " bytes");
}

template <typename Buffer>
IoResult<Buffer> read_whole(const std::string& path, std::uint64_t max_bytes, Links links) {
    auto file = open_regular_file(path, links);
    if (!file) return std::unexpected(std::move(file).error());
    // Refused before the buffer is allocated, so a file already too large costs no memory.
    if (file->size() > max_bytes) return std::unexpected(too_large(file->size(), max_bytes));
    Buffer out;
    // One byte past the size seen, so a file that grew is read far enough to tell.
    out.resize(static_cast<std::size_t>(file->size()) + 1);
    std::size_t filled = 0;
    for (;;) {
        // A full buffer must grow before the next read: a read with no room returns 0, which the
        // loop takes for the end of the file. With size 10 and limit 10 the buffer holds 11 bytes:
        // an unchanged file ends at 10, while one that grew fills all 11 and is refused.
        if (filled == out.size()) {
            if (filled > max_bytes) return std::unexpected(too_large(filled, max_bytes));
            out.resize(std::min<std::uint64_t>(max_bytes + 1, out.size() * 2 + 4096));
        }
        const ssize_t n = ::read(file->fd(), out.data() + filled, out.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(IoError::from_errno(errno));
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > max_bytes) return std::unexpected(too_large(filled, max_bytes));
    out.resize(filled);
    return out;
}

}  // namespace

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        // Leaving -1 in `other` keeps its destructor from closing the descriptor now owned here.
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (m_fd >= 0) ::close(m_fd);
}

IoResult<RegularFile> open_regular_file(const std::string& path, Links links) {
    const int no_follow = links == Links::refuse ? O_NOFOLLOW : 0;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before its type could be checked.
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | no_follow);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    struct stat info {};
    // Asks about the open descriptor, not the path, so the answer holds for the file actually read
    // even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close may overwrite errno.
        const int code = errno;
        ::close(fd);
        return std::unexpected(IoError::from_errno(code));
    }
    RegularFile file(fd, static_cast<std::uint64_t>(info.st_size));  // closes the descriptor on every refusal below
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(IoError::invalid_input(std::string("not a regular file (") + kind_of_file(info.st_mode) + ")"));
    }
    // O_NONBLOCK was needed for the open alone; it is cleared here and the other status flags are
    // kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(IoError::from_errno(errno));
    return file;
}

IoResult<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes, Links links) {
    return read_whole<std::string>(path, max_bytes, links);
}

IoResult<std::vector<std::uint8_t>> read_regular_file_bytes(const std::string& path, std::uint64_t max_bytes, Links links) {
    return read_whole<std::vector<std::uint8_t>>(path, max_bytes, links);
}

bool is_missing_file(const IoError& error) noexcept {
    const auto code = error.os_code();
    // ENOTDIR means that a parent in the path is not a folder, so nothing can stand under the
    // name.
    return code && (*code == ENOENT || *code == ENOTDIR);
}

bool is_refused_link(const IoError& error) noexcept {
    const auto code = error.os_code();
    // An open with O_NOFOLLOW gives ELOOP when the last path component is a symbolic link; too
    // many links along the path give the same code.
    return code && *code == ELOOP;
}

}  // namespace fendra
