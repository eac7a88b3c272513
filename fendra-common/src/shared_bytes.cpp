/*
 * Makes views over shared buffers and cuts them by moving a pointer and a length, so the bytes
 * stay where they are. Vectors and copies reach from_owner, which joins the owner to the view. The
 * try_ forms test the bounds themselves and return an error, and only then call the plain forms,
 * whose checks are sure to hold by that point. Positions count from the start of the view, not of
 * the owner's buffer.
 */
#include "fendra-common/src/shared_bytes.hpp"

#include "fendra-common/src/fatal.hpp"

namespace fendra {
namespace {

// try_split and try_advance pass 0 as start, so taking 9 bytes from a 4-byte view reports "range
// 0..9 outside 4 bytes".
IoError out_of_range(std::string_view what, std::size_t start, std::size_t end, std::size_t len) {
    std::string message(what);
    message += ": range " + std::to_string(start) + ".." + std::to_string(end) + " outside " + std::to_string(len) +
               " bytes";
    return IoError::invalid_data(std::move(message));
}

}  // namespace

SharedBytes SharedBytes::from_vector(std::vector<std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // Pointer and length are read before the call below, because function arguments have no fixed
    // evaluation order and a moved-from shared_ptr is null.
    const std::uint8_t* data = owner->data();
    const std::size_t len = owner->size();
    return from_owner(std::move(owner), data, len);
}

SharedBytes SharedBytes::copy_of(std::span<const std::uint8_t> bytes) {
    return from_vector(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

SharedBytes SharedBytes::copy_of(std::string_view bytes) {
    return copy_of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

SharedBytes SharedBytes::from_owner(std::shared_ptr<const void> owner, const std::uint8_t* data,
                                    std::size_t len) noexcept {
    SharedBytes out;
    out.m_owner = std::move(owner);
    out.m_data = data;
    out.m_len = len;
    return out;
}

SharedBytes SharedBytes::slice(std::size_t start, std::size_t end) const {
    FENDRA_CHECK(start <= end, "assertion failed: start <= end");
    FENDRA_CHECK(end <= m_len, "assertion failed: end <= self.len()");
    // The copy shares the owner, so even a one-byte slice keeps the whole buffer alive. Slicing
    // 2..5 of a view that was cut at 10..20 covers owner bytes 12..15.
    SharedBytes out = *this;
    out.m_data = m_data + start;
    out.m_len = end - start;
    return out;
}

std::pair<SharedBytes, SharedBytes> SharedBytes::split(std::size_t at) const {
    FENDRA_CHECK(at <= m_len, "assertion failed: split_len <= self.len()");
    return {slice(0, at), slice(at, m_len)};
}

void SharedBytes::advance(std::size_t n) {
    FENDRA_CHECK(n <= m_len, "assertion failed: advance_len <= self.len()");
    m_data += n;
    m_len -= n;
}

IoResult<SharedBytes> SharedBytes::try_slice(std::size_t start, std::size_t end, std::string_view what) const {
    if (start > end || end > m_len) return std::unexpected(out_of_range(what, start, end, m_len));
    return slice(start, end);
}

IoResult<std::pair<SharedBytes, SharedBytes>> SharedBytes::try_split(std::size_t at, std::string_view what) const {
    if (at > m_len) return std::unexpected(out_of_range(what, 0, at, m_len));
    return split(at);
}

// On failure the view keeps its start and length.
IoResult<void> SharedBytes::try_advance(std::size_t n, std::string_view what) {
    if (n > m_len) return std::unexpected(out_of_range(what, 0, n, m_len));
    advance(n);
    return {};
}

IoResult<std::uint8_t> SharedBytes::read_u8(std::size_t pos) const {
    if (pos >= m_len) return std::unexpected(IoError::fill_whole_buffer());
    return m_data[pos];
}

IoResult<std::uint32_t> SharedBytes::read_u32_le(std::size_t pos) const {
    // Subtracting once pos <= m_len is known avoids pos + 4, which could wrap for a huge pos. With
    // 10 bytes, pos 6 reads the last four and pos 7 fails.
    if (pos > m_len || m_len - pos < 4) return std::unexpected(IoError::fill_whole_buffer());
    return load_u32_le(m_data + pos);
}

IoResult<std::uint64_t> SharedBytes::read_u64_le(std::size_t pos) const {
    if (pos > m_len || m_len - pos < 8) return std::unexpected(IoError::fill_whole_buffer());
    return load_u64_le(m_data + pos);
}

std::string SharedBytes::debug() const {
    constexpr std::size_t kShown = 10;
    std::string out = "SharedBytes(len=" + std::to_string(m_len) + ", [";
    for (std::size_t i = 0; i < m_len && i < kShown; ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(m_data[i]);
    }
    if (m_len > kShown) out += ", ..";
    out += "])";
    return out;
}

}  // namespace fendra
