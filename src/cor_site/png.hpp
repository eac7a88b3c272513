#pragma once
// PNG decoding "as stored" and encoding, for the tab captures: only 8-bit RGB and RGBA images are decoded, and
// their sizes are checked before any pixel is read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::cor_site {

// The largest capture stream taken in, and the largest image: a screen-sized tab is far below both, and a
// small crafted file cannot make the decoder allocate more than kMaxPixels × 4 bytes.
inline constexpr std::size_t kMaxBytesPng = 64u * 1024 * 1024;
inline constexpr std::uint32_t kMaxLado = 16384;
inline constexpr std::uint64_t kMaxPixels = 40'000'000;

struct Imagem {
    std::uint32_t largura = 0, altura = 0;
    std::uint32_t canais = 3;          // 3 RGB, 4 RGBA (the alpha byte is never read)
    std::vector<std::uint8_t> pixels;  // rows top to bottom, largura × canais bytes each
    [[nodiscard]] const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * largura + x) * canais;
    }
};

// The first image of the file without transformations (no palette expansion, no depth or gamma change). Nothing
// for a file that does not decode, a colour type other than RGB or RGBA, a depth other than 8, a zero size or
// one over the limits above.
[[nodiscard]] std::optional<Imagem> png_decodificar(std::string_view bytes);

// The edges of an image, read a row at a time without the whole picture: its first `linhas` rows whole and the
// first `colunas` pixels of every row. Same pixels as png_decodificar's, where it keeps them.
struct Bordas {
    std::uint32_t largura = 0, altura = 0;
    std::uint32_t canais = 3;
    std::uint32_t linhas = 0, colunas = 0;
    std::vector<std::uint8_t> topo;  // linhas rows of largura × canais bytes
    std::vector<std::uint8_t> lado;  // altura rows of colunas × canais bytes
    // Requires x < colunas or y < linhas.
    [[nodiscard]] const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        if (x < colunas) return lado.data() + (static_cast<std::size_t>(y) * colunas + x) * canais;
        return topo.data() + (static_cast<std::size_t>(y) * largura + x) * canais;
    }
};
// How many rows and columns to keep for an image of a given size (both at most that size).
using FaixasBordas = std::pair<std::uint32_t, std::uint32_t> (*)(std::uint32_t largura, std::uint32_t altura);
// What png_decodificar refuses, this refuses too.
[[nodiscard]] std::optional<Bordas> png_bordas(std::string_view bytes, FaixasBordas faixas);

// An 8-bit RGB image (largura × altura × 3 bytes) as a PNG: not interlaced, no ancillary chunks, fast deflate.
[[nodiscard]] std::optional<std::string> png_codificar_rgb(std::uint32_t largura, std::uint32_t altura,
                                                           const std::vector<std::uint8_t>& rgb);

}  // namespace qel::cor_site
