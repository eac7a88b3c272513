#pragma once
// PNG decoding "as stored" and encoding, for the tab captures: only 8-bit RGB and RGBA images are decoded, and
// their sizes are checked before any pixel is read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// An 8-bit RGB image (largura × altura × 3 bytes) as a PNG: not interlaced, no ancillary chunks, fast deflate.
[[nodiscard]] std::optional<std::string> png_codificar_rgb(std::uint32_t largura, std::uint32_t altura,
                                                           const std::vector<std::uint8_t>& rgb);

}  // namespace qel::cor_site
