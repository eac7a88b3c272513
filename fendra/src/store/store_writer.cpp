/*
 * Gathers documents into an uncompressed block and hands each full block to a compressor, which
 * runs either in the calling thread or on its own. Documents pass through store_document or
 * store_bytes into the open block, and flush_check decides after each one whether
 * send_current_block must add the offset table and pass the block on. Stacking and closing send
 * the open block first, which keeps documents in id order.
 */
#include "fendra/src/store/store_writer.hpp"

#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/binary_document.hpp"
#include "fendra/src/store/block_compressor.hpp"
#include "fendra/src/store/compressor_thread.hpp"

namespace fendra::store {

StoreWriter::StoreWriter(DocStoreCompressor compressor, std::size_t block_size)
    : m_compressor(compressor), m_block_size(block_size) {}
// Defaulted here because the header only forward-declares the two compressor classes, and
// unique_ptr needs the complete types to destroy them.
StoreWriter::StoreWriter(StoreWriter&&) noexcept = default;
StoreWriter& StoreWriter::operator=(StoreWriter&&) noexcept = default;
StoreWriter::~StoreWriter() = default;

IoResult<StoreWriter> StoreWriter::create(directory::FileWriteHandle output, DocStoreCompressor compressor,
                                          std::size_t block_size, CompressorThreadMode mode) {
    StoreWriter writer(compressor, block_size);
    auto block_compressor = std::make_unique<BlockCompressor>(std::move(output), compressor);
    if (mode == CompressorThreadMode::Dedicated) {
        writer.m_thread = TRY(CompressorThread::start(std::move(block_compressor)));
    } else {
        writer.m_same_thread = std::move(block_compressor);
    }
    return writer;
}

IoResult<void> StoreWriter::store_document(const Document& document, const Schema& schema) {
    const std::size_t before = m_current_block.size();
    m_doc_pos.push_back(static_cast<std::uint32_t>(before));
    // Serialisation may fail after writing part of the document, so the bytes are cut back to the
    // old size and the offset is dropped.
    if (auto written = binary_document_serialize(m_current_block, schema, document); !written) {
        m_current_block.resize(before);
        m_doc_pos.pop_back();
        return written;
    }
    ++m_num_docs_in_current_block;
    return flush_check();
}

IoResult<void> StoreWriter::store_bytes(std::span<const std::uint8_t> document_bytes) {
    m_doc_pos.push_back(static_cast<std::uint32_t>(m_current_block.size()));
    m_current_block.insert(m_current_block.end(), document_bytes.begin(), document_bytes.end());
    ++m_num_docs_in_current_block;
    return flush_check();
}

IoResult<void> StoreWriter::flush_check() {
    // The comparison is strict: with a block size of 16384, 100 documents of 15584 bytes in total
    // reach exactly 16384 and stay open, and one more byte sends the block.
    if (m_current_block.size() + 8 * m_doc_pos.size() > m_block_size) return send_current_block();
    return {};
}

IoResult<void> StoreWriter::send_current_block() {
    if (m_current_block.empty()) return {};
    // Documents of 10, 20 and 5 bytes get the offsets 0, 10, 30 and then the count 3, so 35 bytes
    // become 51.
    for (const std::uint32_t pos : m_doc_pos) append_u32_le(m_current_block, pos);
    append_u32_le(m_current_block, static_cast<std::uint32_t>(m_doc_pos.size()));
    if (m_same_thread) {
        TRY(m_same_thread->compress_block_and_write(m_current_block, m_num_docs_in_current_block));
    } else {
        TRY(m_thread->send(BlockMessage{{m_current_block.begin(), m_current_block.end()}, m_num_docs_in_current_block}));
    }
    // clear() keeps the capacity, so the next block reuses the memory that mem_usage reports.
    m_current_block.clear();
    m_doc_pos.clear();
    m_num_docs_in_current_block = 0;
    return {};
}

IoResult<void> StoreWriter::stack(const StoreReader& reader) {
    TRY(send_current_block());
    if (m_same_thread) return m_same_thread->stack(reader);
    return m_thread->send(StackMessage{reader});
}

IoResult<void> StoreWriter::close() && {
    TRY(send_current_block());
    if (m_same_thread) {
        IoResult<void> closed = std::move(*m_same_thread).close();
        m_same_thread.reset();
        return closed;
    }
    // The sending side is closed before the join, so that the thread is not left waiting for more
    // messages.
    m_thread->close_senders();
    IoResult<void> joined = m_thread->join();
    m_thread.reset();
    return joined;
}

std::size_t StoreWriter::mem_usage() const noexcept {
    return m_current_block.capacity() + 4 * m_doc_pos.capacity();
}

}  // namespace fendra::store
