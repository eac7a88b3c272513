#pragma once
// Every path a directory hands to the file system is a single file name inside the index folder. Names come from
// the engine and from ".managed.json", which is outside input: a name with a separator, "." or ".." could make
// garbage collection delete a file outside the index, so such names are refused before any system call.
#include <string_view>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"

namespace fendra::directory {

[[nodiscard]] bool is_plain_file_name(std::string_view path);
[[nodiscard]] IoError not_a_plain_file_name(std::string_view path);

}  // namespace fendra::directory
