/*
 * Turns component names into directory calls for one segment. Each file method takes its path from
 * the metadata record, passes it to the directory and wraps a failure in a FendraError, so callers
 * handle one error type.
 */
#include "fendra/src/index/segment.hpp"

#include <vector>

namespace fendra {

FendraResult<directory::FileWriteHandle> Segment::open_write(segment::SegmentComponent component) const {
    auto handle = m_directory->open_write(relative_path(component));
    if (!handle) return std::unexpected(FendraError(std::move(handle).error()));
    return std::move(*handle);
}

FendraResult<void> Segment::announce_writes(std::span<const segment::SegmentComponent> components) const {
    std::vector<std::string> paths;
    paths.reserve(components.size());
    for (const segment::SegmentComponent component : components) paths.push_back(relative_path(component));
    if (auto announced = m_directory->announce_writes(paths); !announced)
        return std::unexpected(FendraError(std::move(announced).error()));
    return {};
}

FendraResult<FileSlice> Segment::open_read(segment::SegmentComponent component) const {
    auto slice = m_directory->open_read(relative_path(component));
    if (!slice) return std::unexpected(FendraError(std::move(slice).error()));
    return std::move(*slice);
}

// The receiver is const and keeps its old record, so the caller has to continue with the returned
// Segment, which shares the directory, to work with the new count.
Segment Segment::with_max_doc(std::uint32_t max_doc) const {
    return Segment(m_directory, m_schema, m_settings, m_meta.with_max_doc(max_doc));
}

}  // namespace fendra
