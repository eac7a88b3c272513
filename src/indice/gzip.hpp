#pragma once
// The gzip (RFC 1952) framing of the downloaded index's packs: every term slice and page block is one complete
// gzip stream, and only its first member is read. Used by the reader and, in the other direction, by the writer
// of published indexes (indice/publicar.cpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qel::indice {

// Past this, a decompressed member is not one the index writes (a slice or block is a few hundred kilobytes):
// a "gzip bomb" gives nothing instead of filling memory.
inline constexpr std::size_t kMaxBytesMembro = 64u << 20;

// The decompressed bytes of the first member, streamed through zlib; nothing when the header, the data or the
// trailer (CRC-32 and length) is broken or truncated, or when the output would pass `max_bytes`. Bytes after the
// first member are ignored.
[[nodiscard]] std::optional<std::string> gzip_primeiro_membro(std::string_view bytes, std::size_t max_bytes = kMaxBytesMembro);

// One gzip member of the bytes: deflate at the best compression, zlib's default header (no name, time 0).
[[nodiscard]] std::string gzip_comprimir(std::string_view bytes);

}  // namespace qel::indice
