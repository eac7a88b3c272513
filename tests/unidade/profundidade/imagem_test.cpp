// Decoding by content with the size check before any pixel is allocated, the triangle resize, the channel
// conversions and the two encoders.
#include "imagens_teste.hpp"
#include "tests/comum/png_teste.hpp"

#include "profundidade/imagem.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qel;
using namespace qel::profundidade;

// Copies the channel bytes of one pixel out of a row-major buffer that has no padding between
// rows: in a 3 × 2 RGB image, pixel (1, 0) starts at byte (0 · 3 + 1) · 3 = 3. There is no bounds
// check, so x and y must lie inside the image. The index is widened to size_t before multiplying
// so that a large image cannot wrap it.
std::vector<std::uint8_t> pixel(const Imagem& i, std::uint32_t x, std::uint32_t y) {
    const auto* p = i.pixels.data() + (std::size_t(y) * i.largura + x) * i.canais;
    return {p, p + i.canais};
}

// Builds a flat image by repeating `cor` w · h times. The length of `cor` sets the channel count,
// so the two cannot disagree.
Imagem lisa(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> cor) {
    Imagem i{w, h, static_cast<std::uint8_t>(cor.size()), {}};
    for (std::size_t k = 0; k < std::size_t(w) * h; ++k) i.pixels.insert(i.pixels.end(), cor.begin(), cor.end());
    return i;
}

// ---- decoding ----

