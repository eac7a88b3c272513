#pragma once
// Building term dictionary slices for the tests: from keys and term infos through the builder, or by hand around a
// given transducer image (to make the damaged dictionaries that no builder writes).
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra-fst/src/raw/sink.hpp"
#include "fendra/src/termdict/term_dictionary.hpp"
#include "fendra/src/termdict/term_dictionary_builder.hpp"

namespace fendra::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::string str(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

// Which terms of back_to_back_infos have positions: all, none (a field indexed without them), or all but every
// fifth term (empty position ranges between full ones).
enum class Positions { All, None, SomeEmpty };

// Consecutive terms' postings and positions lie back to back, as the postings serializer writes them.
inline std::vector<TermInfo> back_to_back_infos(std::size_t n, std::mt19937_64& rng,
                                                Positions positions = Positions::SomeEmpty) {
    std::vector<TermInfo> out;
    out.reserve(n);
    std::uint64_t p = rng() % 1000, q = rng() % 1000;
    for (std::size_t i = 0; i < n; ++i) {
        TermInfo t;
        t.doc_freq = static_cast<std::uint32_t>(1 + rng() % (i % 7 == 0 ? 100000 : 30));
        const std::uint64_t lp = rng() % (i % 13 == 0 ? 70000 : 200);
        const bool none = positions == Positions::None || (positions == Positions::SomeEmpty && i % 5 == 0);
        const std::uint64_t lq = none ? 0 : rng() % 300;
        t.postings_range = {p, p + lp};
        t.positions_range = {q, q + lq};
        p += lp;
        q += lq;
        out.push_back(t);
    }
    return out;
}

// The slice as the term file holds it (with the dictionary type), or without the type code.
enum class Typed { yes, no };

inline Bytes dictionary_bytes(const std::vector<std::string>& keys, const std::vector<TermInfo>& infos,
                              Typed typed = Typed::yes) {
    auto builder = MUST(TermDictionaryBuilder::create(std::make_unique<fst::VectorSink>()));
    for (std::size_t i = 0; i < keys.size(); ++i) MUST(builder.insert(keys[i], infos[i]));
    auto sink = MUST(std::move(builder).finish());
    if (typed == Typed::yes) MUST(write_term_dictionary_type(*sink));
    return static_cast<fst::VectorSink&>(*sink).take();
}

inline void put_le(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A typed slice around a transducer image that no builder wrote, with a sound store of `infos`.
inline Bytes slice_around_image(const Bytes& image, const std::vector<TermInfo>& infos) {
    TermInfoStoreWriter store;
    for (const TermInfo& t : infos) MUST(store.write(t));
    Bytes out = image;
    Bytes tail;
    const std::uint64_t size = MUST(store.serialize(tail));
    out.insert(out.end(), tail.begin(), tail.end());
    put_le(out, size, 8);
    put_le(out, kTermDictFormatVersion, 4);
    put_le(out, kTermDictTypeFst, 4);
    return out;
}

inline TermDictionary open_typed(Bytes bytes) { return MUST(TermDictionary::open_typed(FileSlice::from_vector(std::move(bytes)))); }

// Drains a streamer into (key, ordinal) pairs, checking each TermInfo against `infos` by ordinal.
template <fst::Automaton A>
std::vector<std::pair<std::string, std::uint64_t>> drain(TermStreamer<A> s, const std::vector<TermInfo>* infos = nullptr) {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    while (MUST(s.advance())) {
        out.emplace_back(str(s.key()), s.term_ord());
        if (infos) {
            EXPECT_EQ(s.value(), (*infos)[s.term_ord()]) << out.back().first;
        }
    }
    return out;
}

}  // namespace fendra::testing
