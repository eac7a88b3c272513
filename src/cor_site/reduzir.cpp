// The tab preview: the capture scaled down to at most 360 pixels wide by averaging a sparse grid of at most
// 7 × 7 source pixels under each output pixel, in integer arithmetic.
#include "base/base64.hpp"
#include "cor_site/cor_site.hpp"
#include "cor_site/png.hpp"

#include <algorithm>

namespace qel::cor_site {

namespace {

// The sampled source positions of one output position along an axis of `fonte` pixels cut into `saida` spans:
// the span [p0, p1) with p1 at least p0 + 1, stepped by max(⌊span ÷ 4⌋, 1).
struct Passos {
    std::uint32_t inicio, fim, passo;
};
Passos passos(std::uint64_t i, std::uint64_t fonte, std::uint64_t saida) {
    const auto p0 = static_cast<std::uint32_t>(i * fonte / saida);
    const auto p1 = std::max(static_cast<std::uint32_t>((i + 1) * fonte / saida), p0 + 1);
    return {p0, p1, std::max<std::uint32_t>((p1 - p0) / 4, 1)};
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> previa_tamanho(std::uint32_t w, std::uint32_t h, std::uint32_t maximo) {
    const std::uint32_t d = std::min(w, maximo);
    const auto e = static_cast<std::uint32_t>(static_cast<std::uint64_t>(h) * d / w);
    return {d, std::max<std::uint32_t>(e, 1)};
}

std::vector<std::uint8_t> reduzir_pixels(const Imagem& img, std::uint32_t d, std::uint32_t f) {
    std::vector<std::uint8_t> saida(static_cast<std::size_t>(d) * f * 3);
    std::vector<Passos> colunas(d);
    for (std::uint32_t x = 0; x < d; ++x) colunas[x] = passos(x, img.largura, d);
    std::uint8_t* o = saida.data();
    for (std::uint32_t y = 0; y < f; ++y) {
        const Passos ly = passos(y, img.altura, f);
        for (std::uint32_t x = 0; x < d; ++x) {
            const Passos& cx = colunas[x];
            std::uint32_t r = 0, g = 0, b = 0, n = 0;
            for (std::uint32_t sy = ly.inicio; sy < ly.fim; sy += ly.passo)
                for (std::uint32_t sx = cx.inicio; sx < cx.fim; sx += cx.passo) {
                    const auto* p = img.pixel(sx, sy);
                    r += p[0], g += p[1], b += p[2], ++n;
                }
            *o++ = static_cast<std::uint8_t>(r / n);
            *o++ = static_cast<std::uint8_t>(g / n);
            *o++ = static_cast<std::uint8_t>(b / n);
        }
    }
    return saida;
}

std::optional<std::string> aba_foto_reduzir(std::string_view png, std::uint32_t largura_maxima) {
    if (largura_maxima == 0) return std::nullopt;
    const auto img = png_decodificar(png);
    if (!img) return std::nullopt;
    const auto [d, f] = previa_tamanho(img->largura, img->altura, largura_maxima);
    const auto codificado = png_codificar_rgb(d, f, reduzir_pixels(*img, d, f));
    if (!codificado) return std::nullopt;
    return "data:image/png;base64," + base::base64_codificar(*codificado);
}

}  // namespace qel::cor_site
