#pragma once
// StoreWriter: writes the document store of one segment, documents in id order.
//
// Store file (one per segment, ".store", or ".store.temp" for the first pass of a sorted segment), little-endian:
//   block area   the stored blocks back to back, in document order; the first at offset 0 (compressors.hpp gives a
//                stored block's form, document_block.hpp the uncompressed block's)
//   skip index   one checkpoint per block in layers (index/skip_index_builder.hpp), at the footer's offset
//   footer       the 28-byte DocStoreFooter (footer.hpp): version 1, the skip index's offset, the compressor id
//   file footer  added by the managed directory when the output is terminated, removed again when it is opened
//
// Documents are serialised straight into the open block. After each document the block is sent when its bytes
// plus 8 per document exceed `block_size`, so a block ends a little above the target, always holds at least one
// document, and a document never spans two blocks.
//
// With `dedicated_thread` the block compressor runs on the thread "docstore-compressor-thread", fed through a
// channel of at most 3 messages (a sender waits while it is full, which bounds the queued memory to about three
// blocks); each block is copied once into its message. The thread's first I/O error ends it, leaving the file
// unfinished; the writer learns of it at its next send (the join's result) or at `close`.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra/src/directory/writer.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/schema/value.hpp"
#include "fendra/src/store/footer.hpp"
#include "fendra/src/store/store_reader.hpp"

namespace fendra::store {

class BlockCompressor;
class CompressorThread;

constexpr std::size_t kDefaultDocStoreBlockSize = 16384;
// The logical name of the compressor thread (the OS sees it cut to 15 characters).
inline constexpr const char* kCompressorThreadName = "docstore-compressor-thread";

enum class CompressorThreadMode { SameThread, Dedicated };

class StoreWriter {
public:
    // Fails only when the compressor thread cannot start (the system's error); no writer is made then.
    [[nodiscard]] static IoResult<StoreWriter> create(directory::FileWriteHandle output, DocStoreCompressor compressor,
                                                      std::size_t block_size, CompressorThreadMode mode);
    StoreWriter(StoreWriter&&) noexcept;
    StoreWriter& operator=(StoreWriter&&) noexcept;
    // Dropped without `close`: the thread is told to stop and joined; the file stays unfinished.
    ~StoreWriter();

    // Appends the document's stored fields. A document that cannot be serialised leaves the open block as it was.
    [[nodiscard]] IoResult<void> store_document(const Document& document, const Schema& schema);
    // Appends already serialised document bytes unchanged (re-sorting a store, merging).
    [[nodiscard]] IoResult<void> store_bytes(std::span<const std::uint8_t> document_bytes);
    // Sends the open block, then appends every block of another store without recompressing them.
    [[nodiscard]] IoResult<void> stack(const StoreReader& reader);
    // Sends the open block and finishes the file; the result of the whole store.
    [[nodiscard]] IoResult<void> close() &&;

    // The open block's buffers (capacity of the block bytes + 4 x capacity of the offsets); queued blocks and the
    // compressor's own buffers are not counted.
    [[nodiscard]] std::size_t mem_usage() const noexcept;
    [[nodiscard]] std::uint32_t num_docs_in_current_block() const noexcept { return m_num_docs_in_current_block; }
    // The compressor of the blocks this writer emits (a merge stacks only stores written with the same one).
    [[nodiscard]] DocStoreCompressor compressor() const noexcept { return m_compressor; }

private:
    StoreWriter(DocStoreCompressor compressor, std::size_t block_size);
    [[nodiscard]] IoResult<void> flush_check();
    [[nodiscard]] IoResult<void> send_current_block();

    DocStoreCompressor m_compressor;
    std::size_t m_block_size;
    std::uint32_t m_num_docs_in_current_block = 0;
    std::vector<std::uint8_t> m_current_block;
    std::vector<std::uint32_t> m_doc_pos;
    // Exactly one of the two is set.
    std::unique_ptr<BlockCompressor> m_same_thread;
    std::unique_ptr<CompressorThread> m_thread;
};

}  // namespace fendra::store
