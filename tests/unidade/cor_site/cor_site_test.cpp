// The tab preview's reduction and the site colours, on small generated PNG files.
#include "../../comum/png_teste.hpp"

#include "base/base64.hpp"
#include "cor_site/cor_site.hpp"
#include "cor_site/png.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>

namespace {

using namespace qel::cor_site;
using qel::testes::png_de_teste;
using qel::testes::png_liso;
using qel::testes::png_rgb;
using Px = std::vector<std::uint16_t>;

// Reduces a capture and decodes the resulting data URL back into pixels, so a test can look at
// what the page would show. A refused reduction gives nullopt without failing the test; a URL that
// cannot be read back fails it.
std::optional<Imagem> previa(const std::string& png, std::uint32_t maximo = kLarguraPrevia) {
    const auto url = aba_foto_reduzir(png, maximo);
    if (!url) return std::nullopt;
    EXPECT_TRUE(url->starts_with("data:image/png;base64,"));
    // 22 is the length of the "data:image/png;base64," prefix checked above.
    const auto bytes = base::base64_decodificar(std::string_view(*url).substr(22));
    EXPECT_TRUE(bytes);
    // EXPECT_TRUE lets the function go on after a failure, so the empty value has to be caught
    // before it is dereferenced.
    if (!bytes) return std::nullopt;
    auto img = png_decodificar(*bytes);
    EXPECT_TRUE(img) << "the preview is a PNG we read back";
    return img;
}

// ---- decoding ----

TEST(CorSitePng, OnlyEightBitRgbAndRgbaDecode) {
    struct Caso {
        const char* nome;
        int tipo, profundidade, amostras;
        bool aceito;
    };
    const Caso casos[] = {
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, 3, true},
        {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, true},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 16, 3, false},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, 1, false},
        {"grey", PNG_COLOR_TYPE_GRAY, 8, 1, false},
        {"grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, false},
        {"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, 1, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The pixel needs as many samples as the colour type has channels. The value 1 fits even
        // the 1-bit case. At 40 × 30 the picture is above the size limit of the site colours, so a
        // refusal there comes from the format.
        const auto png = png_de_teste(40, 30, c.tipo, c.profundidade, [&](auto, auto) { return Px(static_cast<std::size_t>(c.amostras), 1); });
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(png_decodificar(png).has_value(), c.aceito);
        EXPECT_EQ(aba_foto_reduzir(png, 360).has_value(), c.aceito);
        EXPECT_EQ(cor_site_calcular(png).has_value(), c.aceito);
    }
}

TEST(CorSitePng, BrokenInputGivesNothing) {
    const std::string bom = png_liso(30, 30, 1, 2, 3);
    // The cuts fall at different stages: 8 bytes are the signature alone, 40 end just after the
    // header chunk, which closes at byte 33, and half the file ends later still. The last case has
    // a good signature followed by zeros where the header should be.
    const std::string casos[] = {"", "not a png", bom.substr(0, 8), bom.substr(0, 40), bom.substr(0, bom.size() / 2),
                                 std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0')};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.size());
        EXPECT_FALSE(png_decodificar(c));
        EXPECT_FALSE(aba_foto_reduzir(c, 360));
        EXPECT_FALSE(cor_site_calcular(c));
    }
}

