#pragma once
// Segment: one segment of an index as its writers and readers reach it: the index's directory (the managed one in an
// index folder, so every file written is registered before it is created), schema and settings, and the segment's
// metadata record. Copies are cheap and share all four.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fendra-common/src/file_slice.hpp"
#include "fendra/src/directory/directory.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index_meta.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/segment/segment_meta.hpp"

namespace fendra {

class Segment {
public:
    Segment(std::shared_ptr<const directory::Directory> directory, Schema schema, IndexSettings settings,
            segment::SegmentMeta meta)
        : m_directory(std::move(directory)),
          m_schema(std::move(schema)),
          m_settings(std::move(settings)),
          m_meta(std::move(meta)) {}

    [[nodiscard]] const directory::Directory& directory() const noexcept { return *m_directory; }
    [[nodiscard]] const std::shared_ptr<const directory::Directory>& shared_directory() const noexcept {
        return m_directory;
    }
    [[nodiscard]] const Schema& schema() const noexcept { return m_schema; }
    [[nodiscard]] const IndexSettings& settings() const noexcept { return m_settings; }
    [[nodiscard]] const segment::SegmentMeta& meta() const noexcept { return m_meta; }
    [[nodiscard]] const segment::SegmentId& id() const noexcept { return m_meta.id(); }

    // The segment id followed by the component's suffix.
    [[nodiscard]] std::string relative_path(segment::SegmentComponent component) const {
        return m_meta.relative_path(component);
    }
    // The component's file, new (OpenWriteError when it cannot be created, or exists already).
    [[nodiscard]] FendraResult<directory::FileWriteHandle> open_write(segment::SegmentComponent component) const;
    // Announces the components about to be written (Directory::announce_writes), so that the index records their
    // files in one step before the first is created.
    [[nodiscard]] FendraResult<void> announce_writes(std::span<const segment::SegmentComponent> components) const;
    // The component's file (OpenReadError when it is missing or unreadable).
    [[nodiscard]] FendraResult<FileSlice> open_read(segment::SegmentComponent component) const;

    // The same segment whose record carries its final document count (the record must have no deletes yet).
    [[nodiscard]] Segment with_max_doc(std::uint32_t max_doc) const;

private:
    std::shared_ptr<const directory::Directory> m_directory;
    Schema m_schema;
    IndexSettings m_settings;
    segment::SegmentMeta m_meta;
};

}  // namespace fendra
