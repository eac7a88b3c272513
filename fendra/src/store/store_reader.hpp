#pragma once
// StoreReader: reads the document store written by store_writer.hpp. Opening checks the doc-store footer, splits the
// block area from the skip index and opens the skip index; a document read seeks its block in the skip index, takes
// the decompressed block from a least-recently-used cache (or reads and decompresses it and caches it) and hands
// the document's bytes out as a slice of that block, without copying.
//
// A reader is a cheap handle: copies share the skip index, the cache and the counters, and may be used from any
// thread. The cache lock is held only around the lookup and the insert, never while reading or decompressing, so two
// threads that miss on one block may both decompress it (the second insert replaces the first).
//
// Nothing read from the file is trusted: truncation, a bad version or compressor id, a checkpoint outside the block
// area, a bad LZ4 length, a block shorter than its table give errors, never a read out of bounds or an allocation
// the stored bytes cannot justify.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "fendra-common/src/alive_bitset.hpp"
#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/schema/value.hpp"
#include "fendra/src/store/footer.hpp"
#include "fendra/src/store/index/skip_index.hpp"

namespace fendra::store {

// What a searcher's reader caches per segment.
constexpr std::size_t kDocStoreCacheNumBlocks = 100;

struct CacheCounters {
    std::uint64_t cache_hits = 0;
    std::uint64_t cache_misses = 0;
    friend bool operator==(const CacheCounters&, const CacheCounters&) = default;
};

struct StoreSpaceUsage {
    std::size_t data_usage = 0;        // the block area
    std::size_t offset_usage = 0;      // the skip index
};

class AliveDocIterator;

class StoreReader {
public:
    // The store's bytes with the file footer already removed. `cache_num_blocks` 0 means no cache: every read
    // decompresses again (and counts a miss).
    [[nodiscard]] static IoResult<StoreReader> open(const FileSlice& store_file, std::size_t cache_num_blocks);

    // The decompressed block of a checkpoint, through the cache.
    [[nodiscard]] IoResult<SharedBytes> read_block(const Checkpoint& checkpoint) const;

    // The serialised bytes of a document. An id the skip index cannot place: InvalidArgument
    // "Failed to lookup Doc #<id>."; a failed block read: IoError; a damaged block: see document_block.hpp.
    [[nodiscard]] FendraResult<SharedBytes> get_document_bytes(std::uint32_t doc_id) const;
    // The same, deserialised.
    [[nodiscard]] FendraResult<Document> get(std::uint32_t doc_id) const;

    // A document read in steps, for callers that read several at once (the hits of a search, over many stores):
    // each step asks for the memory the next one reads, so calling one step for every document before the next
    // overlaps their waits. locate finds the block (as get_document_bytes does, same errors) and asks for its
    // last bytes; prefetch_table reads the block's document count and asks for the document's offsets; then
    // document_bytes gives what get_document_bytes gives.
    struct Located {
        SharedBytes block;
        std::uint32_t position = 0;  // of the document in its block
    };
    [[nodiscard]] FendraResult<Located> locate(std::uint32_t doc_id) const;
    static void prefetch_table(const Located& located) noexcept;
    [[nodiscard]] static FendraResult<SharedBytes> document_bytes(const Located& located);

    // Every document that `alive` keeps (all without it), in id order, as serialised bytes or an error.
    [[nodiscard]] AliveDocIterator iter_alive_docs(const AliveBitSet* alive) const;

    // The layer-0 checkpoints, one per block, in order.
    [[nodiscard]] CheckpointIterator block_checkpoints() const;
    [[nodiscard]] DocStoreCompressor decompressor() const noexcept;
    // The block area: every byte before the skip index (what stacking copies unchanged).
    [[nodiscard]] const FileSlice& block_data() const noexcept;
    [[nodiscard]] const SkipIndex& skip_index() const noexcept;

    [[nodiscard]] CacheCounters cache_counters() const noexcept;
    [[nodiscard]] StoreSpaceUsage space_usage() const noexcept;

    struct Inner;

private:
    explicit StoreReader(std::shared_ptr<Inner> inner) : m_inner(std::move(inner)) {}
    std::shared_ptr<Inner> m_inner;
};

// The raw walk over a store's alive documents, each block read once (what merges rely on). It covers the ids from 0
// to the end of the last checkpoint. A block that cannot be read gives IoError "error when reading block in doc
// store" (with the read's error kind) for each alive document of that block, and the walk goes on; checkpoints that
// leave a gap in the ids give DataCorruption and end the walk.
class AliveDocIterator {
public:
    [[nodiscard]] std::optional<FendraResult<SharedBytes>> next();

private:
    friend class StoreReader;
    AliveDocIterator(StoreReader reader, const AliveBitSet* alive);
    void move_to_next_checkpoint();

    StoreReader m_reader;
    const AliveBitSet* m_alive;
    CheckpointIterator m_checkpoints;
    std::uint32_t m_end = 0;       // one past the last document id
    std::uint32_t m_doc = 0;       // next id to look at
    std::uint32_t m_position = 0;  // of m_doc in the current block
    std::optional<Checkpoint> m_current;
    IoResult<SharedBytes> m_block = SharedBytes();
    bool m_ended = false;
};

}  // namespace fendra::store