TEST(CorSitePng, DimensionsAreCheckedBeforeAnyPixelIsRead) {
    // Headers claiming huge images with no data behind them: refused from the header, nothing allocated for them.
    for (std::uint32_t lado : {16000u, 20000u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(lado);
        // A real 1 × 1 file is the base, so everything but the claimed size is well formed.
        std::string png = png_liso(1, 1, 0, 0, 0);
        // IHDR's width and height live at bytes 16..23; patch them and fix the chunk's CRC.
        auto pos = [&](std::size_t i, std::uint32_t v) {
            // PNG stores integers with the highest byte first: k = 0 writes bits 24 to 31.
            for (int k = 0; k < 4; ++k) png[i + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
        };
        pos(16, lado);
        pos(20, lado);
        // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from byte 12, and is
        // stored at byte 29. With the old one the file would be refused for its checksum and the
        // size would not be tested.
        pos(29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
        EXPECT_FALSE(png_decodificar(png));
    }
}

TEST(CorSitePng, InterlacedFilesReadAsStored) {
    // The final true asks for an interlaced file. Neither 33 nor 21 is a multiple of 8, the
    // interlacing block, so the passes end in partial blocks.
    const auto png = png_de_teste(33, 21, PNG_COLOR_TYPE_RGB, 8, [](std::uint32_t x, std::uint32_t y) { return Px{std::uint16_t(x), std::uint16_t(y), 7}; }, true);
    const auto img = png_decodificar(png);
    ASSERT_TRUE(img);
    // The last column and row: each pixel carries its own coordinates, so a misplaced one shows up
    // as a wrong number.
    EXPECT_EQ(img->pixel(32, 20)[0], 32);
    EXPECT_EQ(img->pixel(32, 20)[1], 20);
}

// The colours are read from the two bands alone, the rows decoded one at a time: the same pixels and the same
// colours as the whole picture gives, for any size, colour type and layout of the file.
TEST(CorSitePng, TheEdgesAloneGiveWhatTheWholePictureGives) {
    struct Caso {
        const char* nome;
        std::uint32_t w, h;
        int tipo;
        bool entrelacado;
    };
    // The bands are h / 160 rows and w / 160 columns, each at least 2. That makes 2 and 2 for the
    // smallest case, 3 and 2 for 333 × 480, 4 and 8 for the tab, and 2 and 20 for the wide one.
    const Caso casos[] = {
        {"smallest accepted", 20, 20, PNG_COLOR_TYPE_RGB, false},       // boundary
        {"odd sizes", 21, 37, PNG_COLOR_TYPE_RGB_ALPHA, false},          // valid
        {"one band row more", 333, 480, PNG_COLOR_TYPE_RGB, false},      // boundary: h / 160 = 3
        {"a tab", 1366, 770, PNG_COLOR_TYPE_RGB_ALPHA, false},           // valid
        {"wide and low", 3200, 40, PNG_COLOR_TYPE_RGB, false},           // valid: 20 columns of the left band
        {"interlaced", 640, 330, PNG_COLOR_TYPE_RGB, true},              // valid: read whole, same answer
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Noise with a bias, so a median is not any sample: the bands differ from each other and from the middle.
        const auto pixel = [](std::uint32_t x, std::uint32_t y) {
            // Unsigned arithmetic wraps around, so the noise depends on the coordinates alone and
            // is the same on every run.
            std::uint32_t v = x * 2654435761u ^ (y + 0x9e37u) * 40503u;
            v ^= v >> 13;
            v *= 0x5bd1e995u;
            v ^= v >> 15;
            const std::uint16_t base = y < 6 ? 40 : (x < 12 ? 150 : 220);
            // The masks keep each sample within a byte, as 220 + 63 would pass 255. The fourth
            // value is the alpha of the RGBA cases.
            return Px{std::uint16_t((base + (v & 63)) & 255), std::uint16_t((base / 2 + ((v >> 8) & 127)) & 255),
                      std::uint16_t((v >> 16) & 255), 255};
        };
        const auto png = png_de_teste(c.w, c.h, c.tipo, 8, pixel, c.entrelacado);
        const auto inteira = png_decodificar(png);
        ASSERT_TRUE(inteira);
        auto b = cor_site_amostrar(*inteira);
        // Every case has sides of at least 20, so both bands hold samples and both medians exist.
        const auto esperado = CorSite{*cor_site_mediana(b.topo), *cor_site_mediana(b.lado)};
        EXPECT_EQ(cor_site_calcular(png), esperado);

        // The callback receives the picture's width and height and returns the rows of the top
        // band first, then the columns of the left one.
        const auto bordas = png_bordas(png, [](std::uint32_t w, std::uint32_t h) {
            return std::pair<std::uint32_t, std::uint32_t>{std::max(2u, h / 160), std::max(2u, w / 160)};
        });
        ASSERT_TRUE(bordas);
        EXPECT_EQ(bordas->largura, c.w);
        EXPECT_EQ(bordas->altura, c.h);
        // The extra 1024 bytes are for small pictures, where the bands are a large share of the
        // whole: 20 × 20 holds only 1200 bytes.
        EXPECT_LT(bordas->topo.size() + bordas->lado.size(), inteira->pixels.size() / 2 + 1024) << "only the edges are kept";
        std::size_t diferentes = 0;
        for (std::uint32_t y = 0; y < c.h; ++y)
            for (std::uint32_t x = 0; x < c.w; ++x) {
                // Pixels outside both bands are not kept, so they must not be asked of bordas.
                if (x >= bordas->colunas && y >= bordas->linhas) continue;
                // Three channels are compared, leaving alpha out. Differences are counted and
                // checked once, since the tab case alone has over a million pixels.
                diferentes += !std::equal(bordas->pixel(x, y), bordas->pixel(x, y) + 3, inteira->pixel(x, y));
            }
        EXPECT_EQ(diferentes, 0u);
    }
}

TEST(CorSitePng, TheEdgesRefuseWhatTheWholeDecodingRefuses) {
    const auto faixas = [](std::uint32_t, std::uint32_t) { return std::pair<std::uint32_t, std::uint32_t>{2, 2}; };
    const auto bom = png_liso(40, 40, 1, 2, 3);
    // The same inputs go through both readers, so the one that reads only the bands cannot accept
    // a file the full decoder refuses, even when the damage lies in the pixels.
    const std::string casos[] = {
        "",                                                                  // invalid
        bom.substr(0, 8),                                                    // boundary: the signature alone
        bom.substr(0, bom.size() / 2),                                       // invalid: cut in its pixels
        png_de_teste(30, 30, PNG_COLOR_TYPE_GRAY, 8, [](auto, auto) { return Px{9}; }),   // invalid: grey
        png_de_teste(30, 30, PNG_COLOR_TYPE_RGB, 16, [](auto, auto) { return Px{9, 9, 9}; }),  // invalid: 16-bit
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.size());
        EXPECT_FALSE(png_bordas(c, faixas));
        EXPECT_FALSE(png_decodificar(c));
    }
}

// ---- the preview ----

TEST(CorSitePrevia, Sizes) {
    struct Caso {
        std::uint32_t w, h, d, f;
    };
    // Only the width is limited: 200 × 900 stays as it is. The height is rounded down, then raised
    // to at least 1: 7 × 360 ÷ 361 = 6.98 gives 6, and 10 × 360 ÷ 5000 = 0.72 gives 1.
    const Caso casos[] = {
        {1280, 720, 360, 202},  // ⌊720 × 360 ÷ 1280⌋
        {2000, 1, 360, 1},      // E = 0 becomes 1
        {300, 200, 300, 200},   // narrower than the maximum: kept
        {1000, 500, 360, 180},
        {200, 900, 200, 900},
        {5000, 10, 360, 1},
        {360, 7, 360, 7},       // boundary: exactly the maximum
        {361, 7, 360, 6},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(previa_tamanho(c.w, c.h, 360), std::make_pair(c.d, c.f));
    }
    // Two of them end to end, through the PNG.
    for (const auto& c : {casos[0], casos[1]}) {
        const auto img = previa(png_liso(c.w, c.h, 9, 8, 7));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->largura, c.d);
        EXPECT_EQ(img->altura, c.f);
        EXPECT_EQ(img->canais, 3u);
    }
}

TEST(CorSitePrevia, AnRgbaCaptureComesOutAsRgbWithTheSameColours) {
    // Odd columns are fully transparent, yet their colours must come out unchanged: alpha is
    // dropped, not blended. The picture is narrower than the maximum, so each output pixel answers
    // to one input pixel.
    auto cor = [](std::uint32_t x, std::uint32_t y) { return Px{std::uint16_t(x * 7 % 256), std::uint16_t(y * 13 % 256), std::uint16_t((x + y) % 256), std::uint16_t(x % 2 ? 0 : 255)}; };
    const auto img = previa(png_de_teste(50, 40, PNG_COLOR_TYPE_RGB_ALPHA, 8, cor));
    ASSERT_TRUE(img);
    ASSERT_EQ(img->largura, 50u);
    ASSERT_EQ(img->altura, 40u);
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 50; ++x) {
            const auto esperado = cor(x, y);
            ASSERT_EQ(img->pixel(x, y)[0], esperado[0]) << x << "," << y;
            ASSERT_EQ(img->pixel(x, y)[1], esperado[1]);
            ASSERT_EQ(img->pixel(x, y)[2], esperado[2]);
        }
}

