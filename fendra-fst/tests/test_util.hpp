/*
 * Builds images and transducers from lists of keys and outputs, and reads streams back into the
 * same list form, so that a test can compare them with ==.
 */
#pragma once
// Helpers shared by the transducer tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra-fst/src/fst.hpp"

namespace fendra::fst::testing {

using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<std::pair<std::string, Output>>;

inline Bytes image_of(const Entries& entries) { return MUST(build_fst_image(entries)); }
inline Fst fst_of(const Entries& entries) { return MUST(Fst::open(image_of(entries))); }

inline std::string str(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

template <Automaton A>
Entries drain(FstStream<A>& s) {
    Entries out;
    while (auto item = s.next()) out.emplace_back(str(item->key), item->output);
    return out;
}

// Takes the builder by value, so a test can drain it, change a setting and drain again.
inline Entries drain(FstStreamBuilder<MatchAllAutomaton> b) {
    auto s = std::move(b).open();
    return drain(s);
}

}  // namespace fendra::fst::testing
