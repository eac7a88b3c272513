#pragma once
// OpenedTable: the parts of a table that reading needs whatever its value kind (layout in writer.hpp), and the
// narrowing of a key range to the run of blocks that can hold it. Dictionary (dictionary.hpp) is the typed face.
//
// Opening reads the footer and the index only; data blocks are read when a lookup or a stream needs them. Every
// offset that comes from the file is cut with a checked slice, so a damaged footer or index is an error value.
#include <cstdint>
#include <optional>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-fst/src/raw/key_bound.hpp"
#include "fendra-sstable/src/sstable_index.hpp"

namespace fendra::sstable {

using fst::KeyBound;

// Where a stream over a key range starts: the bytes of its blocks, and the ordinal of the key just before the first
// of them (none when the run starts at ordinal 0).
struct StreamStart {
    SharedBytes region;
    std::optional<std::uint64_t> ordinal_before;
};

class OpenedTable {
public:
    // Errors: a file shorter than its footer or index length field, "failed to fill whole buffer"; an unknown
    // version (kind Other), "Unsuported sstable version, expected one of [2, 3], found N"; a damaged index, "SSTable
    // corruption"; an index offset outside the file, an InvalidData error of the checked cut.
    [[nodiscard]] static IoResult<OpenedTable> open(const FileSlice& file);

    [[nodiscard]] std::uint64_t num_terms() const noexcept { return m_num_terms; }
    [[nodiscard]] const SSTableIndex& index() const noexcept { return m_index; }
    // Bytes 0 .. index offset: every block and the end marker.
    [[nodiscard]] const FileSlice& data() const noexcept { return m_data; }

    // The blocks that can hold keys within the bounds; with a limit, at least that many keys from the lower bound
    // on (the run may hold more). An empty slice when the lower bound is above every key.
    [[nodiscard]] IoResult<FileSlice> file_slice_for_range(const KeyBound& lower, const KeyBound& upper,
                                                           std::optional<std::uint64_t> limit) const;
    [[nodiscard]] IoResult<StreamStart> stream_start(const KeyBound& lower, const KeyBound& upper,
                                                     std::optional<std::uint64_t> limit) const;
    // The bytes of one block, cut with a checked slice.
    [[nodiscard]] IoResult<SharedBytes> read_block(const BlockAddr& addr) const;

private:
    OpenedTable(FileSlice data, SSTableIndex index, std::uint64_t num_terms)
        : m_data(std::move(data)), m_index(std::move(index)), m_num_terms(num_terms) {}

    FileSlice m_data;
    SSTableIndex m_index;
    std::uint64_t m_num_terms;
};

}  // namespace fendra::sstable
