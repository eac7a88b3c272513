#pragma once
// Byte sinks for table writers. A table is written front to back once; block offsets come from the byte counter of
// CountingWriter, so the writer never asks the sink where it is.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"

namespace fendra::sstable {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    [[nodiscard]] virtual IoResult<void> write(std::span<const std::uint8_t> bytes) = 0;
    [[nodiscard]] virtual IoResult<void> flush() = 0;
};

// A sink that appends to a vector it owns (tables built in memory, tests).
class VecSink final : public ByteSink {
public:
    [[nodiscard]] IoResult<void> write(std::span<const std::uint8_t> bytes) override;
    [[nodiscard]] IoResult<void> flush() override { return {}; }
    void reserve(std::size_t n) { m_bytes.reserve(n); }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const noexcept { return m_bytes; }
    [[nodiscard]] std::vector<std::uint8_t> take() noexcept { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// A sink that appends to a vector someone else owns (a column's bytes, which a table is written into).
class VecAppendSink final : public ByteSink {
public:
    explicit VecAppendSink(std::vector<std::uint8_t>& out) noexcept : m_out(&out) {}
    [[nodiscard]] IoResult<void> write(std::span<const std::uint8_t> bytes) override {
        m_out->insert(m_out->end(), bytes.begin(), bytes.end());
        return {};
    }
    [[nodiscard]] IoResult<void> flush() override { return {}; }

private:
    std::vector<std::uint8_t>* m_out;
};

// Buffers writes (8192 bytes) in front of a sink and counts every byte handed to it.
class CountingWriter {
public:
    static constexpr std::size_t kBufferLen = 8192;

    explicit CountingWriter(ByteSink& sink);
    [[nodiscard]] IoResult<void> write(std::span<const std::uint8_t> bytes);
    // Hands the buffered bytes to the sink and flushes it.
    [[nodiscard]] IoResult<void> flush();
    [[nodiscard]] std::uint64_t written() const noexcept { return m_written; }

private:
    ByteSink* m_sink;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_written = 0;
};

}  // namespace fendra::sstable
