// Opens arbitrary bytes as a whole table (footer, index, blocks), with range values and without, and uses it the
// way readers do: a full stream, bounded streams, key and ordinal lookups, single and batched. Every call must
// answer a value or an error, never read outside the input or a decompressed block, and never reserve more than
// the input can account for. The ordinals a stream yields count up by one, and a range that no key can satisfy
// yields nothing, whatever the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fendra-fst/src/automaton.hpp"
#include "fendra-sstable/src/dictionary.hpp"

namespace {

using fendra::sstable::Dictionary;
using fendra::sstable::KeyBound;

void check(bool ok) {
    if (!ok) std::abort();
}

template <typename ValueReader>
void exercise(const std::vector<std::uint8_t>& input) {
    auto opened = Dictionary<ValueReader>::from_bytes(input);
    if (!opened) return;
    const Dictionary<ValueReader>& dict = *opened;
    std::vector<std::vector<std::uint8_t>> keys;
    if (auto stream = dict.stream()) {
        std::uint64_t expected = stream->term_ordinal();
        bool first = true;
        while (stream->advance() && keys.size() < 4096) {
            if (!first) check(stream->term_ordinal() == expected + 1);
            expected = stream->term_ordinal();
            keys.emplace_back(stream->key().begin(), stream->key().end());
            first = false;
        }
    }
    // Lookups of the keys read, of their neighbours and of ordinals around num_terms.
    std::vector<std::uint8_t> term;
    for (std::size_t i = 0; i < keys.size() && i < 64; ++i) {
        (void)dict.term_ord(keys[i]);
        (void)dict.get(keys[i]);
        auto longer = keys[i];
        longer.push_back(0);
        (void)dict.term_ord(longer);
        (void)dict.ord_to_term(i, term);
    }
    (void)dict.ord_to_term(dict.num_terms() - 1, term);
    std::vector<std::uint64_t> ordinals;
    for (std::uint64_t i = 0; i < 32; ++i) ordinals.push_back(i * 3);
    (void)dict.sorted_ords_to_terms(ordinals, [](std::uint64_t, std::span<const std::uint8_t>) {});
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::span<const std::uint8_t>> spans(keys.begin(), keys.end());
    if (spans.size() > 64) spans.resize(64);
    (void)dict.sorted_terms_to_ords(spans, [](std::size_t, std::optional<std::uint64_t>) {});
    // Bounded streams from the input's own first bytes.
    const std::size_t n = std::min<std::size_t>(input.size(), 3);
    const std::vector<std::uint8_t> bound(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
    if (auto stream = dict.range().ge(bound).limit(5).into_stream()) {
        std::size_t count = 0;
        while (stream->advance() && ++count < 4096) {
        }
    }
    if (auto stream = dict.range().gt(bound).le(bound).into_stream()) check(!stream->advance());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    exercise<fendra::sstable::RangeValueReader>(input);
    exercise<fendra::sstable::VoidValueReader>(input);
    return 0;
}
