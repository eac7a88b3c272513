#pragma once
// The write side of every directory: a sink that only becomes final on `terminate`, the buffered handle that
// `open_write` returns, and the counting writer that composite and store writers put in front to know offsets.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"

namespace fendra::directory {

class TerminatingWriter {
public:
    virtual ~TerminatingWriter() = default;
    // Accepts some or all of `bytes`; returns how many it took.
    [[nodiscard]] virtual std::expected<std::size_t, IoError> write(std::span<const std::uint8_t> bytes) = 0;
    [[nodiscard]] virtual std::expected<void, IoError> flush() = 0;
    // Makes the content final (durable on disk, visible in memory). The writer is not used again afterwards.
    [[nodiscard]] virtual std::expected<void, IoError> terminate() = 0;
};

// Repeats `write` until every byte is taken; an interrupted call is retried and a call that takes nothing fails
// with "failed to write whole buffer".
[[nodiscard]] std::expected<void, IoError> write_all(TerminatingWriter& writer, std::span<const std::uint8_t> bytes);

class FileWriteHandle {
public:
    static constexpr std::size_t kBufferSize = 8192;

    explicit FileWriteHandle(std::unique_ptr<TerminatingWriter> inner);
    FileWriteHandle(FileWriteHandle&&) noexcept = default;
    FileWriteHandle& operator=(FileWriteHandle&&) noexcept = default;
    // Hands what is still buffered to the inner writer (errors ignored) without flushing or terminating it.
    ~FileWriteHandle();

    [[nodiscard]] std::expected<void, IoError> write_all(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::expected<void, IoError> flush();
    [[nodiscard]] std::expected<void, IoError> terminate();
    // Takes the inner writer out, spilling the buffer first.
    [[nodiscard]] std::expected<std::unique_ptr<TerminatingWriter>, IoError> into_inner();

private:
    [[nodiscard]] std::expected<void, IoError> spill();

    std::unique_ptr<TerminatingWriter> m_inner;
    std::vector<std::uint8_t> m_buffer;
};

// Forwards every write and counts the accepted bytes, so writers learn offsets without seeking.
class ByteCountingWriter {
public:
    explicit ByteCountingWriter(FileWriteHandle handle) : m_handle(std::move(handle)) {}

    [[nodiscard]] std::expected<void, IoError> write_all(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::uint64_t written_bytes() const { return m_written; }
    [[nodiscard]] std::expected<void, IoError> flush() { return m_handle.flush(); }
    [[nodiscard]] std::expected<void, IoError> terminate() { return m_handle.terminate(); }

private:
    FileWriteHandle m_handle;
    std::uint64_t m_written = 0;
};

}  // namespace fendra::directory
