#pragma once
// The record that ends a segment's document store, before the common file footer, so that the store opens without
// meta.json. 28 bytes, little-endian, no padding:
//   version     u32   always 1 (the only store layout so far)
//   offset      u64   byte position in the store file where the skip index starts
//   compressor  u8    0 none, 1 lz4 (the numbering of the index settings' DocStoreCompressor)
//   reserved    15    zero bytes, room for later fields without a version change
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"

namespace fendra {

enum class DocStoreCompressor : std::uint8_t { None = 0, Lz4 = 1 };

constexpr std::uint32_t kDocStoreVersion = 1;
constexpr std::size_t kDocStoreReservedBytes = 15;
constexpr std::size_t kDocStoreFooterSize = 4 + 8 + 1 + kDocStoreReservedBytes;

struct DocStoreFooter {
    std::uint64_t offset = 0;
    DocStoreCompressor compressor = DocStoreCompressor::Lz4;
    friend bool operator==(const DocStoreFooter&, const DocStoreFooter&) = default;
};

// Appends the 28 bytes.
void doc_store_footer_serialize(const DocStoreFooter& footer, std::vector<std::uint8_t>& out);

// Reads the footer at the end of the store's bytes (file footer already removed): "failed to fill whole buffer"
// when they are shorter than the footer; InvalidData for another version or an unknown compressor id.
struct DocStoreFooterRead {
    DocStoreFooter footer;
    std::size_t body_len = 0;  // the bytes before the footer
};
[[nodiscard]] IoResult<DocStoreFooterRead> doc_store_footer_read(std::span<const std::uint8_t> store_bytes);

}  // namespace fendra