// The step is a quarter of the span, rounded down: 8 gives 2, 7 gives 1 and 29 gives 7. A
// remainder can add a fifth sample, so the mean divides by the samples taken, not by a fixed four.
TEST(CorSitePrevia, TheSparseGridAndTheIntegerMean) {
    // 16 × 1 into 2 columns: spans of 8, step 2, samples x0, x0+2, x0+4, x0+6.
    auto img = png_decodificar(png_rgb(16, 1, [](std::uint32_t x, std::uint32_t) { return Px{std::uint16_t(x), std::uint16_t(x == 1 ? 255 : 0), 0}; }));
    ASSERT_TRUE(img);
    auto px = reduzir_pixels(*img, 2, 1);
    EXPECT_EQ(px, (std::vector<std::uint8_t>{3, 0, 0, 11, 0, 0})) << "(0+2+4+6)/4, x=1 never sampled, (8+10+12+14)/4";
    // 7 × 1 into 1: a span of 7 is sampled in full; the remainder is dropped (21 / 7 = 3, 22 / 7 = 3).
    img = png_decodificar(png_rgb(7, 1, [](std::uint32_t x, std::uint32_t) { return Px{std::uint16_t(x), std::uint16_t(x == 6 ? 7 : x), 0}; }));
    px = reduzir_pixels(*img, 1, 1);
    EXPECT_EQ(px, (std::vector<std::uint8_t>{3, 3, 0}));
    // 29 wide into 1: step 7, samples 0, 7, 14, 21, 28 (five of them).
    img = png_decodificar(png_rgb(29, 29, [](std::uint32_t x, std::uint32_t y) { return Px{std::uint16_t(x), std::uint16_t(y), 0}; }));
    px = reduzir_pixels(*img, 1, 1);
    // (0 + 7 + 14 + 21 + 28) / 5 = 14, and the same down the rows, which makes 25 samples in all.
    EXPECT_EQ(px, (std::vector<std::uint8_t>{14, 14, 0}));
}

