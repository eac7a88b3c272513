#pragma once
// Checkpoint: one span of a document store. In the bottom layer of the skip index it is one compressed block (its
// document ids and its bytes in the block area); in a higher layer it is one checkpoint block of the layer below
// (the ids that block covers and its bytes inside that layer).
#include <cstdint>
#include <string>

namespace fendra::store {

struct DocRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // exclusive
    friend bool operator==(const DocRange&, const DocRange&) = default;
};

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct Checkpoint {
    DocRange doc_range;
    ByteRange byte_range;

    [[nodiscard]] std::uint32_t num_docs() const noexcept { return doc_range.end - doc_range.start; }
    // Starts, in documents and in bytes, where `previous` ends.
    [[nodiscard]] bool follows(const Checkpoint& previous) const noexcept {
        return doc_range.start == previous.doc_range.end && byte_range.start == previous.byte_range.end;
    }
    // "(doc=[0..16), bytes=[0..4120))"
    [[nodiscard]] std::string debug() const;
    friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};

}  // namespace fendra::store
