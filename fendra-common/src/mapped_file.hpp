#pragma once
// map_file_read_only: a whole file as SharedBytes over a read-only memory map. The map is released when the last
// SharedBytes (and every FileSlice over it) is gone. An empty file gives the empty buffer (nothing to map).
#include <string>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"

namespace fendra {

[[nodiscard]] IoResult<SharedBytes> map_file_read_only(const std::string& path);

}  // namespace fendra
