#pragma once
// Bit sets of document (or row) ids: BitSet, a mutable set in memory, and ReadOnlyBitSet, the same words read
// straight from bytes without copying (the deletes file; see alive_bitset.hpp).
//
// Serialized form (written by BitSet::serialize, read by ReadOnlyBitSet::open), little-endian:
//   max_value  u32             the set holds elements 0 .. max_value - 1
//   words      u64 * n_words   n_words = ceil(max_value / 64); element e is bit e % 64 of word e / 64, which is
//                              bit e % 8 of byte e / 8 of the word area
// So max_value 0 serializes to 4 zero bytes, max_value 100 to 4 + 2 * 8 = 20 bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"

namespace fendra {

constexpr std::size_t kBitSetHeaderLen = 4;  // max_value u32

[[nodiscard]] constexpr std::uint32_t bitset_num_words(std::uint32_t max_value) noexcept {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(max_value) + 63) / 64);
}

class ReadOnlyBitSet;

class BitSet {
public:
    // Empty set over 0 .. max_value - 1.
    [[nodiscard]] static BitSet with_max_value(std::uint32_t max_value);
    // Every element below max_value present (the last word keeps only its low max_value % 64 bits).
    [[nodiscard]] static BitSet with_max_value_and_full(std::uint32_t max_value);
    // A mutable copy of a read-only set (its first ceil(max_value / 64) words).
    [[nodiscard]] static BitSet from_read_only(const ReadOnlyBitSet& set);

    // Elements must lie inside the words (e / 64 < number of words): a fault otherwise.
    void insert(std::uint32_t e);
    void remove(std::uint32_t e);
    [[nodiscard]] bool contains(std::uint32_t e) const;

    // The count of present elements, kept up to date by every mutation.
    [[nodiscard]] std::uint64_t len() const noexcept { return m_len; }
    [[nodiscard]] std::uint32_t max_value() const noexcept { return m_max_value; }
    [[nodiscard]] std::size_t num_words() const noexcept { return m_words.size(); }
    [[nodiscard]] std::uint64_t word(std::size_t i) const noexcept { return m_words[i]; }
    [[nodiscard]] std::span<const std::uint64_t> words() const noexcept { return m_words; }

    // The first non-zero word at or after `start`; none when every remaining word is zero (or start is past them).
    [[nodiscard]] std::optional<std::uint32_t> first_non_empty_word(std::uint32_t start) const noexcept;

    // ANDs each word with the word of the same index of `other` (over the words both have); len becomes the
    // population count of those words.
    void intersect_update(const ReadOnlyBitSet& other);

    // Appends the serialized form.
    void serialize(std::vector<std::uint8_t>& out) const;
    // Writes the serialized form to a sink with `IoResult<void> write_all(span)` and `IoResult<void> flush()`,
    // then flushes it; sink errors come back unchanged.
    template <typename Sink>
    [[nodiscard]] IoResult<void> serialize(Sink& sink) const {
        std::vector<std::uint8_t> bytes;
        serialize(bytes);
        if (auto r = sink.write_all(std::span<const std::uint8_t>(bytes)); !r) return r;
        return sink.flush();
    }

private:
    BitSet(std::uint32_t max_value, std::vector<std::uint64_t> words, std::uint64_t len)
        : m_words(std::move(words)), m_len(len), m_max_value(max_value) {}

    std::vector<std::uint64_t> m_words;
    std::uint64_t m_len = 0;
    std::uint32_t m_max_value = 0;
};

class ReadOnlyBitSet {
public:
    ReadOnlyBitSet() = default;

    // Takes the first 4 bytes as max_value and keeps the rest, without copying, as the words. Fewer than 4 bytes, a
    // word area that is not a whole number of 8-byte words, or fewer words than max_value needs: InvalidData.
    [[nodiscard]] static IoResult<ReadOnlyBitSet> open(SharedBytes bytes);

    // Bit e % 8 of byte e / 8; false past the word area.
    [[nodiscard]] bool contains(std::uint32_t e) const noexcept {
        const std::size_t byte = e / 8;
        return byte < m_data.len() && ((m_data[byte] >> (e % 8)) & 1) != 0;
    }
    // Population count over every whole word (bits at or above max_value included).
    [[nodiscard]] std::uint64_t len() const noexcept;
    [[nodiscard]] std::uint32_t max_value() const noexcept { return m_max_value; }
    [[nodiscard]] std::size_t num_words() const noexcept { return m_data.len() / 8; }
    [[nodiscard]] std::uint64_t word(std::size_t i) const noexcept { return load_u64_le(m_data.data() + 8 * i); }
    [[nodiscard]] const SharedBytes& data() const noexcept { return m_data; }

    // Present elements in increasing order, never one at or above max_value.
    class Iterator {
    public:
        explicit Iterator(const ReadOnlyBitSet& set) : m_set(&set) { load(0); }
        [[nodiscard]] std::optional<std::uint32_t> next() noexcept;

    private:
        void load(std::size_t word_index) noexcept;
        const ReadOnlyBitSet* m_set;
        std::size_t m_word_index = 0;
        std::uint64_t m_word = 0;
        bool m_done = false;
    };
    [[nodiscard]] Iterator iter() const { return Iterator(*this); }
    [[nodiscard]] std::vector<std::uint32_t> to_vector() const;

    // Word by word left AND right in a new buffer; max_value is left's. Both must have the same max_value and the
    // same word count (both describe one segment): a fault otherwise.
    [[nodiscard]] static ReadOnlyBitSet intersect(const ReadOnlyBitSet& left, const ReadOnlyBitSet& right);

private:
    ReadOnlyBitSet(SharedBytes data, std::uint32_t max_value) : m_data(std::move(data)), m_max_value(max_value) {}

    SharedBytes m_data;  // the word area
    std::uint32_t m_max_value = 0;
};

}  // namespace fendra
