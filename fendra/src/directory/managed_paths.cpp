/*
 * Converts the managed set to JSON text and back in memory, all or nothing: one bad name or
 * element fails the whole call, so a caller never gets a partial list.
 */
#include "fendra/src/directory/managed_paths.hpp"

#include "fendra-common/src/json_reader.hpp"
#include "fendra-common/src/json_record.hpp"
#include "fendra-common/src/json_writer.hpp"

#include "fendra/src/directory/utf8.hpp"

namespace fendra::directory {

std::expected<std::vector<std::uint8_t>, IoError> render_managed_paths(const ManagedPaths& paths) {
    std::string out = "[";
    bool first = true;
    for (const std::string& path : paths) {
        // Checked before the name reaches the JSON text; the text built so far is dropped on
        // failure.
        if (!is_valid_utf8(path)) return std::unexpected(IoError(IoErrorKind::InvalidData, "path contains invalid UTF-8 characters"));
        if (!first) out += ',';
        first = false;
        json::write_string(out, path);
    }
    out += "]\n";
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::expected<std::vector<std::string>, std::string> parse_managed_paths(const std::string& text) {
    auto value = json::parse(text);
    if (!value) return std::unexpected(value.error().display());
    const auto* array = value->as_array();
    // Well-formed JSON of another shape, such as {} or null, is an error too, not an empty list.
    if (!array) return std::unexpected(json::invalid_type(*value, "a sequence").display());
    std::vector<std::string> paths;
    paths.reserve(array->size());
    for (const json::Value& element : *array) {
        auto path = json::read_string(element);
        if (!path) return std::unexpected(path.error().display());
        paths.push_back(std::move(*path));
    }
    // Order and repeats are kept: ["a","a"] gives two entries.
    return paths;
}

}  // namespace fendra::directory
