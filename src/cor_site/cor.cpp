// Site colours: two bands of the capture sampled every third pixel, and their channel-by-channel medians.
#include "cor_site/cor_site.hpp"
#include "cor_site/png.hpp"

#include <algorithm>

namespace qel::cor_site {

namespace {

// The rows of the top band and the columns of the left band of an image of that size.
std::pair<std::uint32_t, std::uint32_t> faixas_das_bandas(std::uint32_t w, std::uint32_t h) {
    return {std::max<std::uint32_t>(2, h / 160), std::max<std::uint32_t>(2, w / 160)};
}

// Over the whole picture or over its edges alone (Imagem or Bordas): the same pixels, the same samples.
template <typename I>
Bandas amostrar(const I& img) {
    const std::uint32_t w = img.largura, h = img.altura;
    const auto [linhas, colunas] = faixas_das_bandas(w, h);
    Bandas b;
    // Top band: T rows, every third column between margins of 2 % of the width.
    const std::uint32_t margem_x = w / 50;
    b.topo.reserve(static_cast<std::size_t>(linhas) * ((w - 2 * margem_x + 2) / 3));
    for (std::uint32_t y = 0; y < linhas; ++y)
        for (std::uint32_t x = margem_x; x < w - margem_x; x += 3) {
            const auto* p = img.pixel(x, y);
            b.topo.push_back({p[0], p[1], p[2]});
        }
    // Left band: C columns, every third row between margins of 5 % of the height.
    const std::uint32_t margem_y = h / 20;
    b.lado.reserve(static_cast<std::size_t>(colunas) * ((h - 2 * margem_y + 2) / 3));
    for (std::uint32_t x = 0; x < colunas; ++x)
        for (std::uint32_t y = margem_y; y < h - margem_y; y += 3) {
            const auto* p = img.pixel(x, y);
            b.lado.push_back({p[0], p[1], p[2]});
        }
    return b;
}

}  // namespace

Bandas cor_site_amostrar(const Imagem& img) { return amostrar(img); }

void cor_site_ordenar_insercao(std::vector<Amostra>& a, int canal) {
    for (std::size_t i = 1; i < a.size(); ++i) {
        const Amostra v = a[i];
        std::size_t j = i;
        for (; j > 0 && a[j - 1][canal] > v[canal]; --j) a[j] = a[j - 1];
        a[j] = v;
    }
}

std::optional<Amostra> cor_site_mediana(std::vector<Amostra>& a) {
    if (a.empty()) return std::nullopt;
    if (a.size() == 1) return a[0];
    const std::size_t k = a.size() / 2;
    Amostra m{};
    for (int canal = 0; canal < 3; ++canal) {
        if (a.size() <= kInsercaoAte) {
            cor_site_ordenar_insercao(a, canal);
        } else {
            // Only the value at position k counts, so selecting it gives what a full sort would.
            std::nth_element(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(k), a.end(),
                             [canal](const Amostra& x, const Amostra& y) { return x[canal] < y[canal]; });
        }
        m[canal] = a[k][canal];
    }
    return m;
}

std::optional<CorSite> cor_site_calcular(std::string_view png) {
    // Only the two bands are kept as the rows go by: a screen-sized tab decoded whole is megabytes, at every switch.
    const auto img = png_bordas(png, faixas_das_bandas);
    if (!img || img->largura < kMinLado || img->altura < kMinLado) return std::nullopt;
    auto b = amostrar(*img);
    const auto topo = cor_site_mediana(b.topo);
    const auto lado = cor_site_mediana(b.lado);
    if (!topo || !lado) return std::nullopt;
    return CorSite{*topo, *lado};
}

std::string cor_site_json(const CorSite& c) {
    auto cor = [](const Amostra& a) {
        return "[" + std::to_string(a[0]) + "," + std::to_string(a[1]) + "," + std::to_string(a[2]) + "]";
    };
    return "{\"topo\":" + cor(c.topo) + ",\"lado\":" + cor(c.lado) + "}";
}

}  // namespace qel::cor_site
