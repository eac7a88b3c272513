#pragma once
// Decoding one transducer node in place, straight from the image bytes. The layout is documented beside its writer,
// node_encode.hpp.
//
// Decoding never reads outside the bytes it is given: a node whose fields would reach below the image, a sizes
// nibble above 8, or a target delta larger than the node's start makes `decode_node` fail (or, for the delta, gives
// the target kNoAddress, which never decodes). Every target of a decoded node lies strictly below the node's start,
// so any walk over any image, however damaged, only moves to lower addresses and ends.
#include <cassert>
#include <cstdint>
#include <optional>
#include <span>

namespace fendra::fst {

using NodeAddress = std::uint64_t;
using Output = std::uint64_t;

// The final node with no transitions and final output 0; it occupies no bytes.
inline constexpr NodeAddress kEmptyFinalAddress = 0;
// No node: the builder's "not yet known", and the target a reader gives a transition that points outside the image.
inline constexpr NodeAddress kNoAddress = 1;

inline constexpr std::uint64_t kFstVersion = 2;
// version u64 + type u64
inline constexpr std::size_t kHeaderSize = 8 + 8;
// key count u64 + root address u64
inline constexpr std::size_t kTrailerSize = 8 + 8;

// Input bytes frequent enough in terms and URLs to fold into the state byte of a single-transition node: code c
// (1..63) stands for kCommonInputs[c - 1]; code 0 means the input byte is stored explicitly.
inline constexpr char kCommonInputs[] = "te/oasripcnw.hlm-du012g=:bf3y5&_4v9678k%?xCDASFIBEjPTzRNM+LOqHG";
static_assert(sizeof kCommonInputs - 1 == 63);

[[nodiscard]] std::uint8_t common_input_code(std::uint8_t input) noexcept;
[[nodiscard]] inline std::uint8_t common_input_byte(std::uint8_t code) noexcept {
    return static_cast<std::uint8_t>(kCommonInputs[code - 1]);
}

// Smallest n in 1..8 with v < 2^(8n); 1 for 0.
[[nodiscard]] std::uint8_t pack_size(std::uint64_t v) noexcept;

enum class NodeKind : std::uint8_t { final_leaf, next_link, one_edge, many_edges };

struct FstTransition {
    std::uint8_t input = 0;
    Output output = 0;
    NodeAddress target = 0;
    friend bool operator==(const FstTransition&, const FstTransition&) = default;
};

class FstNode {
public:
    // The node at `address` of an image whose node bytes (header included, trailer excluded) are `nodes`; nullopt
    // when it cannot be decoded inside them. Address 0 is the final leaf; address 1 never decodes.
    [[nodiscard]] static std::optional<FstNode> decode(std::span<const std::uint8_t> nodes, std::uint64_t version,
                                                       NodeAddress address) noexcept;

    [[nodiscard]] NodeAddress address() const noexcept { return m_address; }
    [[nodiscard]] NodeKind kind() const noexcept { return m_kind; }
    [[nodiscard]] std::uint64_t start() const noexcept { return m_start; }
    [[nodiscard]] bool is_final() const noexcept { return m_final; }
    [[nodiscard]] Output final_output() const noexcept { return m_final_output; }
    [[nodiscard]] std::uint32_t transition_count() const noexcept { return m_ntrans; }
    [[nodiscard]] std::uint8_t tsize() const noexcept { return m_tsize; }
    [[nodiscard]] std::uint8_t osize() const noexcept { return m_osize; }
    [[nodiscard]] bool has_input_index() const noexcept { return m_index; }

    // Transition i (requires i < transition_count()).
    [[nodiscard]] FstTransition transition(std::uint32_t i) const noexcept;
    [[nodiscard]] std::uint8_t transition_input(std::uint32_t i) const noexcept;
    // The number of the transition on `input`, if any.
    [[nodiscard]] std::optional<std::uint32_t> find_input(std::uint8_t input) const noexcept;

private:
    FstNode() = default;

    [[nodiscard]] NodeAddress target_from_delta(std::uint64_t delta) const noexcept;

    const std::uint8_t* m_data = nullptr;  // the image's first byte
    NodeAddress m_address = 0;
    std::uint64_t m_start = 0;
    // many_edges: position of the sizes byte minus the input index (P - X in the layout)
    std::uint64_t m_base = 0;
    Output m_final_output = 0;
    std::uint32_t m_ntrans = 0;
    NodeKind m_kind = NodeKind::final_leaf;
    bool m_final = true;
    bool m_index = false;
    std::uint8_t m_tsize = 0;
    std::uint8_t m_osize = 0;
    std::uint8_t m_input = 0;  // single-transition kinds
};

// Decoding sits in the header: a stream decodes a node for every key it yields, and the call and the optional it
// returned through cost as much as the decoding.
namespace detail {
[[nodiscard]] inline std::uint64_t read_packed(const std::uint8_t* p, std::uint8_t n) noexcept {
    std::uint64_t v = 0;
    for (std::uint8_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}
}  // namespace detail

inline std::optional<FstNode> FstNode::decode(std::span<const std::uint8_t> nodes, std::uint64_t version,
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
    if (n.m_final && n.m_osize > 0) n.m_final_output = detail::read_packed(n.m_data + n.m_start, n.m_osize);
    return n;
}

inline NodeAddress FstNode::target_from_delta(std::uint64_t delta) const noexcept {
    if (delta == 0) return kEmptyFinalAddress;
    if (delta > m_start) return kNoAddress;
    return m_start - delta;
}

inline FstTransition FstNode::transition(std::uint32_t i) const noexcept {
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
        t.output = detail::read_packed(m_data + m_start, m_osize);
        t.target = target_from_delta(detail::read_packed(m_data + m_start + m_osize, m_tsize));
        break;
    case NodeKind::many_edges: {
        const std::uint64_t n = m_ntrans;
        t.input = m_data[m_base - 1 - i];
        t.target = target_from_delta(detail::read_packed(m_data + m_base - n - m_tsize * (i + 1), m_tsize));
        if (m_osize > 0) {
            t.output = detail::read_packed(m_data + m_base - n * (1 + m_tsize) - m_osize * (i + 1), m_osize);
        }
        break;
    }
    }
    return t;
}

}  // namespace fendra::fst
