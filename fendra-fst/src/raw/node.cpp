/*
 * Holds the table from input bytes to state-byte codes, the width rule for packed integers, and
 * the search for a node's transition by input byte, which reads an index, scans, or compares one
 * stored input.
 */
#include "fendra-fst/src/raw/node.hpp"

#include <array>
#include <cassert>

namespace fendra::fst {

namespace {

constexpr std::array<std::uint8_t, 256> make_code_table() {
    std::array<std::uint8_t, 256> t{};
    // The minus 1 drops the string's terminating zero; 't' gets code 1, 'e' code 2, and unlisted
    // bytes keep 0.
    for (std::size_t i = 0; i < sizeof kCommonInputs - 1; ++i) {
        t[static_cast<std::uint8_t>(kCommonInputs[i])] = static_cast<std::uint8_t>(i + 1);
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kCodeOf = make_code_table();

}  // namespace

std::uint8_t common_input_code(std::uint8_t input) noexcept { return kCodeOf[input]; }

std::uint8_t pack_size(std::uint64_t v) noexcept {
    // For 256 the first shift leaves 1, so n becomes 2 and the next leaves 0; stopping at 8 avoids
    // a shift by 64.
    std::uint8_t n = 1;
    while (n < 8 && (v >> (8 * n)) != 0) ++n;
    return n;
}

std::uint8_t FstNode::transition_input(std::uint32_t i) const noexcept {
    assert(i < m_ntrans && "assertion failed: i < node.ntrans");
    if (m_kind != NodeKind::many_edges) return m_input;
    return m_data[m_base - 1 - i];
}

std::optional<std::uint32_t> FstNode::find_input(std::uint8_t input) const noexcept {
    switch (m_kind) {
    case NodeKind::final_leaf:
        return std::nullopt;
    case NodeKind::next_link:
    case NodeKind::one_edge:
        if (input == m_input) return 0;
        return std::nullopt;
    case NodeKind::many_edges:
        break;
    }
    if (m_index) {
        // Entry 255 marks an absent byte and fails the count test below, except with 256
        // transitions, where 255 is a real number.
        const std::uint32_t i = m_data[m_base + input];
        // A damaged index entry could name another byte's transition; checking the stored input costs one read.
        if (i < m_ntrans && m_data[m_base - 1 - i] == input) return i;
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < m_ntrans; ++i) {
        if (m_data[m_base - 1 - i] == input) return i;
    }
    return std::nullopt;
}

}  // namespace fendra::fst
