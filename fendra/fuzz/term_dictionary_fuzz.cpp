// Opens arbitrary bytes as a field's term dictionary slice and reads it every way a segment reader and a merge do:
// lookups by term and by ordinal, ranges both ways, and a merge. Every damaged slice must end in an error value;
// nothing may read outside the input or allocate beyond what the input can describe.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fendra/src/termdict/term_dictionary.hpp"
#include "fendra/src/termdict/term_merger.hpp"

namespace {

using namespace fendra;

// A damaged transducer can describe exponentially many terms; a bounded walk still meets every kind of node.
constexpr int kMaxTerms = 400;
// Streamed terms looked up again both ways (the rest are only streamed, which keeps each input quick).
constexpr int kCheckedTerms = 16;

template <fst::Automaton A>
void drain(TermStreamer<A> s, const TermDictionary& dict) {
    std::vector<std::uint8_t> term;
    for (int i = 0; i < kMaxTerms; ++i) {
        const auto more = s.advance();
        if (!more || !*more) break;
        if (i < kCheckedTerms) {
            (void)dict.term_ord(s.key());
            (void)dict.ord_to_term(s.term_ord(), term);
        }
    }
}

void exercise(const TermDictionary& dict, std::span<const std::uint8_t> input) {
    const std::string probe(reinterpret_cast<const char*>(input.data()), input.size() < 5 ? input.size() : 5);
    (void)dict.get(probe);
    (void)dict.get("");
    const std::uint64_t n = dict.num_terms();
    std::vector<std::uint8_t> term;
    for (const std::uint64_t ord : {std::uint64_t{0}, n / 3, n / 2, n == 0 ? 0 : n - 1, n}) {
        (void)dict.ord_to_term(ord, term);
        (void)dict.term_info_from_ord(ord);
    }
    drain(dict.range().into_stream(), dict);
    drain(dict.range().ge(probe.substr(0, 1)).lt(probe).descending().into_stream(), dict);
    std::vector<TermStreamer<fst::MatchAllAutomaton>> streams;
    streams.push_back(dict.range().into_stream());
    streams.push_back(dict.range().gt(probe.substr(0, 2)).into_stream());
    TermMerger merger(std::move(streams));
    for (int i = 0; i < kMaxTerms; ++i) {
        const auto more = merger.advance();
        if (!more || !*more) break;
        if (i < kCheckedTerms) {
            for (const TermMatch& m : merger.matching_segments()) (void)merger.term_info(m);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    if (auto dict = TermDictionary::open_typed(FileSlice::from_vector({data, data + size}))) exercise(*dict, input);
    // The same bytes with a sound type code and format version, so that damage elsewhere reaches the decoders.
    if (size >= 16) {
        std::vector<std::uint8_t> fixed(data, data + size);
        for (std::size_t i = 0; i < 8; ++i) fixed[size - 8 + i] = (i % 4 == 0) ? 1 : 0;
        if (auto dict = TermDictionary::open_typed(FileSlice::from_vector(std::move(fixed)))) exercise(*dict, input);
    }
    return 0;
}
