#pragma once
// Where a builder writes its image: an in-memory buffer, or an adaptor over a segment file's buffered writer.
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"

namespace fendra::fst {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // The builder passes a failure on as FstError of kind io, with the sink's own error inside.
    [[nodiscard]] virtual IoResult<void> write(std::span<const std::uint8_t> bytes) = 0;
    [[nodiscard]] virtual IoResult<void> flush() { return {}; }
};

class VectorSink final : public ByteSink {
public:
    explicit VectorSink(std::size_t reserve = 0) { m_bytes.reserve(reserve); }

    [[nodiscard]] IoResult<void> write(std::span<const std::uint8_t> bytes) override {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return {};
    }

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const noexcept { return m_bytes; }
    [[nodiscard]] std::vector<std::uint8_t> take() noexcept { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace fendra::fst
