#include "fendra-common/src/mapped_file.hpp"

#include "fendra-common/src/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fendra {
namespace {

// The live maps of files, by start address: release_mapped_pages acts only inside one of them.
class MapRegistry {
public:
    // Never destroyed: a map held by a static object may outlive any static registry.
    static MapRegistry& instance() {
        static MapRegistry* const registry = new MapRegistry;
        return *registry;
    }
    void add(const void* address, std::size_t len) {
        const std::lock_guard lock(m_mutex);
        m_maps[reinterpret_cast<std::uintptr_t>(address)] = len;
    }
    void remove(const void* address) {
        const std::lock_guard lock(m_mutex);
        m_maps.erase(reinterpret_cast<std::uintptr_t>(address));
    }
    // Under the lock, so that no map is released (and its addresses reused) while its pages are given back.
    void release(std::uintptr_t from, std::uintptr_t to) {
        const std::lock_guard lock(m_mutex);
        auto it = m_maps.upper_bound(from);
        if (it == m_maps.begin()) return;
        --it;
        const std::uintptr_t map_end = it->first + it->second;
        if (from >= map_end) return;
        to = std::min(to, map_end);
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        // Whole pages only: the partial pages at both ends may hold bytes someone still reads.
        const std::uintptr_t first = (from + page - 1) / page * page;
        const std::uintptr_t last = to / page * page;
        if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }

private:
    std::mutex m_mutex;
    std::map<std::uintptr_t, std::size_t> m_maps;
};

struct Mapping {
    void* address = nullptr;
    std::size_t len = 0;
    Mapping(void* a, std::size_t l) : address(a), len(l) { MapRegistry::instance().add(a, l); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        MapRegistry::instance().remove(address);
        ::munmap(address, len);
    }
};

}  // namespace

void release_mapped_pages(const std::uint8_t* data, std::size_t len) noexcept {
    if (data == nullptr || len == 0) return;
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    MapRegistry::instance().release(from, from + len);
}

IoResult<SharedBytes> map_file_read_only(const std::string& path) {
    // A FIFO or a device under the name is refused, never waited on or mapped (regular_file.hpp).
    auto file = open_regular_file(path);
    if (!file) return std::unexpected(std::move(file).error());
    const auto len = static_cast<std::size_t>(file->size());
    if (len == 0) return SharedBytes();
    const int fd = file->fd();
    void* address = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, 0);
    const int code = errno;
    // The map keeps its own reference to the file: the descriptor closes with `file`.
    if (address == MAP_FAILED) return std::unexpected(IoError::from_errno(code));
    auto mapping = std::make_shared<const Mapping>(address, len);
    return SharedBytes::from_owner(std::move(mapping), static_cast<const std::uint8_t*>(address), len);
}

}  // namespace fendra
