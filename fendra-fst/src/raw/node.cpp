#include "fendra-fst/src/raw/node.hpp"

#include <array>
#include <cassert>

namespace fendra::fst {

namespace {

constexpr std::array<std::uint8_t, 256> make_code_table() {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t i = 0; i < sizeof kCommonInputs - 1; ++i) {
        t[static_cast<std::uint8_t>(kCommonInputs[i])] = static_cast<std::uint8_t>(i + 1);
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kCodeOf = make_code_table();

std::uint64_t read_packed(const std::uint8_t* p, std::uint8_t n) noexcept {
    std::uint64_t v = 0;
    for (std::uint8_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

std::uint8_t common_input_code(std::uint8_t input) noexcept { return kCodeOf[input]; }

std::uint8_t pack_size(std::uint64_t v) noexcept {
    std::uint8_t n = 1;
    while (n < 8 && (v >> (8 * n)) != 0) ++n;
    return n;
}

std::optional<FstNode> FstNode::decode(std::span<const std::uint8_t> nodes, std::uint64_t version,
                                       NodeAddress address) noexcept {
    FstNode n;
    n.m_data = nodes.data();
    n.m_address = address;
    if (address == kEmptyFinalAddress) return n;
    if (address == kNoAddress || address >= nodes.size()) return std::nullopt;

    // Signed arithmetic, so that a field reaching below the image shows as a negative position.
    const auto a = static_cast<std::int64_t>(address);
    const std::uint8_t state = nodes[address];
    const std::uint8_t low = state & 0x3F;
    n.m_final = false;

    if ((state >> 6) >= 2) {
        const bool next_link = (state >> 6) == 3;
        const std::int64_t u = low == 0 ? 1 : 0;
        if (a - u < 0) return std::nullopt;
        n.m_input = low == 0 ? nodes[address - 1] : common_input_byte(low);
        n.m_ntrans = 1;
        if (next_link) {
            n.m_kind = NodeKind::next_link;
            n.m_start = static_cast<std::uint64_t>(a - u);
            return n;
        }
        n.m_kind = NodeKind::one_edge;
        const std::int64_t sizes_at = a - 1 - u;
        if (sizes_at < 0) return std::nullopt;
        const std::uint8_t sizes = nodes[static_cast<std::size_t>(sizes_at)];
        n.m_tsize = sizes >> 4;
        n.m_osize = sizes & 0x0F;
        if (n.m_tsize > 8 || n.m_osize > 8) return std::nullopt;
        const std::int64_t start = sizes_at - n.m_tsize - n.m_osize;
        if (start < 0) return std::nullopt;
        n.m_start = static_cast<std::uint64_t>(start);
        return n;
    }

    n.m_kind = NodeKind::many_edges;
    n.m_final = (state & 0x40) != 0;
    std::int64_t c = 0;
    if (low == 0) {
        if (a < 1) return std::nullopt;
        const std::uint8_t count = nodes[address - 1];
        n.m_ntrans = count == 1 ? 256 : count;
        c = 1;
    } else {
        n.m_ntrans = low;
    }
    const std::int64_t p = a - 1 - c;
    if (p < 0) return std::nullopt;
    const std::uint8_t sizes = nodes[static_cast<std::size_t>(p)];
    n.m_tsize = sizes >> 4;
    n.m_osize = sizes & 0x0F;
    if (n.m_tsize > 8 || n.m_osize > 8) return std::nullopt;
    n.m_index = n.m_ntrans > 32 && version >= 2;
    const std::int64_t base = p - (n.m_index ? 256 : 0);
    const std::int64_t ntrans = n.m_ntrans;
    std::int64_t start = base - ntrans * (1 + n.m_tsize + n.m_osize);
    if (n.m_final) start -= n.m_osize;
    if (start < 0) return std::nullopt;
    n.m_base = static_cast<std::uint64_t>(base);
    n.m_start = static_cast<std::uint64_t>(start);
    if (n.m_final && n.m_osize > 0) n.m_final_output = read_packed(n.m_data + n.m_start, n.m_osize);
    return n;
}

NodeAddress FstNode::target_from_delta(std::uint64_t delta) const noexcept {
    if (delta == 0) return kEmptyFinalAddress;
    if (delta > m_start) return kNoAddress;
    return m_start - delta;
}

std::uint8_t FstNode::transition_input(std::uint32_t i) const noexcept {
    assert(i < m_ntrans && "assertion failed: i < node.ntrans");
    if (m_kind != NodeKind::many_edges) return m_input;
    return m_data[m_base - 1 - i];
}

FstTransition FstNode::transition(std::uint32_t i) const noexcept {
    assert(i < m_ntrans && "assertion failed: i < node.ntrans");
    FstTransition t;
    switch (m_kind) {
    case NodeKind::final_leaf:
        break;
    case NodeKind::next_link:
        t.input = m_input;
        t.target = m_start == 0 ? kNoAddress : m_start - 1;
        break;
    case NodeKind::one_edge:
        t.input = m_input;
        t.output = read_packed(m_data + m_start, m_osize);
        t.target = target_from_delta(read_packed(m_data + m_start + m_osize, m_tsize));
        break;
    case NodeKind::many_edges: {
        const std::uint64_t n = m_ntrans;
        t.input = m_data[m_base - 1 - i];
        t.target = target_from_delta(read_packed(m_data + m_base - n - m_tsize * (i + 1), m_tsize));
        if (m_osize > 0) t.output = read_packed(m_data + m_base - n * (1 + m_tsize) - m_osize * (i + 1), m_osize);
        break;
    }
    }
    return t;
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
