#pragma once
// The transducer of a term-set query: the value bytes of one field's sorted terms as keys, all with output 0,
// built in memory and run as an FstSetAutomaton over that field's term dictionary.
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "fendra-fst/src/error.hpp"
#include "fendra-fst/src/raw/fst.hpp"

namespace fendra::fst {

// The builder starts with this much room, so small sets never reallocate.
inline constexpr std::size_t kTermSetInitialCapacity = 10'240;

// `values` in strictly increasing byte order (a repeated or out-of-order value is the builder's error). An empty
// value makes the root final; it can only come first.
[[nodiscard]] std::expected<Fst, FstError> term_set_build_fst(std::span<const std::span<const std::uint8_t>> values);

}  // namespace fendra::fst
