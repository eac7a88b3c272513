#include "fendra-common/src/mapped_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fendra {
namespace {

struct Mapping {
    void* address = nullptr;
    std::size_t len = 0;
    Mapping(void* a, std::size_t l) : address(a), len(l) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() { ::munmap(address, len); }
};

}  // namespace

IoResult<SharedBytes> map_file_read_only(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return std::unexpected(IoError::from_errno(code));
    }
    const auto len = static_cast<std::size_t>(info.st_size);
    if (len == 0) {
        ::close(fd);
        return SharedBytes();
    }
    void* address = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, 0);
    const int code = errno;
    ::close(fd);  // the map keeps its own reference to the file
    if (address == MAP_FAILED) return std::unexpected(IoError::from_errno(code));
    auto mapping = std::make_shared<const Mapping>(address, len);
    return SharedBytes::from_owner(std::move(mapping), static_cast<const std::uint8_t*>(address), len);
}

}  // namespace fendra
