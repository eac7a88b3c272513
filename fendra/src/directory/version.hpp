#pragma once
// The version record that every index file footer carries: the engine release and the on-disk index format that
// wrote the file. Only the format number decides whether a file can be read.
#include <cstdint>
#include <string>

namespace fendra::directory {

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::uint32_t index_format_version = 0;

    friend bool operator==(const Version&, const Version&) = default;
};

// Files are always written with this release and format 6.
inline constexpr Version LIBRARY_VERSION{0, 22, 1, 6};

// Index formats this engine reads: 4 up to the current 6.
struct SupportedFormatVersions {
    std::uint32_t oldest;
    std::uint32_t current;
    [[nodiscard]] constexpr bool contains(std::uint32_t format) const { return format >= oldest && format <= current; }
};
inline constexpr SupportedFormatVersions SUPPORTED_FORMAT_VERSIONS{4, 6};

// Compact JSON, keys in declaration order: {"major":0,"minor":22,"patch":1,"index_format_version":6}.
[[nodiscard]] std::string version_to_json(const Version& version);

}  // namespace fendra::directory
