#pragma once
// Rebuilds the whole keys of a run of blocks from their records, with each key's value and term ordinal counted
// from a given start. advance() answers true or false like every stream; when it answers false because a block was
// damaged, error() holds why, so a caller can tell a damaged table from its end.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-sstable/src/delta.hpp"

namespace fendra::sstable {

template <typename ValueReader>
class KeyReader {
public:
    explicit KeyReader(SharedBytes region, std::uint64_t first_ordinal = 0) noexcept
        : m_delta(std::move(region)), m_next_ordinal(first_ordinal) {}

    [[nodiscard]] bool advance() {
        if (m_error) return false;
        auto step = m_delta.advance();
        if (!step) {
            m_error = std::move(step).error();
            return false;
        }
        if (!*step) return false;
        if (m_delta.keep() > m_key.size()) {
            m_error = IoError::invalid_data("sstable key shares " + std::to_string(m_delta.keep()) +
                                            " bytes with a previous key of " + std::to_string(m_key.size()));
            return false;
        }
        const auto keep = static_cast<std::size_t>(m_delta.keep());
        const auto suffix = m_delta.suffix();
        m_key.resize(keep + suffix.size());
        if (!suffix.empty()) std::memcpy(m_key.data() + keep, suffix.data(), suffix.size());
        m_ordinal = m_next_ordinal++;
        return true;
    }

    [[nodiscard]] std::span<const std::uint8_t> key() const noexcept { return m_key; }
    [[nodiscard]] decltype(auto) value() const noexcept { return m_delta.value(); }
    [[nodiscard]] std::uint64_t term_ordinal() const noexcept { return m_ordinal; }
    [[nodiscard]] const std::optional<IoError>& error() const noexcept { return m_error; }

private:
    DeltaReader<ValueReader> m_delta;
    std::vector<std::uint8_t> m_key;
    std::uint64_t m_next_ordinal;
    std::uint64_t m_ordinal = 0;
    std::optional<IoError> m_error;
};

}  // namespace fendra::sstable
