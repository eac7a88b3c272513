#pragma once
// Decoding one transducer node in place, straight from the image bytes. The layout is documented beside its writer,
// node_encode.hpp.
//
// Decoding never reads outside the bytes it is given: a node whose fields would reach below the image, a sizes
// nibble above 8, or a target delta larger than the node's start makes `decode_node` fail (or, for the delta, gives
// the target kNoAddress, which never decodes). Every target of a decoded node lies strictly below the node's start,
// so any walk over any image, however damaged, only moves to lower addresses and ends.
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

}  // namespace fendra::fst