TEST(CorSitePrevia, TheFileHasNoAncillaryChunks) {
    const auto url = aba_foto_reduzir(png_liso(100, 50, 1, 2, 3), 360);
    ASSERT_TRUE(url);
    const auto png = *base::base64_decodificar(std::string_view(*url).substr(22));
    std::vector<std::string> pedacos;
    // Walks the chunks after the 8-byte signature. The condition guarantees that a length and a
    // type, 8 bytes together, can be read at i.
    for (std::size_t i = 8; i + 8 <= png.size();) {
        // The casts matter: where char is signed, a byte of 0x80 or more would fill the upper bits
        // with ones.
        const std::uint32_t n = (std::uint8_t(png[i]) << 24) | (std::uint8_t(png[i + 1]) << 16) | (std::uint8_t(png[i + 2]) << 8) | std::uint8_t(png[i + 3]);
        pedacos.push_back(png.substr(i + 4, 4));
        // Length, type and checksum take 12 bytes around the n bytes of data.
        i += 12 + n;
    }
    ASSERT_GE(pedacos.size(), 3u);
    EXPECT_EQ(pedacos.front(), "IHDR");
    EXPECT_EQ(pedacos.back(), "IEND");
    for (std::size_t k = 1; k + 1 < pedacos.size(); ++k) EXPECT_EQ(pedacos[k], "IDAT");
}

// ---- site colours ----

