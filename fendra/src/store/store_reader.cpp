// Reader of the document store; the format is in store_writer.hpp, document_block.hpp and index/.
#include "fendra/src/store/store_reader.hpp"

#include <atomic>
#include <mutex>
#include <string>

#include "fendra-common/src/lru_cache.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/binary_document.hpp"
#include "fendra/src/store/compressors.hpp"
#include "fendra/src/store/document_block.hpp"

namespace fendra::store {

// State shared by each copy of a reader. After open only the cache and the counters change; the
// mutex guards the cache alone, while the counters are atomic because misses are counted outside
// the lock.
struct StoreReader::Inner {
    DocStoreCompressor compressor = DocStoreCompressor::Lz4;
    FileSlice data = FileSlice::empty();
    SkipIndex skip_index;
    StoreSpaceUsage space;
    std::optional<std::mutex> cache_mutex;
    std::optional<LruCache<std::uint64_t, SharedBytes>> cache;
    std::atomic<std::uint64_t> cache_hits{0};
    std::atomic<std::uint64_t> cache_misses{0};

    Inner(DocStoreCompressor c, FileSlice d, SkipIndex s) : compressor(c), data(std::move(d)), skip_index(std::move(s)) {}
};

IoResult<StoreReader> StoreReader::open(const FileSlice& store_file, std::size_t cache_num_blocks) {
    auto [footer, body] = TRY(doc_store_footer_extract(store_file));
    // The offset comes from the file, so it is compared with the body before it is used as a split
    // point. An offset equal to the body's length passes and leaves no bytes for the skip index.
    if (footer.offset > body.len()) {
        return std::unexpected(IoError::invalid_data("doc store footer: skip index offset " +
                                                     std::to_string(footer.offset) + " past the " +
                                                     std::to_string(body.len()) + " bytes before the footer"));
    }
    auto [data, skip_bytes] = body.split(static_cast<std::size_t>(footer.offset));
    SkipIndex skip_index = TRY(SkipIndex::open(TRY(skip_bytes.read_bytes())));
    auto inner = std::make_shared<Inner>(footer.compressor, std::move(data), std::move(skip_index));
    // The length is read from inner because data was moved into it on the line before.
    inner->space = {inner->data.len(), skip_bytes.len()};
    if (cache_num_blocks > 0) {
        // The mutex and the cache are created together: read_block tests only the cache before it
        // dereferences the mutex.
        inner->cache_mutex.emplace();
        inner->cache.emplace(cache_num_blocks);
    }
    return StoreReader(std::move(inner));
}

// Tries the cache first, then checks the range, reads, decompresses and caches the result. The
// start offset serves as the key because blocks lie back to back.
IoResult<SharedBytes> StoreReader::read_block(const Checkpoint& checkpoint) const {
    Inner& in = *m_inner;
    if (in.cache) {
        std::lock_guard lock(*in.cache_mutex);
        // The hit points into the cache, where another thread's insert could evict it, so the
        // handle is copied into the result while the lock is still held.
        if (const SharedBytes* hit = in.cache->get(checkpoint.byte_range.start)) {
            in.cache_hits.fetch_add(1, std::memory_order_relaxed);
            return *hit;
        }
    }
    in.cache_misses.fetch_add(1, std::memory_order_relaxed);
    const ByteRange range = checkpoint.byte_range;
    // With start <= end and end <= length, both bounds lie inside the block area, so checking end
    // alone against the length is enough.
    if (range.start > range.end || range.end > in.data.len()) {
        return std::unexpected(IoError::invalid_data("doc store: block bytes " + std::to_string(range.start) + ".." +
                                                     std::to_string(range.end) + " outside the block area of " +
                                                     std::to_string(in.data.len()) + " bytes"));
    }
    SharedBytes stored = TRY(in.data.read_bytes_slice(range.start, range.end));
    SharedBytes block = TRY(decompress_block(in.compressor, std::move(stored)));
    // Reached only after a successful read and decompression, so a failure is never cached and the
    // next call tries again.
    if (in.cache) {
        std::lock_guard lock(*in.cache_mutex);
        in.cache->put(range.start, block);
    }
    return block;
}

FendraResult<StoreReader::Located> StoreReader::locate(std::uint32_t doc_id) const {
    // An empty store has no layer; its seek answers a placeholder checkpoint that holds no document.
    if (m_inner->skip_index.num_layers() == 0) return std::unexpected(FendraError::doc_lookup_failed(doc_id));
    const std::optional<Checkpoint> checkpoint = m_inner->skip_index.seek(doc_id);
    // Besides rejecting an id before the block, this keeps the subtraction below from wrapping.
    // For a block starting at document 120, id 150 gives position 30. An id past the block's real
    // count is left for document_bytes to report.
    if (!checkpoint || checkpoint->doc_range.start > doc_id) {
        return std::unexpected(FendraError::doc_lookup_failed(doc_id));
    }
    Located located{TRY(read_block(*checkpoint)), doc_id - checkpoint->doc_range.start};
    // The document count ends the block.
    if (located.block.len() >= kDocCountSize) __builtin_prefetch(located.block.data() + located.block.len() - 1);
    return located;
}

// Only a hint: it returns silently on a block it cannot interpret. It reads the count at the
// block's end, so it gains most when locate's prefetch has had time to finish.
void StoreReader::prefetch_table(const Located& located) noexcept {
    const SharedBytes& block = located.block;
    if (block.len() < kDocCountSize) return;
    // The count is widened to 64 bits so that the table size below cannot overflow, whatever count
    // the block holds.
    const std::uint64_t count = load_u32_le(block.data() + block.len() - kDocCountSize);
    const std::uint64_t trailer = kDocOffsetSize * count + kDocCountSize;
    if (located.position >= count || trailer > block.len()) return;  // document_bytes reports it
    // The offsets sit just before the count. With 4-byte entries, a 1000-byte block of 3 documents
    // has a 16-byte trailer, so the offsets start at byte 984 and position 1 is at 988.
    const std::uint8_t* offsets = block.data() + (block.len() - trailer);
    __builtin_prefetch(offsets + kDocOffsetSize * located.position);
    // Last byte of the entry after this one, in case the two entries straddle a cache line. For
    // the last document that next entry is the count itself.
    __builtin_prefetch(offsets + kDocOffsetSize * located.position + 2 * kDocOffsetSize - 1);
}

FendraResult<SharedBytes> StoreReader::document_bytes(const Located& located) {
    const DocByteRange range = TRY(store_block_document_range(located.block, located.position));
    return located.block.slice(range.start, range.end);
}

FendraResult<SharedBytes> StoreReader::get_document_bytes(std::uint32_t doc_id) const {
    return document_bytes(TRY(locate(doc_id)));
}

FendraResult<Document> StoreReader::get(std::uint32_t doc_id) const {
    const SharedBytes bytes = TRY(get_document_bytes(doc_id));
    return TRY(binary_document_deserialize(bytes.as_span()));
}

// The iterator gets its own copy of the reader handle, so it keeps the shared state alive by
// itself. It stores the alive set as a plain pointer, so that set must outlive the iterator.
AliveDocIterator StoreReader::iter_alive_docs(const AliveBitSet* alive) const { return AliveDocIterator(*this, alive); }

CheckpointIterator StoreReader::block_checkpoints() const { return m_inner->skip_index.checkpoints(); }
DocStoreCompressor StoreReader::decompressor() const noexcept { return m_inner->compressor; }
const FileSlice& StoreReader::block_data() const noexcept { return m_inner->data; }
const SkipIndex& StoreReader::skip_index() const noexcept { return m_inner->skip_index; }
StoreSpaceUsage StoreReader::space_usage() const noexcept { return m_inner->space; }

// The two loads are separate and relaxed, so while other threads read, the pair may not match a
// single moment.
CacheCounters StoreReader::cache_counters() const noexcept {
    return {m_inner->cache_hits.load(std::memory_order_relaxed), m_inner->cache_misses.load(std::memory_order_relaxed)};
}

// m_checkpoints is built from m_reader, not from the moved-from parameter, which relies on
// m_reader being declared first. A second pass over the checkpoints finds the end id; without
// checkpoints it stays 0 and next() ends at once.
AliveDocIterator::AliveDocIterator(StoreReader reader, const AliveBitSet* alive)
    : m_reader(std::move(reader)), m_alive(alive), m_checkpoints(m_reader.block_checkpoints()) {
    CheckpointIterator all = m_reader.block_checkpoints();
    while (auto c = all.next()) m_end = c->doc_range.end;
}

void AliveDocIterator::move_to_next_checkpoint() {
    m_current = m_checkpoints.next();
    m_position = 0;
    // A failed read is kept in m_block rather than returned, so that next() can report it for each
    // alive document of the block.
    if (m_current) m_block = m_reader.read_block(*m_current);
}

std::optional<FendraResult<SharedBytes>> AliveDocIterator::next() {
    while (!m_ended && m_doc < m_end) {
        if (!m_current || m_doc >= m_current->doc_range.end) {
            move_to_next_checkpoint();
            // Blocks must join exactly: after a block ending at 120 the next one has to start at
            // 120, or positions would no longer match ids.
            if (m_current && m_current->doc_range.start != m_doc) {
                m_ended = true;
                return FendraResult<SharedBytes>(std::unexpected(FendraError::data_corruption(
                    "the doc store checkpoints leave a gap: document " + std::to_string(m_doc) +
                    " is followed by the block of " + m_current->debug())));
            }
        }
        // Both counters advance before the alive test, since deleted documents still occupy a
        // slot. In a block of ids 10 to 12 with 11 deleted, document 12 is still read at position
        // 2.
        const std::uint32_t doc = m_doc++;
        const std::uint32_t position = m_position++;
        if (m_alive && !m_alive->is_alive(doc)) continue;
        if (!m_current) {
            m_ended = true;
            return FendraResult<SharedBytes>(std::unexpected(FendraError::data_corruption(
                "the current checkpoint in the doc store iterator is none, this should never happen")));
        }
        // The walk is not ended here: m_doc has already moved on, so the next call continues with
        // the following document.
        if (!m_block) {
            return FendraResult<SharedBytes>(
                std::unexpected(FendraError(IoError(m_block.error().kind(), "error when reading block in doc store"))));
        }
        auto range = store_block_document_range(*m_block, position);
        if (!range) return FendraResult<SharedBytes>(std::unexpected(std::move(range).error()));
        return FendraResult<SharedBytes>(m_block->slice(range->start, range->end));
    }
    return std::nullopt;
}

}  // namespace fendra::store
