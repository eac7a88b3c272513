#pragma once
// The record that ends a segment's document store, before the common file footer, so that the store opens without
// meta.json. 28 bytes, little-endian, no padding:
//   version     u32   always 1 (the only store layout so far)
//   offset      u64   byte position in the store file where the skip index starts (= length of the block area)
//   compressor  u8    0 none, 1 lz4 (the numbering of the index settings' DocStoreCompressor)
//   reserved    15    zero bytes, room for later fields without a version change
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "fendra-common/src/file_slice.hpp"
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

// Decodes exactly kDocStoreFooterSize bytes. Another version: InvalidData "actual doc store version: 2, expected: 1";
// a compressor id above 1: InvalidData "unknown compressor id 2". The reserved bytes are not looked at.
[[nodiscard]] IoResult<DocStoreFooter> doc_store_footer_decode(std::span<const std::uint8_t, kDocStoreFooterSize> bytes);

// Cuts the footer off the store's bytes (file footer already removed): the footer and the bytes before it. A slice
// shorter than the footer is UnexpectedEof "File corrupted. The file is smaller than Footer::SIZE_IN_BYTES (len=27).".
[[nodiscard]] IoResult<std::pair<DocStoreFooter, FileSlice>> doc_store_footer_extract(const FileSlice& store_file);

}  // namespace fendra