Px codificada(std::uint32_t x, std::uint32_t y) {
    // Writes a pixel's coordinates into its colour, so a sample tells where it was taken. The low
    // bytes go to red and green, the high parts to the two halves of blue, which works up to 4095.
    // For (1252, 681): red 228, green 169, blue 4 × 16 + 2 = 66.
    return {std::uint16_t(x % 256), std::uint16_t(y % 256), std::uint16_t((x / 256) * 16 + y / 256)};
}
// These undo codificada: 66 / 16 = 4, and 4 × 256 + 228 = 1252.
std::uint32_t x_de(const Amostra& a) { return (a[2] / 16) * 256 + a[0]; }
std::uint32_t y_de(const Amostra& a) { return (a[2] % 16) * 256 + a[1]; }

TEST(CorSiteCor, SamplingGrids) {
    struct Caso {
        std::uint32_t w, h;
        std::size_t topo, lado;
        std::uint32_t topo_x0, topo_x1, lado_y0, lado_y1, linhas, colunas;
    };
    // Samples are 3 pixels apart. The top band leaves w / 50 free at each end, the side band h /
    // 20. For 1280 × 720 the columns run from 25 while below 1255, which is 410 of them ending at
    // 1252; the side rows run from 36 while below 684, which is 216 ending at 681.
    const Caso casos[] = {
        {1280, 720, 4 * 410, 8 * 216, 25, 1252, 36, 681, 4, 8},
        {20, 20, 2 * 7, 2 * 6, 0, 18, 1, 16, 2, 2},
        {21, 22, 2 * 7, 2 * 7, 0, 18, 1, 19, 2, 2},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto img = png_decodificar(png_rgb(c.w, c.h, codificada));
        ASSERT_TRUE(img);
        const auto b = cor_site_amostrar(*img);
        ASSERT_EQ(b.topo.size(), c.topo);
        ASSERT_EQ(b.lado.size(), c.lado);
        // The top band lists whole rows one after the other, so this is the distance between two
        // samples in the same column: 1640 / 4 = 410.
        const std::size_t por_linha = c.topo / c.linhas;
        EXPECT_EQ(x_de(b.topo.front()), c.topo_x0);
        EXPECT_EQ(x_de(b.topo[por_linha - 1]), c.topo_x1);
        EXPECT_EQ(y_de(b.topo[por_linha]), 1u) << "rows in turn, top to bottom";
        EXPECT_EQ(y_de(b.topo.back()), c.linhas - 1);
        // The side band is listed column by column, so the first 216 samples run down column 0.
        const std::size_t por_coluna = c.lado / c.colunas;
        EXPECT_EQ(y_de(b.lado.front()), c.lado_y0);
        EXPECT_EQ(y_de(b.lado[por_coluna - 1]), c.lado_y1);
        EXPECT_EQ(x_de(b.lado.back()), c.colunas - 1);
    }
}

TEST(CorSiteCor, TooSmallGivesNothing) {
    // One side under 20 is enough to refuse, however long the other is.
    for (auto [w, h] : {std::pair{19u, 1000u}, {1000u, 19u}, {19u, 19u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        EXPECT_FALSE(cor_site_calcular(png_liso(w, h, 1, 1, 1)));
        EXPECT_TRUE(aba_foto_reduzir(png_liso(w, h, 1, 1, 1), 360)) << "the preview does not care";
    }
}

TEST(CorSiteCor, AFlatPageGivesItsColourTwice) {
    const auto c = cor_site_calcular(png_liso(320, 240, 0x33, 0x66, 0x99));
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (CorSite{{51, 102, 153}, {51, 102, 153}}));
    EXPECT_EQ(cor_site_json(*c), R"({"topo":[51,102,153],"lado":[51,102,153]})");
}

// The bar and the rail have exactly the size of the bands, 720 / 160 = 4 rows and 1280 / 160 = 8
// columns. The corner they share is not sampled by either: the top starts at column 25 and the
// side at row 36.
TEST(CorSiteCor, TopAndSideAreMeasuredApart) {
    // A 4-row dark bar over a light page, and a dark 8-column rail: each band sees its own colour.
    const auto png = png_rgb(1280, 720, [](std::uint32_t x, std::uint32_t y) {
        if (y < 4) return Px{10, 20, 30};
        if (x < 8) return Px{200, 0, 0};
        return Px{250, 250, 250};
    });
    const auto c = cor_site_calcular(png);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->topo, (Amostra{10, 20, 30}));
    EXPECT_EQ(c->lado, (Amostra{200, 0, 0}));
}

