#include "fendra-common/src/alive_bitset.hpp"

#include <limits>

#include "fendra-common/src/fatal.hpp"

namespace fendra {

AliveBitSet::AliveBitSet(ReadOnlyBitSet bitset) : m_bitset(std::move(bitset)) {
    const std::uint64_t count = m_bitset.len();
    // Only a damaged file with spare words could count past u32; the count saturates rather than wraps.
    m_num_alive_docs = count > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                          : static_cast<std::uint32_t>(count);
}

IoResult<AliveBitSet> AliveBitSet::open(SharedBytes bytes) {
    auto set = ReadOnlyBitSet::open(std::move(bytes));
    if (!set) return std::unexpected(std::move(set).error());
    return AliveBitSet(std::move(*set));
}

AliveBitSet AliveBitSet::intersect_words(const AliveBitSet& left, const AliveBitSet& right) {
    FENDRA_CHECK(left.m_bitset.max_value() == right.m_bitset.max_value(),
                 "assertion failed: left.max_value() == right.max_value()");
    return AliveBitSet(ReadOnlyBitSet::intersect(left.m_bitset, right.m_bitset));
}

AliveBitSet AliveBitSet::from_bitset(const BitSet& set) {
    std::vector<std::uint8_t> bytes;
    set.serialize(bytes);
    // The bytes come from our own writer, so they always open.
    auto opened = ReadOnlyBitSet::open(SharedBytes::from_vector(std::move(bytes)));
    FENDRA_CHECK(opened.has_value(), "bitset: serialized set failed to reopen");
    return AliveBitSet(std::move(*opened));
}

}  // namespace fendra
