#pragma once
// Opening and reading a file the program keeps for itself (an index's metadata, a settings file), where whatever
// sits under the name may not be what the program wrote there: a FIFO, a device, a folder, a link to /dev/zero, a
// file grown to gigabytes.
//
// open_regular_file opens for reading without ever waiting: O_NONBLOCK makes a FIFO with no writer and a device
// open at once (or fail) instead of blocking the caller for good; then fstat, and anything but a regular file is
// refused. A link is followed, so the kind checked is its target's, unless the caller refuses links
// (Links::refuse: O_NOFOLLOW, and a link under the name is the system's ELOOP), as a program does for a file that
// it alone makes and that must never read or let it write another file in its place. The descriptor is left
// blocking again (a regular file reads the same either way) and is closed with the handle.
//
// read_regular_file reads such a file whole, but only one of at most `max_bytes`: the size is checked before a
// byte is read, and a file that grows past it while being read is refused as well, so no name makes the reader
// hold more than max_bytes + 1 bytes.
//
// Errors: the system's for the open or a read (NotFound for a missing name or a missing folder on the way: ENOENT
// or ENOTDIR), InvalidInput "not a regular file (a FIFO)" and the like, InvalidData "file of N bytes is larger
// than the limit of M bytes".
#include <cstdint>
#include <string>
#include <vector>

#include "fendra-common/src/io_error.hpp"

namespace fendra {

class RegularFile {
public:
    RegularFile(int fd, std::uint64_t size) noexcept : m_fd(fd), m_size(size) {}
    RegularFile(RegularFile&& other) noexcept : m_fd(other.m_fd), m_size(other.m_size) { other.m_fd = -1; }
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    [[nodiscard]] int fd() const noexcept { return m_fd; }
    // The size fstat gave when the file was opened.
    [[nodiscard]] std::uint64_t size() const noexcept { return m_size; }

private:
    int m_fd;
    std::uint64_t m_size;
};

enum class Links { follow, refuse };

[[nodiscard]] IoResult<RegularFile> open_regular_file(const std::string& path, Links links = Links::follow);

[[nodiscard]] IoResult<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes,
                                                      Links links = Links::follow);
[[nodiscard]] IoResult<std::vector<std::uint8_t>> read_regular_file_bytes(const std::string& path, std::uint64_t max_bytes,
                                                                          Links links = Links::follow);

// True for the errors of a name that holds nothing (ENOENT, ENOTDIR): the file is absent, not damaged.
[[nodiscard]] bool is_missing_file(const IoError& error) noexcept;
// True for the error of a link opened with Links::refuse (ELOOP).
[[nodiscard]] bool is_refused_link(const IoError& error) noexcept;

}  // namespace fendra
