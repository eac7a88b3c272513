/*
 * Encodes an image in memory: a callback supplies the samples of each pixel, the rows are built
 * whole, and libpng's output is appended to the string that is returned. A libpng error gives an
 * empty string rather than an exception. The shorthands fix the format at 8-bit RGB and go through
 * the same encoder.
 */
#pragma once
// Small PNG files for tests, of any colour type and depth libpng writes, from a pixel function.
#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qel::testes {

// pixel(x, y) gives the samples of one pixel (as many as the colour type has, each < 2^depth).
inline std::string png_de_teste(std::uint32_t w, std::uint32_t h, int tipo, int profundidade,
                                const std::function<std::vector<std::uint16_t>(std::uint32_t, std::uint32_t)>& pixel,
                                bool entrelacado = false) {
    std::string saida;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng's errors jump back here, for instance when png_set_IHDR refuses a width of zero;
    // bytes already written are dropped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &saida, [](png_structp p, png_bytep d, png_size_t n) { static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n); },
        nullptr);
    png_set_IHDR(png, info, w, h, profundidade, tipo, entrelacado ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (tipo == PNG_COLOR_TYPE_PALETTE) {
        png_color paleta[256];
        // Entry i is the grey (i, i, i), so a decoded colour shows its index. Depth 2 writes four
        // entries, 0 to 3.
        for (int i = 0; i < 256; ++i) paleta[i] = {static_cast<png_byte>(i), static_cast<png_byte>(i), static_cast<png_byte>(i)};
        png_set_PLTE(png, info, paleta, 1 << profundidade);
    }
    png_write_info(png, info);
    // The rows hold one byte per sample even below 8 bits; libpng packs them while writing.
    if (profundidade < 8) png_set_packing(png);
    if (profundidade == 16) png_set_swap(png);  // rows below are little-endian 16-bit
    const int canais = png_get_channels(png, info);
    const int bytes = profundidade == 16 ? 2 : 1;
    std::vector<std::vector<png_byte>> linhas(h, std::vector<png_byte>(static_cast<std::size_t>(w) * canais * bytes));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto v = pixel(x, y);
            for (int c = 0; c < canais; ++c) {
                // In 16-bit RGB, the green of x = 2 is at (2 * 3 + 1) * 2 = 14: low byte at 14,
                // high byte at 15.
                const std::size_t i = (static_cast<std::size_t>(x) * canais + c) * bytes;
                linhas[y][i] = static_cast<png_byte>(v[c] & 0xFF);
                if (bytes == 2) linhas[y][i + 1] = static_cast<png_byte>(v[c] >> 8);
            }
        }
    std::vector<png_bytep> ptrs;
    for (auto& l : linhas) ptrs.push_back(l.data());
    // Runs all the Adam7 passes itself when interlaced, so every row must be ready beforehand.
    png_write_image(png, ptrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return saida;
}

// At this depth only the low byte of each sample is kept, so 256 would be stored as 0.
inline std::string png_rgb(std::uint32_t w, std::uint32_t h, const std::function<std::vector<std::uint16_t>(std::uint32_t, std::uint32_t)>& pixel) {
    return png_de_teste(w, h, PNG_COLOR_TYPE_RGB, 8, pixel);
}
inline std::string png_liso(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return png_rgb(w, h, [=](auto, auto) { return std::vector<std::uint16_t>{r, g, b}; });
}

}  // namespace qel::testes
