#include "fendra/src/tokenizer/lower_case_filter.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

#include "fendra/src/tokenizer/unicode_text.hpp"

namespace fendra {

namespace {

// Most lower-cased words fit, so the first token of a stream rarely makes the buffer grow again.
constexpr std::size_t kMinimumBuffer = 50;

void append_lowercased(std::string_view text, std::string& buffer) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        const char32_t c = unicode::decode_utf8(text, i);
        if (c == unicode::kIllFormed) {
            buffer.push_back(text[at]);
        } else {
            unicode::append_lowercase(c, buffer);
        }
    }
}

// Whether a word of 8 bytes holds a byte of 0x80 or more or an ASCII capital (a byte between 'A' and 'Z').
constexpr bool needs_lowercasing(std::uint64_t w) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    if ((w & kHigh) != 0) return true;
    // Every byte is below 0x80: adding 0x80 - 'A' sets a byte's top bit exactly when it is 'A' or more, adding
    // 0x80 - ('Z' + 1) exactly when it is above 'Z'; no byte carries into the next.
    const std::uint64_t at_least_a = w + kOnes * (0x80 - 'A');
    const std::uint64_t above_z = w + kOnes * (0x80 - ('Z' + 1));
    return (at_least_a & ~above_z & kHigh) != 0;
}
static_assert(!needs_lowercasing(0x6162636465666768ULL) && needs_lowercasing(0x6162634465666768ULL));
static_assert(!needs_lowercasing(0x4040404040405B5BULL) && needs_lowercasing(0x00000000000000C3ULL));

// Whether text (4 to 16 bytes; false for other sizes) is ASCII with no capital, so lower case leaves it as it is.
// It is read in the two overlapping words the tokenizer wrote it with (a word read over other stores would wait
// for them).
bool unchanged_by_lowercase(const char* p, std::size_t size) noexcept {
    if (size >= 8 && size <= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + size - 8, 8);
        return !needs_lowercasing(a) && !needs_lowercasing(b);
    }
    if (size >= 4 && size < 8) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + size - 4, 4);
        return !needs_lowercasing((static_cast<std::uint64_t>(b) << 32) | a);
    }
    return false;
}

}  // namespace

void lowercase_into(std::string_view text, std::string& buffer) {
    buffer.clear();
    if (buffer.capacity() < kMinimumBuffer) {
        buffer.reserve(kMinimumBuffer);
    }
    append_lowercased(text, buffer);
}

LowerCaseFilter::LowerCaseFilter(std::unique_ptr<Tokenizer> inner) : TokenFilter(std::move(inner)) {}

std::unique_ptr<Tokenizer> LowerCaseFilter::clone() const {
    return std::make_unique<LowerCaseFilter>(inner().clone());
}

bool LowerCaseFilter::advance() {
    if (!advance_inner()) {
        return false;
    }
    std::string& text = current().text;
    // In place while every character keeps its length: ASCII, and the two-byte characters whose lower case is
    // two bytes too (nearly all of them). From the first other character on, the general rewrite takes over
    // behind the part already done.
    char* p = text.data();
    const std::size_t size = text.size();
    if (unchanged_by_lowercase(p, size)) return true;
    std::size_t i = 0;
    while (i < size) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b < 0x80) {
            if (static_cast<unsigned char>(b - 'A') < 26) p[i] = static_cast<char>(b + ('a' - 'A'));
            ++i;
            continue;
        }
        if (i + 1 == size) break;
        const char32_t c = unicode::two_byte_value(b, static_cast<unsigned char>(p[i + 1]));
        if (c == unicode::kIllFormed || c == 0x130) break;
        const char32_t lower = unicode::simple_lowercase_two_byte(c);
        if (lower < 0x80 || lower >= 0x800) break;
        // Only a changed character is written: the indexer reads the token's bytes in words right after, and a
        // word read over fresh byte stores waits for them to reach the cache.
        if (lower != c) {
            p[i] = static_cast<char>(0xC0 | (lower >> 6));
            p[i + 1] = static_cast<char>(0x80 | (lower & 0x3F));
        }
        i += 2;
    }
    if (i == size) {
        return true;
    }
    m_buffer.clear();
    if (m_buffer.capacity() < kMinimumBuffer) {
        m_buffer.reserve(kMinimumBuffer);
    }
    m_buffer.append(p, i);
    append_lowercased(std::string_view(text).substr(i), m_buffer);
    // The old text's storage becomes the buffer of the next token: no allocation once both have grown.
    text.swap(m_buffer);
    return true;
}

}  // namespace fendra
