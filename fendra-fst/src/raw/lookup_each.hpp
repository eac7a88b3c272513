#pragma once
// One key looked up in many transducers at once (the same term in every segment of an index).
//
// A single lookup is a chain of dependent reads: each node's address comes out of the node before it, and on a
// cold image every step waits on memory. The walks of different transducers do not depend on one another, so
// this walks them in step, one key byte per round, and asks for each next node's bytes before turning to the
// other walks: their memory reads overlap instead of queueing.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "fendra-fst/src/error.hpp"
#include "fendra-fst/src/raw/fst.hpp"

namespace fendra::fst {

using LookupResult = std::expected<std::optional<Output>, FstError>;

// out[i] becomes exactly what fsts[i]->lookup(key) answers; requires out.size() == fsts.size().
void lookup_in_each(std::span<const Fst* const> fsts, std::span<const std::uint8_t> key,
                    std::span<LookupResult> out);

}  // namespace fendra::fst
