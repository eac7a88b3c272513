#pragma once
// A composite file packs one independent byte section per (field, idx) and ends with a table of their ranges.
//
// Body layout (the managed directory adds the file footer after it and strips it on reading), little-endian:
//   sections      the sections' bytes, back to back, in the order they were started
//   table         VInt n, then per section in the same order:
//                   VInt  start offset minus the previous section's start (the first minus 0)
//                   u32   field
//                   VInt  idx
//   table length  u32   bytes of the table (the length field itself not counted)
// A section ends where the next one starts; the last one ends where the table starts, so empty sections cost
// only their table entry.
#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra/src/directory/writer.hpp"

namespace fendra::directory {

struct FileAddr {
    std::uint32_t field = 0;
    std::uint64_t idx = 0;
    friend bool operator==(const FileAddr&, const FileAddr&) = default;
};

struct FileAddrHash {
    std::size_t operator()(const FileAddr& a) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{a.field} << 32) ^ a.idx ^ (a.idx >> 32));
    }
};

class CompositeWrite {
public:
    explicit CompositeWrite(FileWriteHandle file) : m_writer(std::move(file)) {}

    // Starting one address twice in a file is a programming fault and stops the program.
    [[nodiscard]] ByteCountingWriter& start_field(std::uint32_t field, std::uint64_t idx);
    [[nodiscard]] ByteCountingWriter& for_field(std::uint32_t field) { return start_field(field, 0); }
    // Writes the table and its length, then flushes and terminates the file.
    [[nodiscard]] std::expected<void, IoError> close() &&;

private:
    ByteCountingWriter m_writer;
    std::vector<std::pair<FileAddr, std::uint64_t>> m_offsets;
};

class CompositeFile {
public:
    // Reads the table only; the sections stay unread. Corrupt tables are errors, never reads out of bounds.
    [[nodiscard]] static std::expected<CompositeFile, IoError> open(const FileSlice& body);

    [[nodiscard]] std::optional<FileSlice> open_read(std::uint32_t field, std::uint64_t idx = 0) const;
    [[nodiscard]] const FileSlice& sections() const { return m_data; }

private:
    CompositeFile(FileSlice data, std::unordered_map<FileAddr, std::pair<std::uint64_t, std::uint64_t>, FileAddrHash> ranges)
        : m_data(std::move(data)), m_ranges(std::move(ranges)) {}

    FileSlice m_data;
    std::unordered_map<FileAddr, std::pair<std::uint64_t, std::uint64_t>, FileAddrHash> m_ranges;
};

}  // namespace fendra::directory
