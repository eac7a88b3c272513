// The depth estimate's image work over arbitrary bytes: decoding by content (PNG, JPEG, WebP, GIF) with the size
// check before any pixel buffer, then, for images small enough to keep the run fast, the photo, the network's
// input, both resizes and both encoders. A decoded image must hold exactly its stated pixels, and every encoding
// must decode back to its size. PNG inputs are also tried with their chunk checksums made right, so mutations
// reach the decoder past libpng's CRC checks.
#include "profundidade/estimar.hpp"
#include "profundidade/imagem.hpp"

#include "tests/comum/png_crc.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace qel::profundidade;

constexpr std::uint64_t kMaxPixelsProcessados = 1'000'000;

// A gray image from the decoded one, as a map: its PNG must decode back to the same bytes.
void caminho_do_mapa(const Imagem& img) {
    const Imagem cinza = imagem_redimensionar(imagem_para_rgb(img), 7, 5);
    Imagem um{cinza.largura, cinza.altura, 1, {}};
    for (std::size_t i = 0; i < cinza.pixels.size(); i += 3) um.pixels.push_back(cinza.pixels[i]);
    const auto png = png_codificar_cinza(um);
    if (!png) std::abort();
    const auto mapa = imagem_decodificar(*png);
    if (!mapa || mapa->pixels != um.pixels) std::abort();
}

// The photo is always fitted to 1600 on its longer side and the input is always 392 × 392: a few hundred
// milliseconds under the sanitizers. They run on the first inputs (the corpus, one of each format); every input
// gets the decoders, a resize to a small size taken from the input, and both encoders on that.
constexpr int kCaminhosInteiros = 40;

void experimentar(std::string_view bytes) {
    static int inteiros = 0;
    const auto img = imagem_decodificar(bytes);
    if (!img) return;
    if (img->largura == 0 || img->altura == 0 || img->canais < 1 || img->canais > 4) std::abort();
    if (!dimensoes_aceitas(img->largura, img->altura)) std::abort();
    if (img->pixels.size() != std::size_t(img->largura) * img->altura * img->canais) std::abort();
    if (std::uint64_t(img->largura) * img->altura > kMaxPixelsProcessados) return;
    const std::uint32_t w = 1 + std::uint8_t(bytes[bytes.size() / 2]) % 48, h = 1 + std::uint8_t(bytes.back()) % 48;
    const Imagem pequena = imagem_redimensionar(*img, w, h);
    if (pequena.largura != w || pequena.altura != h || pequena.pixels.size() != std::size_t(w) * h * img->canais) std::abort();
    const auto jpeg = jpeg_codificar(imagem_para_rgb(pequena), kQualidadeJpeg);
    if (!jpeg) std::abort();
    const auto volta = imagem_decodificar(*jpeg);
    if (!volta || volta->largura != w || volta->altura != h) std::abort();
    if (inteiros++ >= kCaminhosInteiros) {
        caminho_do_mapa(*img);
        return;
    }
    const auto foto = foto_preparar(*img);
    if (foto) {
        const Tamanho t = tamanho_foto(img->largura, img->altura);
        if (foto->largura != t.largura || foto->altura != t.altura || foto->canais != 3) std::abort();
        const auto jpeg = jpeg_codificar(*foto, kQualidadeJpeg);
        if (!jpeg) std::abort();
        const auto volta = imagem_decodificar(*jpeg);
        if (!volta || volta->largura != t.largura || volta->altura != t.altura) std::abort();
    } else if (!img->tem_alfa()) {
        std::abort();  // only transparency refuses a decoded photo
    }
    const auto entrada = entrada_rede(*img);
    if (entrada.size() != 3 * kValoresRede) std::abort();
    caminho_do_mapa(*img);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const std::string_view bytes(reinterpret_cast<const char*>(dados), n);
    experimentar(bytes);
    const std::string certo = qel::testes::png_com_crc_certo(std::string(bytes));
    if (certo != bytes) experimentar(certo);
    return 0;
}