TEST(CorSiteCor, HalfWhiteHalfBlackGivesTheUpperMiddleValue) {
    // 100 wide: margin 2, columns 2, 5, ..., 95 (32 of them), rows 0..1: 64 samples, the left 16 columns black.
    const auto png = png_rgb(100, 100, [](std::uint32_t x, std::uint32_t) { return x < 50 ? Px{0, 0, 0} : Px{255, 255, 255}; });
    const auto img = png_decodificar(png);
    auto b = cor_site_amostrar(*img);
    // The even split is asserted first, because the result says something about the middle only if
    // black and white are equally many. Sorted, the 64 samples have white from index 32 on, and 64
    // / 2 = 32 is the one taken.
    ASSERT_EQ(b.topo.size() % 2, 0u);
    ASSERT_EQ(std::count(b.topo.begin(), b.topo.end(), Amostra{0, 0, 0}) * 2, static_cast<std::ptrdiff_t>(b.topo.size()));
    EXPECT_EQ(cor_site_mediana(b.topo), (Amostra{255, 255, 255}));
}

TEST(CorSiteCor, Medians) {
    struct Caso {
        const char* nome;
        std::vector<Amostra> amostras;
        std::optional<Amostra> mediana;
    };
    // Each channel has its own median: reds 10, 20, 30 give 20, greens 100, 150, 200 give 150,
    // blues 10, 30, 40 give 30. Together they form a colour that is not in the list.
    const Caso casos[] = {
        {"empty", {}, std::nullopt},
        {"one", {{1, 2, 3}}, Amostra{1, 2, 3}},
        {"a colour none of them has", {{10, 200, 30}, {20, 100, 40}, {30, 150, 10}}, Amostra{20, 150, 30}},
        {"even count: the upper middle", {{0, 9, 0}, {5, 1, 5}}, Amostra{5, 9, 5}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto a = c.amostras;
        EXPECT_EQ(cor_site_mediana(a), c.mediana);
    }
}

TEST(CorSiteCor, ShortAndLongListsAgreeWithAFullSort) {
    std::mt19937 sorte(7);
    // Covers odd and even counts, several lengths around 20, and 1640, the size of the top band of
    // a 1280 × 720 picture.
    for (std::size_t n : {2u, 3u, 19u, 20u, 21u, 22u, 101u, 1640u}) {
        SCOPED_TRACE(n);
        std::vector<Amostra> a(n);
        // The fixed seed repeats the same lists on every run. Green takes only four values, so the
        // longer lists are full of ties.
        for (auto& s : a) s = {std::uint8_t(sorte()), std::uint8_t(sorte() % 4), std::uint8_t(sorte())};
        Amostra esperado{};
        for (int canal = 0; canal < 3; ++canal) {
            // Each channel sorts a fresh copy, and the expected colour is complete before the
            // median is asked for.
            auto copia = a;
            std::sort(copia.begin(), copia.end(), [canal](auto& x, auto& y) { return x[canal] < y[canal]; });
            esperado[canal] = copia[n / 2][canal];
        }
        EXPECT_EQ(cor_site_mediana(a), esperado);
    }
}

// Whole colours move, ordered by the chosen channel alone. Sorting the result again by blue puts 0
// first and 9 last, whatever the reds are.
TEST(CorSiteCor, InsertionSortOrdersByOneChannelOnly) {
    std::vector<Amostra> a = {{3, 0, 9}, {1, 5, 0}, {2, 1, 1}, {1, 0, 2}};
    cor_site_ordenar_insercao(a, 0);
    EXPECT_EQ(a, (std::vector<Amostra>{{1, 5, 0}, {1, 0, 2}, {2, 1, 1}, {3, 0, 9}})) << "stable: equal reds keep their order";
    cor_site_ordenar_insercao(a, 2);
    EXPECT_EQ(a.front(), (Amostra{1, 5, 0}));
    EXPECT_EQ(a.back(), (Amostra{3, 0, 9}));
}

}  // namespace
