/*
 * Turns a builder node into its bytes, choosing the shortest of three forms that can express it.
 * The caller's vector is first grown to an upper bound, the chosen encoder writes upward through a
 * raw pointer and returns the position after its last byte, and the vector is then cut to that
 * length. Fields go out lowest byte first and the state byte last, because a reader starts at the
 * state byte and works downward.
 */
#include "fendra-fst/src/raw/node_encode.hpp"

#include <algorithm>
#include <cassert>

#include "fendra-common/src/fatal.hpp"

namespace fendra::fst {

namespace {

// The encoders write through a pointer into room made beforehand (at most kMaxOneEdgeBytes, or many_edges_bound):
// a node is a handful of bytes, and a vector push per byte cost more than the encoding itself.
constexpr std::size_t kMaxOneEdgeBytes = 8 + 8 + 1 + 1 + 1;

// Worst case: 8 bytes of output, 8 of delta and 1 of input per transition, the index, an 8-byte
// final output, and 3 bytes for sizes, count and state.
std::size_t many_edges_bound(std::size_t n) noexcept { return n * (8 + 8 + 1) + (n > 32 ? 256 : 0) + 8 + 3; }

std::uint8_t* put_packed(std::uint8_t* p, std::uint64_t v, std::uint8_t n) noexcept {
    assert(n == 8 || (v >> (8 * n)) == 0);
    for (std::uint8_t i = 0; i < n; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
    return p;
}

// A target below the start gives a delta of at least 1, so 0 is free to mean address 0.
std::uint64_t delta_of(std::uint64_t start, NodeAddress target) {
    return target == kEmptyFinalAddress ? 0 : start - target;
}

std::uint8_t* put_input_and_state(std::uint8_t* p, std::uint8_t input, std::uint8_t kind_bits) noexcept {
    const std::uint8_t code = common_input_code(input);
    if (code == 0) *p++ = input;
    *p++ = static_cast<std::uint8_t>(kind_bits | code);
    return p;
}

std::uint8_t* encode_one_edge(const FstTransition& t, std::uint64_t start, std::uint8_t* p) noexcept {
    const std::uint64_t delta = delta_of(start, t.target);
    // pack_size answers 1 for 0, so a zero output needs its own case to take no bytes.
    const std::uint8_t osize = t.output == 0 ? 0 : pack_size(t.output);
    const std::uint8_t tsize = pack_size(delta);
    if (osize > 0) p = put_packed(p, t.output, osize);
    p = put_packed(p, delta, tsize);
    *p++ = static_cast<std::uint8_t>(tsize << 4 | osize);
    return put_input_and_state(p, t.input, 0x80);
}

std::uint8_t* encode_many_edges(const BuilderNode& node, std::uint64_t start, std::uint8_t* p) {
    FENDRA_CHECK(node.transitions.size() <= 256, "assertion failed: node.trans.len() <= 256");
    const auto n = static_cast<std::uint32_t>(node.transitions.size());
    std::uint8_t tsize = 0;
    bool any_output = node.final_output != 0;
    std::uint8_t osize = pack_size(node.final_output);
    for (const FstTransition& t : node.transitions) {
        // All deltas share one width, and all outputs another, so that transition i is found by
        // multiplication; outputs 3 and 300 both take 2 bytes.
        tsize = std::max(tsize, pack_size(delta_of(start, t.target)));
        any_output = any_output || t.output != 0;
        osize = std::max(osize, pack_size(t.output));
    }
    // The widths above are at least 1 even when all outputs are 0, hence the separate flag.
    if (!any_output) osize = 0;

    // Written first, so it sits at the node's start, where decoding reads it.
    if (node.is_final && osize > 0) p = put_packed(p, node.final_output, osize);
    if (osize > 0) {
        for (std::uint32_t i = n; i-- > 0;) p = put_packed(p, node.transitions[i].output, osize);
    }
    for (std::uint32_t i = n; i-- > 0;) p = put_packed(p, delta_of(start, node.transitions[i].target), tsize);
    for (std::uint32_t i = n; i-- > 0;) *p++ = node.transitions[i].input;
    if (n > 32) {
        std::fill_n(p, 256, std::uint8_t{255});
        for (std::uint32_t i = 0; i < n; ++i) p[node.transitions[i].input] = static_cast<std::uint8_t>(i);
        p += 256;
    }
    *p++ = static_cast<std::uint8_t>(tsize << 4 | osize);
    const bool count_in_state = n >= 1 && n <= 63;
    // Only 0 and 64 to 256 reach this byte; 0 occurs for a final node with an output but no
    // transitions.
    if (!count_in_state) *p++ = static_cast<std::uint8_t>(n == 256 ? 1 : n);
    *p++ = static_cast<std::uint8_t>((node.is_final ? 0x40 : 0) | (count_in_state ? n : 0));
    return p;
}

}  // namespace

void encode_node(const BuilderNode& node, std::uint64_t start, NodeAddress last_address,
                 std::vector<std::uint8_t>& out) {
    assert(!(node.is_final && node.transitions.empty() && node.final_output == 0));
    const std::size_t at = out.size();
    // The single-transition forms have no final bit, so a final node with one transition takes the
    // general form.
    const bool single = !node.is_final && node.transitions.size() == 1;
    out.resize(at + (single ? kMaxOneEdgeBytes : many_edges_bound(node.transitions.size())));
    std::uint8_t* const first = out.data() + at;
    std::uint8_t* last = nullptr;
    if (single) {
        const FstTransition& t = node.transitions[0];
        // A reader derives this target as the byte just below the node's start, so it must be the
        // node written last; the kNoAddress test keeps an unset target from matching when nothing
        // has been written.
        if (t.output == 0 && t.target == last_address && last_address != kNoAddress) {
            last = put_input_and_state(first, t.input, 0xC0);
        } else {
            last = encode_one_edge(t, start, first);
        }
    } else {
        last = encode_many_edges(node, start, first);
    }
    out.resize(at + static_cast<std::size_t>(last - first));
}

}  // namespace fendra::fst
