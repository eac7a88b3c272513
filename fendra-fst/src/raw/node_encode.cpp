#include "fendra-fst/src/raw/node_encode.hpp"

#include <algorithm>
#include <cassert>

#include "fendra-common/src/fatal.hpp"

namespace fendra::fst {

namespace {

void put_packed(std::vector<std::uint8_t>& out, std::uint64_t v, std::uint8_t n) {
    assert(n == 8 || (v >> (8 * n)) == 0);
    for (std::uint8_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t delta_of(std::uint64_t start, NodeAddress target) {
    return target == kEmptyFinalAddress ? 0 : start - target;
}

void put_input_and_state(std::vector<std::uint8_t>& out, std::uint8_t input, std::uint8_t kind_bits) {
    const std::uint8_t code = common_input_code(input);
    if (code == 0) out.push_back(input);
    out.push_back(static_cast<std::uint8_t>(kind_bits | code));
}

void encode_one_edge(const FstTransition& t, std::uint64_t start, std::vector<std::uint8_t>& out) {
    const std::uint64_t delta = delta_of(start, t.target);
    const std::uint8_t osize = t.output == 0 ? 0 : pack_size(t.output);
    const std::uint8_t tsize = pack_size(delta);
    if (osize > 0) put_packed(out, t.output, osize);
    put_packed(out, delta, tsize);
    out.push_back(static_cast<std::uint8_t>(tsize << 4 | osize));
    put_input_and_state(out, t.input, 0x80);
}

void encode_many_edges(const BuilderNode& node, std::uint64_t start, std::vector<std::uint8_t>& out) {
    FENDRA_CHECK(node.transitions.size() <= 256, "assertion failed: node.trans.len() <= 256");
    const auto n = static_cast<std::uint32_t>(node.transitions.size());
    std::uint8_t tsize = 0;
    bool any_output = node.final_output != 0;
    std::uint8_t osize = pack_size(node.final_output);
    for (const FstTransition& t : node.transitions) {
        tsize = std::max(tsize, pack_size(delta_of(start, t.target)));
        any_output = any_output || t.output != 0;
        osize = std::max(osize, pack_size(t.output));
    }
    if (!any_output) osize = 0;

    if (node.is_final && osize > 0) put_packed(out, node.final_output, osize);
    if (osize > 0) {
        for (std::uint32_t i = n; i-- > 0;) put_packed(out, node.transitions[i].output, osize);
    }
    for (std::uint32_t i = n; i-- > 0;) put_packed(out, delta_of(start, node.transitions[i].target), tsize);
    for (std::uint32_t i = n; i-- > 0;) out.push_back(node.transitions[i].input);
    if (n > 32) {
        const std::size_t at = out.size();
        out.resize(at + 256, 255);
        for (std::uint32_t i = 0; i < n; ++i) out[at + node.transitions[i].input] = static_cast<std::uint8_t>(i);
    }
    out.push_back(static_cast<std::uint8_t>(tsize << 4 | osize));
    const bool count_in_state = n >= 1 && n <= 63;
    if (!count_in_state) out.push_back(static_cast<std::uint8_t>(n == 256 ? 1 : n));
    out.push_back(static_cast<std::uint8_t>((node.is_final ? 0x40 : 0) | (count_in_state ? n : 0)));
}

}  // namespace

void encode_node(const BuilderNode& node, std::uint64_t start, NodeAddress last_address,
                 std::vector<std::uint8_t>& out) {
    assert(!(node.is_final && node.transitions.empty() && node.final_output == 0));
    if (!node.is_final && node.transitions.size() == 1) {
        const FstTransition& t = node.transitions[0];
        if (t.output == 0 && t.target == last_address && last_address != kNoAddress) {
            put_input_and_state(out, t.input, 0xC0);
        } else {
            encode_one_edge(t, start, out);
        }
        return;
    }
    encode_many_edges(node, start, out);
}

}  // namespace fendra::fst
