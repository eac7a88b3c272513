/*
 * Writes a version record as compact JSON by hand; the values are unsigned integers, so nothing
 * needs escaping.
 */
#include "fendra/src/directory/version.hpp"

namespace fendra::directory {

std::string version_to_json(const Version& v) {
    return "{\"major\":" + std::to_string(v.major) + ",\"minor\":" + std::to_string(v.minor) +
           ",\"patch\":" + std::to_string(v.patch) + ",\"index_format_version\":" +
           std::to_string(v.index_format_version) + "}";
}

}  // namespace fendra::directory
