#pragma once
// The image work of a depth estimate: decoding by content (PNG, JPEG, WebP, GIF's first frame), resizing with a
// triangle filter, channel conversions and the JPEG and PNG encoders. Pixels are 8-bit, row by row, channels
// interleaved. Everything here is pure computation on buffers (no state, any thread).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qel::profundidade {

// The decoders refuse an image whose header declares more than this, before any pixel buffer exists: the byte
// cap of the fetch says nothing about the pixels, and a small file can declare 30,000 × 30,000.
inline constexpr std::uint64_t kMaxPixels = 50'000'000;
inline constexpr std::uint32_t kMaxLado = 16'384;
inline constexpr std::string_view kErroGrandeDemais = "imagem grande demais";

struct Imagem {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    std::uint8_t canais = 0;           // 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA
    std::vector<std::uint8_t> pixels;  // largura × altura × canais

    [[nodiscard]] bool tem_alfa() const { return canais == 2 || canais == 4; }
};

// Why a decode failed: the image is too large (kErroGrandeDemais), or the decoder's text.
struct ErroImagem {
    enum class Tipo { ilegivel, grande_demais };
    Tipo tipo = Tipo::ilegivel;
    std::string texto;
};

// The format is recognised from the first bytes; the dimensions are read from the header and checked against
// kMaxPixels and kMaxLado before decoding. Gray stays gray, palettes become RGB (RGBA with transparency), GIF
// always gives RGBA (its first frame over a transparent canvas of the logical screen's size).
[[nodiscard]] std::expected<Imagem, ErroImagem> imagem_decodificar(std::string_view bytes);

// The dimensions the header declares and whether they pass the limits, without decoding (used by the decoders).
[[nodiscard]] bool dimensoes_aceitas(std::uint64_t largura, std::uint64_t altura) noexcept;

// Resizes to exactly largura × altura (both at least 1) with a triangle filter whose support widens with the
// reduction, so every source pixel counts when shrinking; the same size returns a copy. Values are rounded half
// away from zero and clamped to 0..255.
[[nodiscard]] Imagem imagem_redimensionar(const Imagem& origem, std::uint32_t largura, std::uint32_t altura);

[[nodiscard]] Imagem imagem_para_rgb(const Imagem& origem);
[[nodiscard]] Imagem imagem_para_rgba(const Imagem& origem);

// Baseline JPEG of an RGB image at the given quality.
[[nodiscard]] std::expected<std::string, std::string> jpeg_codificar(const Imagem& rgb, int qualidade);
// An 8-bit grayscale PNG of a one-channel image.
[[nodiscard]] std::expected<std::string, std::string> png_codificar_cinza(const Imagem& cinza);

}  // namespace qel::profundidade
