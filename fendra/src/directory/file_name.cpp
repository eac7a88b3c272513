/*
 * Judges by text alone, without touching the disk, whether a path is one file name, and builds the
 * InvalidInput error for a path that is not.
 */
#include "fendra/src/directory/file_name.hpp"

#include "fendra-common/src/debug_text.hpp"
#include "fendra/src/error/directory_errors.hpp"

namespace fendra::directory {

bool is_plain_file_name(std::string_view path) {
    if (path.empty() || path == "." || path == "..") return false;
    // A NUL would cut the name short once it is passed on as a C string.
    return path.find('/') == std::string_view::npos && path.find('\0') == std::string_view::npos;
}

IoError not_a_plain_file_name(std::string_view path) {
    return IoError(IoErrorKind::InvalidInput,
                   "path " + debug_quoted(path) + " is not a single file name inside the index folder");
}

}  // namespace fendra::directory
