/*
 * Makes, parses, prints and hashes 16-byte segment identifiers. Random bytes or parsed hex digits
 * become the byte array, and both text forms are built from that array, so an id parsed from
 * upper-case text prints in lower case. The hyphenated form is cut out of the simple one.
 */
#include "fendra/src/segment/segment_id.hpp"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fendra::segment {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Returns 0 to 15, or -1 for a character that is not a hex digit, which the parser turns into
// nullopt.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

SegmentId SegmentId::generate_random() {
    Bytes bytes{};
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for, so the loop goes on from where the last
    // call stopped.
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            // Without the system's random source two segments could share file names: nothing safe remains.
            std::perror("getrandom");
            std::abort();
        }
        filled += static_cast<std::size_t>(n);
    }
    // Only the high bits are replaced: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return SegmentId(bytes);
}

std::optional<SegmentId> SegmentId::from_uuid_string(std::string_view text) {
    static constexpr std::size_t kHyphens[] = {8, 13, 18, 23};
    std::string digits;
    if (text.size() == 36) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool hyphen_slot = i == kHyphens[0] || i == kHyphens[1] || i == kHyphens[2] || i == kHyphens[3];
            // Refuses both a missing hyphen in its slot and a hyphen elsewhere, so exactly 32
            // characters are left in digits.
            if (hyphen_slot != (text[i] == '-')) return std::nullopt;
            if (!hyphen_slot) digits += text[i];
        }
    } else if (text.size() == 32) {
        digits = text;
    } else {
        return std::nullopt;
    }
    Bytes bytes{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Two digits make one byte: "a7" gives hi = 10, lo = 7 and the byte 0xA7.
        const int hi = hex_value(digits[2 * i]), lo = hex_value(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return SegmentId(bytes);
}

std::string SegmentId::uuid_string() const {
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : m_bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

std::string SegmentId::hyphenated_string() const {
    const std::string simple = uuid_string();
    return simple.substr(0, 8) + "-" + simple.substr(8, 4) + "-" + simple.substr(12, 4) + "-" + simple.substr(16, 4) +
           "-" + simple.substr(20);
}

std::size_t SegmentIdHash::operator()(const SegmentId& id) const noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    // Multiplying one half keeps equal halves from cancelling: with a plain a ^ b, every id with a
    // == b would give 0.
    return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
}

}  // namespace fendra::segment
