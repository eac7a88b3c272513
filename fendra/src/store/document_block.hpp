#pragma once
// The uncompressed block of the document store, as the store writer builds it and a reader gets it back:
//   documents   each document's serialised bytes (schema/binary_document.hpp), back to back, in id order
//   offsets     u32 LE per document: where its bytes start, from the block's start; the first is 0
//   count       u32 LE: documents in the block
// A document ends where the next one starts; the last ends where the offset table starts (block length minus 4
// minus 4 x count). Offsets and count are 32-bit, so an uncompressed block stays below 4 GiB.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fendra-common/src/shared_bytes.hpp"
#include "fendra/src/error/fendra_error.hpp"

namespace fendra::store {

constexpr std::size_t kDocOffsetSize = 4;
constexpr std::size_t kDocCountSize = 4;

struct DocByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const DocByteRange&, const DocByteRange&) = default;
};

// The bytes of the document at `position` in a decompressed block. A position above the count: InternalError
// "Attempted to read doc from wrong block"; equal to it: IoError "failed to fill whole buffer". A block shorter than
// its count or its offset table, or offsets that decrease or point past the table: IoError InvalidData.
[[nodiscard]] FendraResult<DocByteRange> store_block_document_range(const SharedBytes& block, std::uint32_t position);

// The number of documents a block says it holds (its last 4 bytes), or InvalidData for a block shorter than that.
[[nodiscard]] IoResult<std::uint32_t> store_block_num_docs(const SharedBytes& block);

}  // namespace fendra::store
