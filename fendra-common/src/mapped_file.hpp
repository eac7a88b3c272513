#pragma once
// map_file_read_only: a whole file as SharedBytes over a read-only memory map. The map is released when the last
// SharedBytes (and every FileSlice over it) is gone. An empty file gives the empty buffer (nothing to map).
//
// release_mapped_pages: a reader that goes through a file once, front to back (a merge reading its inputs), gives
// back the pages behind it. Every page it has touched stays in the process's resident memory until the map goes,
// so without this a merge holds as much of its inputs as it has read, which grows with the segments it merges.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"

namespace fendra {

[[nodiscard]] IoResult<SharedBytes> map_file_read_only(const std::string& path);

// The whole pages of data .. data + len that lie in a map made by map_file_read_only stop counting as the
// process's: the next read of them finds the same bytes again (from the system's file cache, or the file, which
// an index never changes in place). Bytes that are not in such a map (a heap buffer) are left as they are. A hint:
// it cannot fail, and it never changes what any reader sees.
void release_mapped_pages(const std::uint8_t* data, std::size_t len) noexcept;

}  // namespace fendra
