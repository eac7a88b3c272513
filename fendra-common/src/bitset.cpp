/*
 * Implements a set of u32 elements as 64-bit words, in a writable form and a read-only form over
 * serialized bytes. The writable set keeps its element count up to date as bits change, while the
 * read-only one counts its bits on request. serialize writes max_value and then the words, all
 * little-endian, and open checks that layout before any word is read. Iteration takes one word at
 * a time, clears its bits from the lowest up and stops at max_value.
 */
#include "fendra-common/src/bitset.hpp"

#include <bit>

#include "fendra-common/src/fatal.hpp"

namespace fendra {

BitSet BitSet::with_max_value(std::uint32_t max_value) {
    return BitSet(max_value, std::vector<std::uint64_t>(bitset_num_words(max_value), 0), 0);
}

BitSet BitSet::with_max_value_and_full(std::uint32_t max_value) {
    std::vector<std::uint64_t> words(bitset_num_words(max_value), ~std::uint64_t{0});
    // Clears the bits at or above max_value: for 70, the last word keeps its low 6 bits and
    // becomes 63. A multiple of 64 skips this, since the shift by 0 would wipe a full word, and so
    // does 0, where there may be no last word.
    if (max_value % 64 != 0) words.back() = (std::uint64_t{1} << (max_value % 64)) - 1;
    return BitSet(max_value, std::move(words), max_value);
}

BitSet BitSet::from_read_only(const ReadOnlyBitSet& set) {
    const std::uint32_t n = bitset_num_words(set.max_value());
    std::vector<std::uint64_t> words(n);
    std::uint64_t len = 0;
    // Spare words beyond what max_value needs are dropped, and the length is recounted from the
    // words that were kept.
    for (std::uint32_t i = 0; i < n && i < set.num_words(); ++i) {
        words[i] = set.word(i);
        len += static_cast<std::uint64_t>(std::popcount(words[i]));
    }
    return BitSet(set.max_value(), std::move(words), len);
}

void BitSet::insert(std::uint32_t e) {
    // The bound is the number of words, not max_value: with two words, any element up to 127
    // passes.
    FENDRA_CHECK(e / 64 < m_words.size(), "bitset: element outside the set's words");
    std::uint64_t& w = m_words[e / 64];
    const std::uint64_t bit = std::uint64_t{1} << (e % 64);
    // The count moves only if the bit was clear, so inserting an element twice counts it once.
    m_len += (w & bit) == 0 ? 1 : 0;
    w |= bit;
}

void BitSet::remove(std::uint32_t e) {
    FENDRA_CHECK(e / 64 < m_words.size(), "bitset: element outside the set's words");
    std::uint64_t& w = m_words[e / 64];
    const std::uint64_t bit = std::uint64_t{1} << (e % 64);
    // Removing an element that is absent leaves the count alone.
    m_len -= (w & bit) != 0 ? 1 : 0;
    w &= ~bit;
}

bool BitSet::contains(std::uint32_t e) const {
    FENDRA_CHECK(e / 64 < m_words.size(), "bitset: element outside the set's words");
    return (m_words[e / 64] >> (e % 64)) & 1;
}

// Returns the index of a word, not an element. A start past the last word gives nullopt.
std::optional<std::uint32_t> BitSet::first_non_empty_word(std::uint32_t start) const noexcept {
    for (std::size_t i = start; i < m_words.size(); ++i) {
        if (m_words[i] != 0) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

void BitSet::intersect_update(const ReadOnlyBitSet& other) {
    const std::size_t n = m_words.size() < other.num_words() ? m_words.size() : other.num_words();
    std::uint64_t len = 0;
    for (std::size_t i = 0; i < n; ++i) {
        m_words[i] &= other.word(i);
        len += static_cast<std::uint64_t>(std::popcount(m_words[i]));
    }
    m_len = len;
}

// Appends to out without clearing it. A set with max_value 70 takes 4 + 2 * 8 = 20 bytes.
void BitSet::serialize(std::vector<std::uint8_t>& out) const {
    out.reserve(out.size() + kBitSetHeaderLen + 8 * m_words.size());
    append_u32_le(out, m_max_value);
    for (std::uint64_t w : m_words) append_u64_le(out, w);
}

IoResult<ReadOnlyBitSet> ReadOnlyBitSet::open(SharedBytes bytes) {
    // This must come before the header is loaded, which reads four bytes.
    if (bytes.len() < kBitSetHeaderLen) {
        return std::unexpected(IoError::invalid_data("bitset: " + std::to_string(bytes.len()) +
                                                     " bytes, shorter than its 4-byte header"));
    }
    const std::uint32_t max_value = load_u32_le(bytes.data());
    SharedBytes words = bytes.slice_from(kBitSetHeaderLen);
    if (words.len() % 8 != 0) {
        return std::unexpected(IoError::invalid_data("bitset: word area of " + std::to_string(words.len()) +
                                                     " bytes is not a whole number of 8-byte words"));
    }
    // A set whose words do not cover max_value would send membership tests past the end of the file.
    if (words.len() / 8 < bitset_num_words(max_value)) {
        return std::unexpected(IoError::invalid_data("bitset: " + std::to_string(words.len() / 8) +
                                                     " words cannot hold max value " + std::to_string(max_value)));
    }
    return ReadOnlyBitSet(std::move(words), max_value);
}

// Counts every stored bit, those at or above max_value included, so the result can exceed the
// number of elements the iterator yields.
std::uint64_t ReadOnlyBitSet::len() const noexcept {
    std::uint64_t count = 0;
    const std::size_t n = num_words();
    const std::uint8_t* p = m_data.data();
    for (std::size_t i = 0; i < n; ++i) count += static_cast<std::uint64_t>(std::popcount(load_u64_le(p + 8 * i)));
    return count;
}

void ReadOnlyBitSet::Iterator::load(std::size_t word_index) noexcept {
    m_word_index = word_index;
    // Running out of words sets m_done, which is what ends the loop in next.
    if (word_index >= m_set->num_words()) {
        m_done = true;
        return;
    }
    m_word = m_set->word(word_index);
}

std::optional<std::uint32_t> ReadOnlyBitSet::Iterator::next() noexcept {
    while (!m_done) {
        if (m_word == 0) {
            load(m_word_index + 1);
            continue;
        }
        const unsigned bit = static_cast<unsigned>(std::countr_zero(m_word));
        // Clears the lowest set bit, the one just found: 0b1100 yields bit 2 and leaves 0b1000 for
        // the next call.
        m_word &= m_word - 1;
        // Computed in 64 bits because spare words could push the position past u32, where a
        // wrapped value would look like a small element.
        const std::uint64_t e = static_cast<std::uint64_t>(m_word_index) * 64 + bit;
        if (e >= m_set->max_value()) {
            // Bits at or above max_value are not part of the set; the rest of this word (and every later word)
            // lies above it too.
            m_done = true;
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(e);
    }
    return std::nullopt;
}

std::vector<std::uint32_t> ReadOnlyBitSet::to_vector() const {
    std::vector<std::uint32_t> out;
    Iterator it = iter();
    while (const auto e = it.next()) out.push_back(*e);
    return out;
}

// Both sets must match in max_value and in byte length. The AND can go byte by byte because it
// gives the same result in any byte order; the result gets its own buffer.
ReadOnlyBitSet ReadOnlyBitSet::intersect(const ReadOnlyBitSet& left, const ReadOnlyBitSet& right) {
    FENDRA_CHECK(left.max_value() == right.max_value(), "assertion failed: left.max_value() == right.max_value()");
    FENDRA_CHECK(left.m_data.len() == right.m_data.len(), "assertion failed: left.data.len() == right.data.len()");
    std::vector<std::uint8_t> out(left.m_data.len());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = left.m_data[i] & right.m_data[i];
    return ReadOnlyBitSet(SharedBytes::from_vector(std::move(out)), left.max_value());
}

}  // namespace fendra
