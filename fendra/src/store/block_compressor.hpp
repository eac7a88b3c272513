#pragma once
// BlockCompressor: the part of a store writer that owns the store file. It compresses each finished block, appends
// it to the block area, records the block's checkpoint, appends whole stores unchanged (stacking, for merges) and
// finishes the file with the skip index and the doc-store footer. It runs on the writer's thread or alone on the
// writer's compressor thread; only it touches the file, the skip index builder and the byte counter.
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra/src/directory/writer.hpp"
#include "fendra/src/store/footer.hpp"
#include "fendra/src/store/index/skip_index_builder.hpp"
#include "fendra/src/store/store_reader.hpp"

namespace fendra::store {

class BlockCompressor {
public:
    static constexpr std::size_t kStackPieceBytes = 256u << 10;

    BlockCompressor(directory::FileWriteHandle output, DocStoreCompressor compressor)
        : m_output(std::move(output)), m_compressor(compressor) {}

    // Compresses one uncompressed block (documents, offset table and count) and appends it. `num_docs_in_block`
    // must be above 0 (a fault: "assertion failed: num_docs_in_block > 0").
    [[nodiscard]] IoResult<void> compress_block_and_write(std::span<const std::uint8_t> block,
                                                          std::uint32_t num_docs_in_block);

    // Appends another store's whole block area unchanged and its checkpoints shifted behind ours; the source must
    // use this writer's compressor. The area is copied kStackPieceBytes at a time, and the pages of a memory-mapped
    // source are given back behind the copy (release_mapped_pages), so that a merge does not keep its inputs'
    // whole stores resident. A source whose checkpoints do not start at 0, leave gaps, or do not end with its
    // block area, or whose ids would overflow, is refused (InvalidData) before anything is written.
    [[nodiscard]] IoResult<void> stack(const StoreReader& reader);

    // Writes the skip index and the footer, flushes and terminates the file.
    [[nodiscard]] IoResult<void> close() &&;

    [[nodiscard]] std::uint64_t written_bytes() const noexcept { return m_output.written_bytes(); }
    [[nodiscard]] std::uint32_t first_doc_in_block() const noexcept { return m_first_doc_in_block; }

private:
    directory::ByteCountingWriter m_output;
    DocStoreCompressor m_compressor;
    SkipIndexBuilder m_skip_index;
    std::vector<std::uint8_t> m_intermediary;
    std::uint32_t m_first_doc_in_block = 0;
};

}  // namespace fendra::store
