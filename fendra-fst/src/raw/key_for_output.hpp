#pragma once
// The reverse of a lookup: the key whose output is a given value, for transducers whose outputs grow with key order
// (a term dictionary's ordinals: the k-th key has output k).
//
// With such outputs the transitions of every node carry non-decreasing outputs in input order, and a final node's
// own key comes before every key below it. So the walk takes, at each node, the last transition whose output still
// fits under the target, and stops at the final node whose sum is the target. It decodes one node per key byte and
// moves only to lower addresses, so even a damaged image ends the walk.
#include <cstdint>
#include <expected>
#include <vector>

#include "fendra-fst/src/error.hpp"
#include "fendra-fst/src/raw/fst.hpp"

namespace fendra::fst {

// Writes into `key` (replacing its content) the key whose output is `output`, and answers true; false when no key
// has it (then `key` holds the bytes walked). A node that does not decode inside the image is an error. On a
// transducer whose outputs do not grow with key order the answer may be false for a key that exists.
[[nodiscard]] std::expected<bool, FstError> fst_key_for_output(const Fst& fst, Output output,
                                                               std::vector<std::uint8_t>& key);

}  // namespace fendra::fst
