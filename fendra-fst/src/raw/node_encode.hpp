#pragma once
// Writing one transducer node. The image that these nodes make up:
//
//   offset 0         version      u64 LE   kFstVersion (2); readers take 1 and 2
//   offset 8         type         u64 LE   0 in every image this system writes; kept, never checked
//   offset 16        nodes        ...      each node after every node it points to
//   length - 16      key count    u64 LE
//   length - 8       root address u64 LE   0 only when the one key is the empty key with output 0 (a 32-byte image)
//
// A node's address is the offset of its last byte, the state byte; the node's other bytes lie below it and its
// lowest byte is its start. Targets are stored as deltas from the start (0 stands for address 0), so they stay small
// and never need the absolute address. Integers are "packed": the low n bytes, least significant first.
//
// State byte:  11cccccc NextLink   one transition, output 0, target = the node written just before
//              10cccccc OneEdge    one transition
//              0fnnnnnn ManyEdges  f = final, n = transition count when 1..63, else 0 and a count byte follows below
// c is the input's common-input code (0: the input byte is stored just below the state byte).
//
// OneEdge, lowest byte first:  output[osize] delta[tsize] sizes [input] state
// ManyEdges, lowest byte first: [final output, osize] outputs[N * osize] deltas[N * tsize] inputs[N]
//                               [input index, 256 bytes when N > 32] sizes [count byte] state
// Outputs, deltas and inputs of a ManyEdges node run in reverse transition order (transition 0 highest); the input
// index holds at entry b the number of the transition on b, 255 when there is none; the count byte holds N with 256
// written as 1 (a count of 1 always fits the state byte). The sizes byte is tsize << 4 | osize; osize 0 means that
// no outputs are stored at all.
#include <cstdint>
#include <vector>

#include "fendra-fst/src/raw/node.hpp"

namespace fendra::fst {

struct BuilderNode {
    bool is_final = false;
    Output final_output = 0;
    std::vector<FstTransition> transitions;  // ascending input order

    friend bool operator==(const BuilderNode&, const BuilderNode&) = default;
};

// Appends the encoding of `node` to `out`, given the image's length so far (`start`) and the address of the node
// written last (kNoAddress when none). Must not be called for the final leaf (final, no transitions, output 0),
// which is never written.
void encode_node(const BuilderNode& node, std::uint64_t start, NodeAddress last_address, std::vector<std::uint8_t>& out);

}  // namespace fendra::fst
