#pragma once
// The blocked-domain set as one file that every web process maps read-only and searches in place, so a list of
// a hundred thousand names is not copied into each tab's process. Written by the application (lista.cpp) to a
// temporary file and renamed over the old one; a process that still maps the old one keeps reading it until it
// maps the new one.
//
// Layout, little-endian:
//   magia      8 bytes  "QELBLQ1\n": names the format and its version 1
//   contagem   u32      number of names, n
//   inicios    u32 × (n + 1)  byte offset of each name in `nomes`; the last is the length of `nomes`
//   nomes      bytes    the names, lower case, concatenated in strictly ascending byte order, no separators
// so a file is 8 + 4 + 4 × (n + 1) + the names' bytes. Offsets rather than separators let a lookup compare whole
// names with one memcmp and find the middle name of any range at once.
//
// Standard library only: the web-process extension reads it too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::bloqueio {

inline constexpr std::string_view kMagiaConjunto{"QELBLQ1\n", 8};
inline constexpr std::size_t kCabecaConjunto = 8 + 4;

// The file's bytes for names already sorted ascending without repeats.
[[nodiscard]] std::string conjunto_codificar(const std::vector<std::string_view>& nomes_ordenados);

// A view over a file's bytes; the bytes must outlive it.
class ConjuntoMapeado {
public:
    // None when the bytes are not a whole, well-formed file (offsets out of range or decreasing, names unsorted).
    [[nodiscard]] static std::optional<ConjuntoMapeado> abrir(std::string_view bytes);
    [[nodiscard]] bool contem(std::string_view nome) const;
    [[nodiscard]] std::uint32_t tamanho() const { return m_n; }
    // The i-th name in ascending order; empty past the last.
    [[nodiscard]] std::string_view nome(std::uint32_t i) const;

private:
    ConjuntoMapeado(std::string_view bytes, std::uint32_t n) : m_bytes(bytes), m_n(n) {}
    [[nodiscard]] std::uint32_t inicio(std::uint32_t i) const;
    std::string_view m_bytes;
    std::uint32_t m_n = 0;
};

}  // namespace qel::bloqueio
