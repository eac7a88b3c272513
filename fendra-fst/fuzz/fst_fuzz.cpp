// Opens arbitrary bytes as a transducer image and walks it every way a reader can: lookups, both stream
// directions with bounds, and a Levenshtein stream. Nothing may read outside the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fendra-fst/src/fst.hpp"

namespace {

using namespace fendra::fst;

// A damaged image can hold exponentially many paths; a bounded walk still reaches every kind of node.
constexpr int kMaxItems = 2000;

template <Automaton A>
void walk(FstStream<A> s, const Fst& fst) {
    for (int i = 0; i < kMaxItems; ++i) {
        const auto item = s.next();
        if (!item) break;
        (void)fst.lookup(item->key);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto fst = Fst::open(bytes);
    if (!fst) return 0;
    const std::string probe(reinterpret_cast<const char*>(data), size < 6 ? size : 6);
    (void)fst->get(probe);
    (void)fst->get("");
    walk(FstStreamBuilder(*fst).open(), *fst);
    walk(FstStreamBuilder(*fst).descending().open(), *fst);
    walk(FstStreamBuilder(*fst).ge(probe.substr(0, 2)).lt(probe).open(), *fst);
    walk(FstStreamBuilder(*fst).gt(probe.substr(0, 1)).le(probe).descending().open(), *fst);
    static const LevenshteinAutomaton kFuzzy(
        std::make_shared<const LevenshteinDfa>(LevenshteinAutomatonBuilder(1, true).build_dfa("ab")));
    walk(FstStreamBuilder<LevenshteinAutomaton>(*fst, kFuzzy).open(), *fst);
    return 0;
}
