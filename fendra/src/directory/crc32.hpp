#pragma once
// CRC-32 of IEEE 802.3 and zlib: reflected polynomial 0xEDB88320, initial value all ones, result complemented.
// Every index file footer carries it over the file's body, and the meta-file watcher compares it between polls.
#include <cstddef>
#include <cstdint>
#include <span>

namespace fendra::directory {

class Crc32 {
public:
    void update(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::uint32_t finish() const { return ~m_state; }
    [[nodiscard]] std::uint64_t amount() const { return m_amount; }

private:
    std::uint32_t m_state = 0xFFFFFFFFu;
    std::uint64_t m_amount = 0;
};

[[nodiscard]] std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace fendra::directory
