/*
 * Each builder returns a whole encoded file as a byte string in memory, so the tests need no image
 * files on disk. The GIF and WebP builders ask a callback for every pixel and pass the result to
 * the library's encoder, while the PNG builder assembles its chunks by hand. They share no state,
 * and they are inline so that several test sources can include them.
 */
#pragma once
// Small images for the depth module's tests: GIF (giflib), WebP (libwebp's encoder) and a PNG whose header
// declares any size with no pixel data behind it.
#include <gif_lib.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qel::testes {

// A GIF of one frame at (left, top) with a 4-colour palette (black, red, green, blue); `indice(x, y)` picks the
// colour; `transparente` (-1 for none) marks one index transparent.
inline std::string gif_de_teste(int largura_tela, int altura_tela, int esquerda, int topo, int largura, int altura,
                                const std::function<int(int, int)>& indice, int transparente = -1, bool entrelacado = false) {
    std::string saida;
    int erro = 0;
    // The address of `saida` travels in giflib's UserData, and the callback appends each piece to
    // it. The callback returns n because giflib takes a smaller count as a write error.
    GifFileType* g = EGifOpen(&saida,
                              [](GifFileType* f, const GifByteType* d, int n) {
                                  static_cast<std::string*>(f->UserData)->append(reinterpret_cast<const char*>(d), n);
                                  return n;
                              },
                              &erro);
    if (g == nullptr) return {};
    GifColorType cores[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* mapa = GifMakeMapObject(4, cores);
    // Selects GIF89a, which the transparency extension needs. It has to come before the screen
    // descriptor, because that call writes the signature.
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, largura_tela, altura_tela, 2, 0, mapa);
    // A graphics control extension applies to the image that follows it, so it is written before
    // the image descriptor.
    if (transparente >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = transparente;
        GifByteType ext[4];
        const std::size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    }
    // With no local palette given, the frame uses the global one set on the screen.
    EGifPutImageDesc(g, esquerda, topo, largura, altura, entrelacado, nullptr);
    std::vector<GifPixelType> linha(static_cast<std::size_t>(largura));
    std::vector<int> ordem;
    // giflib writes lines in the order it is given them, so the four interlace passes are laid out
    // here: from row 0 by 8, from 4 by 8, from 2 by 4 and from 1 by 2.
    if (entrelacado) {
        for (int p : {0, 4, 2, 1})
            for (int y = p; y < altura; y += (p == 0 || p == 4) ? 8 : p == 2 ? 4 : 2) ordem.push_back(y);
    } else {
        for (int y = 0; y < altura; ++y) ordem.push_back(y);
    }
    for (int y : ordem) {
        for (int x = 0; x < largura; ++x) linha[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(indice(x, y));
        EGifPutLine(g, linha.data(), largura);
    }
    // Closing writes the trailer and frees `g`, so `saida` is complete only after this call. The
    // palette was copied by giflib, so ours is freed separately.
    EGifCloseFile(g, &erro);
    GifFreeMapObject(mapa);
    return saida;
}

// Uses the lossless encoder so that tests can compare colours exactly. The callback must return at
// least as many bytes as there are channels, 3 or 4, because that many are copied from its result.
inline std::string webp_de_teste(int largura, int altura, bool alfa, const std::function<std::vector<std::uint8_t>(int, int)>& pixel) {
    const int canais = alfa ? 4 : 3;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(largura) * altura * canais);
    for (int y = 0; y < altura; ++y)
        for (int x = 0; x < largura; ++x) {
            const auto v = pixel(x, y);
            std::memcpy(px.data() + (static_cast<std::size_t>(y) * largura + x) * canais, v.data(), canais);
        }
    std::uint8_t* dados = nullptr;
    const std::size_t n = alfa ? WebPEncodeLosslessRGBA(px.data(), largura, altura, largura * 4, &dados)
                               : WebPEncodeLosslessRGB(px.data(), largura, altura, largura * 3, &dados);
    std::string saida(reinterpret_cast<const char*>(dados), n);
    // libwebp allocated this buffer, so it goes back through its own free function, after the
    // bytes have been copied into `saida`.
    WebPFree(dados);
    return saida;
}

// A PNG signature and IHDR chunk (8-bit RGB) declaring largura × altura, then an IEND: no pixels at all.
inline std::string png_so_cabecalho(std::uint32_t largura, std::uint32_t altura) {
    // Appends four bytes, highest first, as PNG requires: 40,000 becomes 00 00 9C 40.
    auto be32 = [](std::string& s, std::uint32_t v) {
        for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (i * 8)) & 0xFF));
    };
    // Writes length, type, data and checksum. The CRC covers the type and the data but not the
    // length, and it is correct here, so a refusal cannot be blamed on a damaged chunk.
    auto pedaco = [&](std::string& s, std::string_view tipo, std::string_view dados) {
        be32(s, static_cast<std::uint32_t>(dados.size()));
        std::string td = std::string(tipo) + std::string(dados);
        s += td;
        be32(s, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(td.data()), static_cast<uInt>(td.size()))));
    };
    std::string s = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    be32(ihdr, largura);
    be32(ihdr, altura);
    // The explicit length keeps the three trailing NUL bytes, which a plain literal would lose,
    // leaving IHDR shorter than its 13 bytes.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    pedaco(s, "IHDR", ihdr);
    pedaco(s, "IEND", "");
    return s;
}

}  // namespace qel::testes
