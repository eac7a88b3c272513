// The triangle (linear) resize, separable: rows first into a float buffer, then columns. Output pixel i of a
// side scaled by s = origem ÷ destino is centred at (i + 0.5) × s in source coordinates; the filter's radius is
// max(s, 1) source pixels, so a reduction averages every source pixel it covers and an enlargement interpolates
// between the two nearest. Weights of each output pixel are normalised to sum 1.
#include "profundidade/imagem.hpp"

#include <algorithm>
#include <cmath>

namespace qel::profundidade {

namespace {

struct Pesos {
    std::vector<std::uint32_t> inicio;  // first source index of each output pixel
    std::vector<std::uint32_t> quantos;
    std::vector<float> w;  // `largura_max` weights per output pixel
    std::uint32_t largura_max = 0;
};

Pesos calcular_pesos(std::uint32_t origem, std::uint32_t destino) {
    const double escala = static_cast<double>(origem) / destino;
    const double raio = std::max(escala, 1.0);
    Pesos p;
    p.largura_max = static_cast<std::uint32_t>(std::ceil(raio)) * 2 + 2;
    p.inicio.resize(destino);
    p.quantos.resize(destino);
    p.w.assign(std::size_t(destino) * p.largura_max, 0.0f);
    std::vector<double> tmp(p.largura_max);
    for (std::uint32_t i = 0; i < destino; ++i) {
        const double centro = (i + 0.5) * escala;
        const auto ini = static_cast<std::int64_t>(std::max(0.0, std::floor(centro - raio)));
        const auto fim = static_cast<std::int64_t>(std::min<double>(origem, std::ceil(centro + raio)));
        double soma = 0;
        std::uint32_t n = 0;
        for (std::int64_t j = ini; j < fim && n < p.largura_max; ++j, ++n) {
            const double d = std::abs((j + 0.5 - centro) / raio);
            tmp[n] = d < 1 ? 1 - d : 0;
            soma += tmp[n];
        }
        p.inicio[i] = static_cast<std::uint32_t>(ini);
        p.quantos[i] = n;
        float* w = p.w.data() + std::size_t(i) * p.largura_max;
        if (soma <= 0) {
            // No source pixel under the filter (cannot happen for centres inside the image): the nearest one.
            p.inicio[i] = static_cast<std::uint32_t>(std::min<double>(origem - 1, std::floor(centro)));
            p.quantos[i] = 1;
            w[0] = 1;
            continue;
        }
        for (std::uint32_t k = 0; k < n; ++k) w[k] = static_cast<float>(tmp[k] / soma);
    }
    return p;
}

inline std::uint8_t para_byte(float v) {
    // Half away from zero for the non-negative values a convex combination gives; the clamp absorbs rounding error.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v + 0.5f);
}

// The rows pass with the channel count fixed at compile time, so the inner loops unroll and vectorise.
template <std::size_t C>
void passar_linhas(const Imagem& o, const Pesos& ph, std::uint32_t largura, std::vector<float>& meio) {
    for (std::uint32_t y = 0; y < o.altura; ++y) {
        const std::uint8_t* linha = o.pixels.data() + std::size_t(y) * o.largura * C;
        float* saida = meio.data() + std::size_t(y) * largura * C;
        for (std::uint32_t x = 0; x < largura; ++x) {
            const float* w = ph.w.data() + std::size_t(x) * ph.largura_max;
            const std::uint8_t* s = linha + std::size_t(ph.inicio[x]) * C;
            const std::uint32_t n = ph.quantos[x];
            float acc[C] = {};
            for (std::uint32_t k = 0; k < n; ++k)
                for (std::size_t ch = 0; ch < C; ++ch) acc[ch] += w[k] * static_cast<float>(s[k * C + ch]);
            for (std::size_t ch = 0; ch < C; ++ch) saida[x * C + ch] = acc[ch];
        }
    }
}

}  // namespace

Imagem imagem_redimensionar(const Imagem& o, std::uint32_t largura, std::uint32_t altura) {
    largura = std::max<std::uint32_t>(largura, 1);
    altura = std::max<std::uint32_t>(altura, 1);
    if (largura == o.largura && altura == o.altura) return o;
    const std::size_t c = o.canais;
    const Pesos ph = calcular_pesos(o.largura, largura);
    const Pesos pv = calcular_pesos(o.altura, altura);

    // Rows: o.altura × largura × c floats.
    std::vector<float> meio(std::size_t(o.altura) * largura * c);
    switch (c) {
        case 1:
            passar_linhas<1>(o, ph, largura, meio);
            break;
        case 2:
            passar_linhas<2>(o, ph, largura, meio);
            break;
        case 3:
            passar_linhas<3>(o, ph, largura, meio);
            break;
        default:
            passar_linhas<4>(o, ph, largura, meio);
            break;
    }

    // Columns, one output row at a time from whole rows of the buffer (contiguous reads).
    Imagem r;
    r.largura = largura;
    r.altura = altura;
    r.canais = o.canais;
    r.pixels.resize(std::size_t(largura) * altura * c);
    const std::size_t passo = std::size_t(largura) * c;
    std::vector<float> acc(passo);
    for (std::uint32_t y = 0; y < altura; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = pv.w.data() + std::size_t(y) * pv.largura_max;
        for (std::uint32_t k = 0; k < pv.quantos[y]; ++k) {
            const float* linha = meio.data() + std::size_t(pv.inicio[y] + k) * passo;
            const float peso = w[k];
            for (std::size_t i = 0; i < passo; ++i) acc[i] += peso * linha[i];
        }
        std::uint8_t* saida = r.pixels.data() + std::size_t(y) * passo;
        for (std::size_t i = 0; i < passo; ++i) saida[i] = para_byte(acc[i]);
    }
    return r;
}

Imagem imagem_para_rgb(const Imagem& o) {
    if (o.canais == 3) return o;
    Imagem r{o.largura, o.altura, 3, {}};
    const std::size_t n = std::size_t(o.largura) * o.altura;
    r.pixels.resize(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* s = o.pixels.data() + i * o.canais;
        std::uint8_t* d = r.pixels.data() + i * 3;
        if (o.canais <= 2) {
            d[0] = d[1] = d[2] = s[0];
        } else {
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
    }
    return r;
}

Imagem imagem_para_rgba(const Imagem& o) {
    if (o.canais == 4) return o;
    Imagem r{o.largura, o.altura, 4, {}};
    const std::size_t n = std::size_t(o.largura) * o.altura;
    r.pixels.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* s = o.pixels.data() + i * o.canais;
        std::uint8_t* d = r.pixels.data() + i * 4;
        switch (o.canais) {
            case 1:
                d[0] = d[1] = d[2] = s[0], d[3] = 255;
                break;
            case 2:
                d[0] = d[1] = d[2] = s[0], d[3] = s[1];
                break;
            default:
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
                break;
        }
    }
    return r;
}

}  // namespace qel::profundidade
