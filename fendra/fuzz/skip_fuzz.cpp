// Opens arbitrary bytes as one term's postings and drives the skip reader the way block-max pruning does: shallow
// seeks to growing targets, block-max scores of undecoded and decoded blocks, then block loads. Every read stays
// inside the bytes and the skip reader only moves forward.
#include <cstdint>
#include <cstdlib>

#include "fendra/src/postings/block_segment_postings.hpp"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fendra;
    if (size < 4) return 0;
    const std::uint32_t doc_freq = data[0] | (static_cast<std::uint32_t>(data[1]) << 8);
    const auto record = static_cast<IndexRecordOption>(data[2] % 3);
    const std::uint32_t stride = 1 + data[3];
    auto block = BlockSegmentPostings::open_bytes(doc_freq, SharedBytes::copy_of(std::span(data + 4, size - 4)),
                                                  record, IndexRecordOption::WithFreqs);
    if (!block) return 0;
    const FieldNormReader norms = FieldNormReader::for_fieldnorm_ids(std::span(data, size));
    const Bm25Weight weight = Bm25Weight::for_idf(1.5f, 12.0f);
    std::uint32_t target = 0;
    std::uint32_t previous_last = 0;
    for (int i = 0; i < 4000 && block->skip_reader().last_doc_in_block() != kTerminated; ++i) {
        target += stride;
        block->shallow_seek(target);
        (void)block->block_max_score(norms, weight);
        check(block->skip_reader().last_doc_in_block() >= previous_last || i == 0);
        previous_last = block->skip_reader().last_doc_in_block();
        if (i % 3 == 0) {
            block->load_block();
            (void)block->block_max_score(norms, weight);
        }
    }
    block->load_block();
    (void)block->block_max_score(norms, weight);
    return 0;
}
