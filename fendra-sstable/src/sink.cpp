/*
 * Collects bytes in memory, or gathers small writes in a buffer before passing them on to a sink
 * in the order they came.
 */
#include "fendra-sstable/src/sink.hpp"

#include "fendra-common/src/try.hpp"

namespace fendra::sstable {

IoResult<void> VecSink::write(std::span<const std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return {};
}

CountingWriter::CountingWriter(ByteSink& sink) : m_sink(&sink) { m_buffer.reserve(kBufferLen); }

IoResult<void> CountingWriter::write(std::span<const std::uint8_t> bytes) {
    if (m_buffer.size() + bytes.size() > kBufferLen) {
        TRY(m_sink->write(m_buffer));
        m_buffer.clear();
    }
    // By now the buffer is empty, so a large write can bypass it without overtaking earlier bytes.
    if (bytes.size() >= kBufferLen) {
        TRY(m_sink->write(bytes));
    } else {
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    }
    // Includes bytes still buffered, so it can run ahead of the sink.
    m_written += bytes.size();
    return {};
}

IoResult<void> CountingWriter::flush() {
    if (!m_buffer.empty()) {
        TRY(m_sink->write(m_buffer));
        m_buffer.clear();
    }
    return m_sink->flush();
}

}  // namespace fendra::sstable