TEST(ImagemDecodificar, EachFormatByItsContent) {
    using V = std::vector<std::uint16_t>;
    struct Caso {
        const char* nome;
        std::string bytes;
        std::uint32_t largura, altura;
        std::uint8_t canais;
        // Pixel (1, 0) rather than (0, 0), so that the cases whose colour depends on x also show
        // that columns are not shifted.
        std::vector<std::uint8_t> canto;  // pixel (1, 0)
    };
    // The 16-bit row expects 65535 to come out as 255, and the palette row expects three channels
    // instead of an index. In the GIF row the frame starts at column 1, so screen pixel (1, 0) is
    // frame pixel (0, 0), index 1, which is opaque red.
    const Caso casos[] = {
        {"PNG RGB", testes::png_de_teste(3, 2, PNG_COLOR_TYPE_RGB, 8, [](auto x, auto) { return V{std::uint16_t(x * 100), 7, 9}; }), 3, 2,
         3, {100, 7, 9}},
        {"PNG RGBA", testes::png_de_teste(3, 2, PNG_COLOR_TYPE_RGBA, 8, [](auto, auto) { return V{1, 2, 3, 200}; }), 3, 2, 4, {1, 2, 3, 200}},
        {"PNG gray", testes::png_de_teste(2, 2, PNG_COLOR_TYPE_GRAY, 8, [](auto x, auto) { return V{std::uint16_t(40 + x)}; }), 2, 2, 1,
         {41}},
        {"PNG gray + alpha", testes::png_de_teste(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, [](auto, auto) { return V{9, 244}; }), 2, 2, 2, {9, 244}},
        {"PNG 16-bit", testes::png_de_teste(2, 1, PNG_COLOR_TYPE_RGB, 16, [](auto, auto) { return V{65535, 0, 65535}; }), 2, 1, 3,
         {255, 0, 255}},
        {"PNG palette", testes::png_de_teste(2, 1, PNG_COLOR_TYPE_PALETTE, 8, [](auto x, auto) { return V{std::uint16_t(x * 30)}; }), 2, 1, 3,
         {30, 30, 30}},
        {"WebP", testes::webp_de_teste(4, 3, false, [](int x, int) { return std::vector<std::uint8_t>{std::uint8_t(x * 50), 60, 70}; }), 4,
         3, 3, {50, 60, 70}},
        {"WebP with alpha", testes::webp_de_teste(4, 3, true, [](int, int) { return std::vector<std::uint8_t>{10, 20, 30, 100}; }), 4, 3, 4,
         {10, 20, 30, 100}},
        {"GIF over a transparent screen", testes::gif_de_teste(4, 3, 1, 0, 2, 2, [](int x, int) { return x + 1; }), 4, 3, 4, {255, 0, 0, 255}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A generator that failed to open its encoder returns an empty string; stopping here keeps
        // that from looking like a decoder failure.
        ASSERT_FALSE(c.bytes.empty());
        const auto r = imagem_decodificar(c.bytes);
        ASSERT_TRUE(r.has_value()) << r.error().texto;
        EXPECT_EQ(r->largura, c.largura);
        EXPECT_EQ(r->altura, c.altura);
        EXPECT_EQ(r->canais, c.canais);
        EXPECT_EQ(r->pixels.size(), std::size_t(c.largura) * c.altura * c.canais);
        EXPECT_EQ(pixel(*r, 1, 0), c.canto);
    }
}

// The callback gets coordinates relative to the frame, not the screen. Screen (2, 0) is frame (1,
// 0), an odd sum, hence index 3, blue; screen (1, 0) is frame (0, 0), index 0, which is
// transparent here. Screen (1, 1) is frame (0, 1), again blue.
TEST(ImagemDecodificar, GifFirstFrameTransparencyAndInterlace) {
    // Index 0 transparent; the frame covers columns 1..2 of rows 0..1 of a 4 × 3 screen.
    const auto r = imagem_decodificar(testes::gif_de_teste(4, 3, 1, 0, 2, 2, [](int x, int y) { return (x + y) % 2 ? 3 : 0; }, 0));
    ASSERT_TRUE(r.has_value()) << r.error().texto;
    EXPECT_EQ(pixel(*r, 0, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));      // outside the frame
    EXPECT_EQ(pixel(*r, 1, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));      // the transparent index
    EXPECT_EQ(pixel(*r, 2, 0), (std::vector<std::uint8_t>{0, 0, 255, 255}));  // blue
    EXPECT_EQ(pixel(*r, 1, 1), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    // Interlaced rows land where they belong.
    const auto e = imagem_decodificar(testes::gif_de_teste(1, 10, 0, 0, 1, 10, [](int, int y) { return y % 4; }, -1, true));
    ASSERT_TRUE(e.has_value()) << e.error().texto;
    // The encoder sends the rows in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. A decoder that stored
    // them as they arrive would put row 8, black, at row 1, where red is expected.
    for (std::uint32_t y = 0; y < 10; ++y) {
        SCOPED_TRACE(y);
        // No index is transparent in this second image, so index 0 must come out as opaque black,
        // unlike in the first.
        const std::vector<std::vector<std::uint8_t>> cores = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
        EXPECT_EQ(pixel(*e, 0, y), cores[y % 4]);
    }
}

TEST(ImagemDecodificar, JpegRoundTripKeepsSizeAndColour) {
    // Neither 33 nor 17 is a multiple of the 8-pixel JPEG block, so the padding the encoder adds
    // has to be cropped away again on decoding.
    const Imagem original = lisa(33, 17, {200, 120, 40});
    const auto jpeg = jpeg_codificar(original, 92);
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error();
    ASSERT_EQ(jpeg->substr(0, 3), "\xff\xd8\xff");
    const auto r = imagem_decodificar(*jpeg);
    ASSERT_TRUE(r.has_value()) << r.error().texto;
    EXPECT_EQ(r->largura, 33u);
    EXPECT_EQ(r->altura, 17u);
    ASSERT_EQ(r->canais, 3);
    const auto p = pixel(*r, 16, 8);
    // JPEG is lossy, so each channel may drift by up to 3. Since the original is flat, its first
    // pixel stands for the one read from the middle.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], original.pixels[c], 3) << c;
}

TEST(ImagemDecodificar, TheDeclaredSizeIsCheckedBeforeDecoding) {
    // The headers alone: a decoder that allocated first would need gigabytes.
    std::string jpeg = *jpeg_codificar(lisa(8, 8, {1, 2, 3}), 92);
    // FF C0 opens the frame header. After the two marker bytes come a two-byte length and one byte
    // of precision, so the height starts at offset 5 and the width at offset 7, both big-endian:
    // 9C 40 is 40,000.
    const auto sof = jpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = '\x9c', jpeg[sof + 6] = '\x40';  // height 40,000
    jpeg[sof + 7] = '\x9c', jpeg[sof + 8] = '\x40';  // width 40,000
    std::string gif = testes::gif_de_teste(4, 4, 0, 0, 4, 4, [](int, int) { return 1; });
    // The six signature bytes come first, so the screen's width is at 6 and its height at 8.
    gif[6] = '\x40', gif[7] = '\x9c', gif[8] = '\x40', gif[9] = '\x9c';  // logical screen 40,000 × 40,000 (little-endian)
    // Here the screen stays 4 × 4 and just the frame is inflated, so a check of the screen size
    // alone would let it through.
    std::string quadro = testes::gif_de_teste(4, 4, 0, 0, 4, 4, [](int, int) { return 1; });
    // Searching for the first comma works because nothing before it holds that byte: the
    // signature, the 4 × 4 screen and a palette made of 0 and 255. Left and top take offsets 1 to
    // 4, so width and height start at 5 and 7.
    const auto desc = quadro.find(',');  // the image descriptor: left, top, width, height
    ASSERT_NE(desc, std::string::npos);
    quadro[desc + 5] = '\x40', quadro[desc + 6] = '\x9c', quadro[desc + 7] = '\x40', quadro[desc + 8] = '\x9c';
    struct Caso {
        const char* nome;
        std::string bytes;
    };
    // The three PNG rows separate the two limits. 16,385 × 10 is a mere 163,850 pixels, so the
    // side limit must refuse it; 7,072 × 7,071 has both sides well within 16,384 but makes
    // 50,006,112 pixels.
    const Caso casos[] = {
        {"PNG 40,000 × 40,000", testes::png_so_cabecalho(40000, 40000)},
        {"PNG one side over 16,384", testes::png_so_cabecalho(16385, 10)},
        {"PNG over 50 megapixels", testes::png_so_cabecalho(7072, 7071)},
        {"JPEG 40,000 × 40,000", jpeg},
        {"GIF screen 40,000 × 40,000", gif},
        {"GIF frame 40,000 × 40,000", quadro},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = imagem_decodificar(c.bytes);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().tipo, ErroImagem::Tipo::grande_demais);
        EXPECT_EQ(r.error().texto, "imagem grande demais");
    }
}

TEST(ImagemDecodificar, TheLimitsThemselves) {
    struct Caso {
        std::uint64_t largura, altura;
        bool aceita;
    };
    // The pairs sit on both sides of each limit: 7,071 × 7,071 is 49,999,041 pixels and passes,
    // while one more column does not. In the last row the product would wrap to 1 in 32-bit
    // arithmetic; in 64 bits it still fits.
    const Caso casos[] = {
        {16384, 3051, true},   // 49,987,584 pixels
        {16384, 3052, false},  // 50,003,968
        {16385, 1, false}, {1, 16385, false}, {16384, 1, true}, {7071, 7071, true}, {7072, 7071, false},
        {0xFFFFFFFFull, 0xFFFFFFFFull, false},
    };
    for (const auto& c : casos) EXPECT_EQ(dimensoes_aceitas(c.largura, c.altura), c.aceita) << c.largura << " × " << c.altura;
}

TEST(ImagemDecodificar, UnreadableBytesSayWhy) {
    std::string png = testes::png_liso(4, 4, 1, 2, 3);
    struct Caso {
        const char* nome;
        std::string bytes;
    };
    // The RIFF rows pass an explicit length of 16 because their size field holds NUL bytes, at
    // which a plain literal would end. The cut PNG keeps the 8-byte signature, the 25-byte IHDR
    // chunk and 7 bytes of whatever chunk follows.
    const Caso casos[] = {
        {"empty", ""},
        {"text", "<html>não é imagem</html>"},
        {"PNG cut after the header", png.substr(0, 40)},
        {"JPEG start alone", "\xff\xd8\xff\xe0"},
        {"GIF signature alone", "GIF89a"},
        {"RIFF that is not WebP", std::string("RIFF\x10\0\0\0WAVEfmt ", 16)},
        {"WebP signature alone", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = imagem_decodificar(c.bytes);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().tipo, ErroImagem::Tipo::ilegivel);
        EXPECT_FALSE(r.error().texto.empty());
    }
    // Bytes with no known signature get this exact text; for the other cases the wording is left
    // open and just has to be present.
    EXPECT_EQ(imagem_decodificar("texto").error().texto, "formato não reconhecido");
}

// ---- resizing ----

TEST(ImagemRedimensionar, TriangleWeightsOnOneRow) {
    struct Caso {
        const char* nome;
        std::vector<std::uint8_t> linha;
        std::uint32_t largura;
        std::vector<std::uint8_t> esperado;
    };
    // Enlarging: the centre at 0.75 lies 0.25 from the first pixel's centre and 0.75 from the
    // second's, so it takes 0.25 · 255 = 63.75, rounded to 64. Halving: the weights sum to 1.75,
    // so the first output is 255 · 0.25 / 1.75 = 36.4, or 36, and the second 255 · 1.5 / 1.75 =
    // 218.6, or 219.
    const Caso casos[] = {
        // Enlarging by 2: centres at 0.25, 0.75, 1.25, 1.75 interpolate between the two nearest pixels.
        {"enlarge 2 → 4", {0, 255}, 4, {0, 64, 191, 255}},
        // Halving: radius 2, weights 0.75, 0.75, 0.25 around each centre.
        {"halve 4 → 2", {0, 0, 255, 255}, 2, {36, 219}},
        {"one pixel spread", {90}, 3, {90, 90, 90}},
        {"to one pixel: the weighted mean", {0, 100, 200}, 1, {100}},
        {"same width: a copy", {1, 2, 3}, 3, {1, 2, 3}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const Imagem o{static_cast<std::uint32_t>(c.linha.size()), 1, 1, c.linha};
        // The height stays 1, so the vertical pass has nothing to blend and the result shows the
        // horizontal weights alone.
        const Imagem r = imagem_redimensionar(o, c.largura, 1);
        EXPECT_EQ(r.largura, c.largura);
        EXPECT_EQ(r.pixels, c.esperado);
    }
}

TEST(ImagemRedimensionar, BothAxesAndEveryChannel) {
    // A flat image stays flat in every size, every channel count.
    for (std::uint8_t canais : {1, 2, 3, 4}) {
        std::vector<std::uint8_t> cor = {10, 200, 30, 255};
        // Keeps the first `canais` values, so the channels differ from one another and a mix-up
        // between them would show.
        cor.resize(canais);
        const Imagem o = lisa(37, 23, cor);
        // The sizes enlarge both axes, shrink one while enlarging the other, collapse to a single
        // pixel, and keep the size unchanged.
        for (auto [w, h] : {std::pair{392u, 392u}, {5u, 80u}, {1u, 1u}, {37u, 23u}}) {
            SCOPED_TRACE(testing::Message() << int(canais) << " canais, " << w << " × " << h);
            const Imagem r = imagem_redimensionar(o, w, h);
            ASSERT_EQ(r.pixels.size(), std::size_t(w) * h * canais);
            // At the last column and row the filter window hangs over the edge. The colour
            // survives there only if the remaining weights are scaled back to a sum of 1.
            EXPECT_EQ(pixel(r, w - 1, h - 1), cor);
            EXPECT_EQ(pixel(r, w / 2, 0), cor);
        }
    }
    // The vertical pass: a column 0, 255 enlarged to 4 rows.
    const Imagem coluna{1, 2, 1, {0, 255}};
    // The same numbers as the row enlarged from 2 to 4, so both axes must use the same weights and
    // rounding.
    EXPECT_EQ(imagem_redimensionar(coluna, 1, 4).pixels, (std::vector<std::uint8_t>{0, 64, 191, 255}));
}

// Dropping alpha does not blend with a background: gray 70 at alpha 9 stays 70. Adding alpha to an
// image that had none gives 255, opaque.
TEST(ImagemConverter, ChannelsToRgbAndRgba) {
    const Imagem cinza_alfa{1, 1, 2, {70, 9}};
    EXPECT_EQ(imagem_para_rgb(cinza_alfa).pixels, (std::vector<std::uint8_t>{70, 70, 70}));
    EXPECT_EQ(imagem_para_rgba(cinza_alfa).pixels, (std::vector<std::uint8_t>{70, 70, 70, 9}));
    const Imagem rgba{1, 1, 4, {1, 2, 3, 4}};
    EXPECT_EQ(imagem_para_rgb(rgba).pixels, (std::vector<std::uint8_t>{1, 2, 3}));
    const Imagem rgb{1, 1, 3, {5, 6, 7}};
    EXPECT_EQ(imagem_para_rgba(rgb).pixels, (std::vector<std::uint8_t>{5, 6, 7, 255}));
    EXPECT_EQ(imagem_para_rgb(Imagem{1, 1, 1, {3}}).pixels, (std::vector<std::uint8_t>{3, 3, 3}));
}

TEST(ImagemCodificar, GrayPngRoundTrip) {
    Imagem m{5, 3, 1, {}};
    // The values run 0, 17, … 238, all different, so a swapped, shifted or padded row cannot pass
    // unnoticed.
    for (std::uint8_t i = 0; i < 15; ++i) m.pixels.push_back(static_cast<std::uint8_t>(i * 17));
    const auto png = png_codificar_cinza(m);
    ASSERT_TRUE(png.has_value()) << png.error();
    const auto r = imagem_decodificar(*png);
    ASSERT_TRUE(r.has_value()) << r.error().texto;
    EXPECT_EQ(r->canais, 1);
    EXPECT_EQ(r->largura, 5u);
    EXPECT_EQ(r->pixels, m.pixels);
    // Both buffers have the right length for their channel count, 2 · 2 · 3 = 12 and 2 · 2 · 1 =
    // 4, so the channel count itself is the reason for refusal: the PNG encoder refuses three
    // channels and the JPEG encoder refuses one.
    EXPECT_FALSE(png_codificar_cinza(Imagem{2, 2, 3, std::vector<std::uint8_t>(12)}).has_value());
    EXPECT_FALSE(jpeg_codificar(Imagem{2, 2, 1, std::vector<std::uint8_t>(4)}, 92).has_value());
}

}  // namespace
