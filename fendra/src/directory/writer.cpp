/*
 * Moves bytes from callers to a TerminatingWriter through a fixed-size buffer. FileWriteHandle
 * gathers small runs and spills them ahead of a large run, a flush, a terminate or the release of
 * the inner writer, which keeps bytes in call order. An inner write error can therefore surface on
 * a later call than the one that supplied the bytes.
 */
#include "fendra/src/directory/writer.hpp"

#include <algorithm>

namespace fendra::directory {

std::expected<void, IoError> write_all(TerminatingWriter& writer, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        auto accepted = writer.write(bytes);
        if (!accepted) {
            if (accepted.error().kind() == IoErrorKind::Interrupted) continue;
            return std::unexpected(accepted.error());
        }
        if (*accepted == 0) return std::unexpected(IoError(IoErrorKind::WriteZero, "failed to write whole buffer"));
        // The min keeps subspan within range even if a writer reports more than it was offered.
        bytes = bytes.subspan(std::min(*accepted, bytes.size()));
    }
    return {};
}

FileWriteHandle::FileWriteHandle(std::unique_ptr<TerminatingWriter> inner) : m_inner(std::move(inner)) {
    m_buffer.reserve(kBufferSize);
}

FileWriteHandle::~FileWriteHandle() {
    // m_inner is null after a move or into_inner, and then there is nowhere to spill.
    if (m_inner && !m_buffer.empty()) (void)spill();
}

std::expected<void, IoError> FileWriteHandle::spill() {
    if (m_buffer.empty()) return {};
    auto written = directory::write_all(*m_inner, m_buffer);
    // Cleared on failure too, so a later spill or the destructor does not send the same bytes
    // again.
    m_buffer.clear();
    return written;
}

std::expected<void, IoError> FileWriteHandle::write_all(std::span<const std::uint8_t> bytes) {
    // With 8000 bytes buffered, 192 more fit exactly and stay; 200 more would make 8200, so the
    // 8000 are spilled first.
    if (m_buffer.size() + bytes.size() > kBufferSize) {
        if (auto spilled = spill(); !spilled) return spilled;
    }
    // A run at least as large as the buffer goes straight through: copying it would only add work.
    if (bytes.size() >= kBufferSize) return directory::write_all(*m_inner, bytes);
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    return {};
}

std::expected<void, IoError> FileWriteHandle::flush() {
    if (auto spilled = spill(); !spilled) return spilled;
    return m_inner->flush();
}

std::expected<void, IoError> FileWriteHandle::terminate() {
    if (auto spilled = spill(); !spilled) return spilled;
    return m_inner->terminate();
}

std::expected<std::unique_ptr<TerminatingWriter>, IoError> FileWriteHandle::into_inner() {
    if (auto spilled = spill(); !spilled) return std::unexpected(spilled.error());
    return std::move(m_inner);
}

std::expected<void, IoError> ByteCountingWriter::write_all(std::span<const std::uint8_t> bytes) {
    if (auto written = m_handle.write_all(bytes); !written) return written;
    // Counted only after success, and includes bytes still in the handle's buffer.
    m_written += bytes.size();
    return {};
}

}  // namespace fendra::directory
