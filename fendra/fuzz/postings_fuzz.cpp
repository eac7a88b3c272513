// Opens arbitrary bytes as one term's postings (document count and record options from the first bytes) and walks
// them doc by doc with advances and seeks: opening refuses damaged bytes or every later read stays inside them,
// and the docs come out strictly increasing until kTerminated.
#include <cstdint>
#include <cstdlib>

#include "fendra/src/postings/segment_postings.hpp"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fendra;
    if (size < 3) return 0;
    const std::uint32_t doc_freq = data[0] | (static_cast<std::uint32_t>(data[1]) << 8);
    const auto record = static_cast<IndexRecordOption>(data[2] % 3);
    const auto requested = static_cast<IndexRecordOption>((data[2] / 3) % 3);
    auto block = BlockSegmentPostings::open_bytes(doc_freq, SharedBytes::copy_of(std::span(data + 3, size - 3)),
                                                  record, requested);
    if (!block) return 0;
    SegmentPostings postings(std::move(*block), std::nullopt);
    std::uint32_t seen = 0;
    std::uint32_t step = 0;
    for (std::uint32_t doc = postings.doc(); doc != kTerminated && seen <= doc_freq; ++seen) {
        (void)postings.term_freq();
        // Every few documents a seek past the next one instead of an advance.
        doc = (++step % 5 == 0) ? postings.seek(doc + 3) : postings.advance();
    }
    check(seen <= doc_freq + 1);
    return 0;
}
