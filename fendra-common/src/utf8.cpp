/*
 * Walks bytes front to back, one UTF-8 sequence at a time, through a shared step that gives either
 * a valid length or the number of bytes to skip. Validation stops at the first failure, while
 * lossy decoding writes a replacement character and resumes after the bad bytes. Either way a step
 * covers at least one byte, so the loops end.
 */
#include "fendra-common/src/utf8.hpp"

#include <cstdint>

namespace fendra {
namespace {

// Length of the valid sequence at `p`, or 0 when it is invalid; for invalid input `bad` gets the number of bytes
// that form the maximal invalid prefix (at least 1), which becomes one replacement character.
std::size_t sequence_length(const unsigned char* p, std::size_t left, std::size_t& bad) noexcept {
    const unsigned char b = p[0];
    bad = 1;
    if (b < 0x80) return 1;
    std::size_t need;
    // Only the second byte's range depends on the lead: the raised minimum after E0 and F0 shuts
    // out overlong forms, the lowered maximum after ED surrogates, and after F4 values above
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) need = 2;
    else if (b == 0xE0) { need = 3; lo = 0xA0; }
    else if (b >= 0xE1 && b <= 0xEC) need = 3;
    else if (b == 0xED) { need = 3; hi = 0x9F; }
    else if (b >= 0xEE && b <= 0xEF) need = 3;
    else if (b == 0xF0) { need = 4; lo = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) need = 4;
    else if (b == 0xF4) { need = 4; hi = 0x8F; }
    else return 0;
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= left) return 0;
        const unsigned char c = p[i];
        const unsigned char min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
        if (c < min || c > max) return 0;
        // Counts only accepted bytes, so the offending one is examined again as a possible lead:
        // E2 82 41 gives bad = 2, hence one replacement character and then "A".
        bad = i + 1;
    }
    return need;
}

}  // namespace

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size(), bad = 0;
    while (left > 0) {
        const std::size_t n = sequence_length(p, left, bad);
        if (n == 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

bool is_valid_utf8(std::string_view text) noexcept {
    return is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size(), bad = 0;
    while (left > 0) {
        const std::size_t n = sequence_length(p, left, bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            p += bad;
            left -= bad;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
    }
    return out;
}

}  // namespace fendra
