#pragma once
// AliveBitSet: the documents of a segment that are not deleted, read from the segment's deletes file (".del") in
// the bit-set form of bitset.hpp; a set bit means alive. The alive count is taken once at open (population count
// of every word, bits at or above max_value included), so asking for it later costs nothing.
//
//   auto alive = TRY(AliveBitSet::open(TRY(file.read_bytes())));   // short or ragged file: InvalidData
//   if (alive.is_deleted(doc)) ...
#include <cstdint>
#include <optional>

#include "fendra-common/src/bitset.hpp"

namespace fendra {

class AliveBitSet {
public:
    [[nodiscard]] static IoResult<AliveBitSet> open(SharedBytes bytes);
    // Both sets must describe the same segment (same max_value and word count): a fault otherwise.
    [[nodiscard]] static AliveBitSet intersect_words(const AliveBitSet& left, const AliveBitSet& right);
    // The serialized bytes of a BitSet, as a read-only alive set (writers re-opening what they wrote).
    [[nodiscard]] static AliveBitSet from_bitset(const BitSet& set);

    [[nodiscard]] bool is_alive(std::uint32_t doc) const noexcept { return m_bitset.contains(doc); }
    [[nodiscard]] bool is_deleted(std::uint32_t doc) const noexcept { return !is_alive(doc); }
    [[nodiscard]] std::uint32_t num_alive_docs() const noexcept { return m_num_alive_docs; }
    [[nodiscard]] const ReadOnlyBitSet& bitset() const noexcept { return m_bitset; }

    // The alive docs in increasing order, stopping below max_value.
    [[nodiscard]] ReadOnlyBitSet::Iterator iter_alive() const { return m_bitset.iter(); }

private:
    explicit AliveBitSet(ReadOnlyBitSet bitset);

    ReadOnlyBitSet m_bitset;
    std::uint32_t m_num_alive_docs = 0;
};

}  // namespace fendra
