#pragma once
// SharedBytes: an immutable byte range over a shared owner (a memory map, a heap vector, or any buffer kept alive by
// a shared_ptr). Copies and sub-slices share the owner; it is released with the last one. Cutting never copies.
//
// Also the front-to-back reader of decoded buffers: read_u8/read_u32_le at a position, split, advance. Cuts whose
// bounds the engine computed itself stop the process on a broken contract (`slice`, `split`, `advance`); cuts whose
// bounds come from file contents use the checked forms (`try_slice`, `try_split`, `try_advance`), which return an
// InvalidData IoError instead.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendra-common/src/io_error.hpp"

namespace fendra {

class SharedBytes {
public:
    // The empty buffer (length 0, no owner).
    SharedBytes() noexcept = default;

    // Takes ownership of the vector; the bytes are not copied.
    [[nodiscard]] static SharedBytes from_vector(std::vector<std::uint8_t> bytes);
    // Copies `bytes` into a new heap buffer.
    [[nodiscard]] static SharedBytes copy_of(std::span<const std::uint8_t> bytes);
    [[nodiscard]] static SharedBytes copy_of(std::string_view bytes);
    // A view on `len` bytes at `data` that stay valid as long as `owner` lives (a memory map, for instance).
    [[nodiscard]] static SharedBytes from_owner(std::shared_ptr<const void> owner, const std::uint8_t* data,
                                                std::size_t len) noexcept;

    [[nodiscard]] std::size_t len() const noexcept { return m_len; }
    [[nodiscard]] bool is_empty() const noexcept { return m_len == 0; }
    [[nodiscard]] const std::uint8_t* data() const noexcept { return m_data; }
    [[nodiscard]] std::span<const std::uint8_t> as_span() const noexcept { return {m_data, m_len}; }
    [[nodiscard]] std::string_view as_string_view() const noexcept {
        return {reinterpret_cast<const char*>(m_data), m_len};
    }
    [[nodiscard]] std::vector<std::uint8_t> to_vector() const { return {m_data, m_data + m_len}; }
    [[nodiscard]] std::uint8_t operator[](std::size_t i) const noexcept { return m_data[i]; }

    // Bytes start..end; requires start <= end <= len (a fault otherwise).
    [[nodiscard]] SharedBytes slice(std::size_t start, std::size_t end) const;
    [[nodiscard]] SharedBytes slice_from(std::size_t start) const { return slice(start, m_len); }
    [[nodiscard]] SharedBytes slice_to(std::size_t end) const { return slice(0, end); }
    // The views before and after `at`; requires at <= len.
    [[nodiscard]] std::pair<SharedBytes, SharedBytes> split(std::size_t at) const;
    // Drops the first n bytes; requires n <= len.
    void advance(std::size_t n);

    // Checked cuts for lengths read from files: InvalidData "<what>: range a..b outside n bytes" instead of a fault.
    [[nodiscard]] IoResult<SharedBytes> try_slice(std::size_t start, std::size_t end, std::string_view what) const;
    [[nodiscard]] IoResult<std::pair<SharedBytes, SharedBytes>> try_split(std::size_t at, std::string_view what) const;
    [[nodiscard]] IoResult<void> try_advance(std::size_t n, std::string_view what);

    // Fixed-width little-endian reads at a position: UnexpectedEof "failed to fill whole buffer" past the end.
    [[nodiscard]] IoResult<std::uint8_t> read_u8(std::size_t pos) const;
    [[nodiscard]] IoResult<std::uint32_t> read_u32_le(std::size_t pos) const;
    [[nodiscard]] IoResult<std::uint64_t> read_u64_le(std::size_t pos) const;

    // "SharedBytes(len=3, [1, 2, 3])": at most the first ten bytes, then ", ..".
    [[nodiscard]] std::string debug() const;

    // How many SharedBytes share this owner (0 for the empty buffer); for tests of owner lifetime.
    [[nodiscard]] long owner_use_count() const noexcept { return m_owner.use_count(); }

    friend bool operator==(const SharedBytes& a, const SharedBytes& b) noexcept {
        return a.as_string_view() == b.as_string_view();
    }

private:
    std::shared_ptr<const void> m_owner;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_len = 0;
};

// Little-endian loads from raw memory (no bounds: callers check first).
[[nodiscard]] inline std::uint32_t load_u32_le(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
[[nodiscard]] inline std::uint64_t load_u64_le(const std::uint8_t* p) noexcept {
    return static_cast<std::uint64_t>(load_u32_le(p)) | static_cast<std::uint64_t>(load_u32_le(p + 4)) << 32;
}
template <class Alloc>
inline void append_u32_le(std::vector<std::uint8_t, Alloc>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void append_u64_le(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace fendra
