// The image work of one depth estimate without the network run (decode, the photo's resize into 1600 × 1600,
// the network's 392 × 392 input, the map's quantisation and resize, the JPEG and PNG encodings), on JPEG photos
// of 4000 × 3000 and 1200 × 900 and a 4000 × 3000 PNG, beside ImageMagick's
// `convert -filter Triangle -resize 1600x1600 -quality 92` on the same files (a process per run: decode, resize,
// encode, plus the process start). The steps alone follow, to show where the time goes.
#include "cor_site/png.hpp"
#include "profundidade/estimar.hpp"
#include "profundidade/imagem.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "comum/processo_bench.hpp"

namespace {

using namespace qel::profundidade;

enum Formato : int { kJpeg = 0, kPng = 1 };

// A photo-like image: smooth gradients with fine noise (so JPEG and PNG do real work).
Imagem foto_sintetica(std::uint32_t w, std::uint32_t h) {
    Imagem i{w, h, 3, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    std::uint32_t s = 7;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            s = s * 1103515245 + 12345;
            const int ruido = int((s >> 16) & 15) - 8;
            auto* p = &i.pixels[(std::size_t(y) * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(std::clamp(int(x * 255 / w) + ruido, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(int(y * 255 / h) + ruido, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(int((x + y) * 127 / (w + h)) + 64 + ruido, 0, 255));
        }
    return i;
}

const std::string& arquivo(std::uint32_t w, std::uint32_t h, int formato) {
    static std::map<std::tuple<std::uint32_t, std::uint32_t, int>, std::string> feitos;
    auto& b = feitos[{w, h, formato}];
    if (b.empty()) {
        const Imagem i = foto_sintetica(w, h);
        if (formato == kJpeg) {
            b = *jpeg_codificar(i, 90);
        } else {
            b = *qel::cor_site::png_codificar_rgb(w, h, i.pixels);
        }
    }
    return b;
}

// The network's output stood in by a fixed field, so only the image work is timed.
const std::vector<float>& saida_fixa() {
    static const std::vector<float> v = [] {
        std::vector<float> s(kValoresRede);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>((i % kLadoRede) + (i / kLadoRede)) * 0.01f;
        return s;
    }();
    return v;
}

void trabalho(std::string_view bytes) {
    const auto img = imagem_decodificar(bytes);
    auto [foto, entrada] = imagens_preparar(*img);
    benchmark::DoNotOptimize(entrada);
    const Imagem grade = mapa_quantizar(saida_fixa());
    const Tamanho tm = tamanho_mapa(foto->largura, foto->altura);
    const Imagem mapa = imagem_redimensionar(grade, tm.largura, tm.altura);
    benchmark::DoNotOptimize(jpeg_codificar(*foto, kQualidadeJpeg));
    benchmark::DoNotOptimize(png_codificar_cinza(mapa));
}

#define TAMANHOS ->Args({4000, 3000, kJpeg})->Args({1200, 900, kJpeg})->Args({4000, 3000, kPng})->Unit(benchmark::kMillisecond)

void BM_trabalho_imagem(benchmark::State& estado) {
    const auto& b = arquivo(std::uint32_t(estado.range(0)), std::uint32_t(estado.range(1)), int(estado.range(2)));
    for (auto _ : estado) trabalho(b);
}
BENCHMARK(BM_trabalho_imagem) TAMANHOS->UseRealTime();

// ImageMagick 6's own binary (not whatever `convert` the PATH finds first).
constexpr const char* kImageMagick = "/usr/bin/convert-im6.q16";

void BM_imagemagick_triangle(benchmark::State& estado) {
    if (::access(kImageMagick, X_OK) != 0) {
        estado.SkipWithError("sem ImageMagick 6");
        return;
    }
    std::string m = (std::filesystem::temp_directory_path() / "qel-bench-prof-XXXXXX").string();
    const std::filesystem::path pasta = ::mkdtemp(m.data());
    const auto entrada = pasta / (estado.range(2) == kJpeg ? "foto.jpg" : "foto.png");
    std::ofstream(entrada, std::ios::binary) << arquivo(std::uint32_t(estado.range(0)), std::uint32_t(estado.range(1)), int(estado.range(2)));
    const std::vector<std::string> args = {kImageMagick, entrada.string(), "-filter", "Triangle", "-resize", "1600x1600", "-quality", "92",
                                           (pasta / "saida.jpg").string()};
    for (auto _ : estado) {
        if (!qel::bench::rodar_programa(args)) {
            estado.SkipWithError("posix_spawn");
            break;
        }
    }
    std::filesystem::remove_all(pasta);
}
BENCHMARK(BM_imagemagick_triangle) TAMANHOS->UseRealTime();

void BM_decodificar(benchmark::State& estado) {
    const auto& b = arquivo(std::uint32_t(estado.range(0)), std::uint32_t(estado.range(1)), int(estado.range(2)));
    for (auto _ : estado) benchmark::DoNotOptimize(imagem_decodificar(b));
}
BENCHMARK(BM_decodificar) TAMANHOS;

void BM_foto_preparar(benchmark::State& estado) {
    const auto img = imagem_decodificar(arquivo(std::uint32_t(estado.range(0)), std::uint32_t(estado.range(1)), int(estado.range(2))));
    for (auto _ : estado) benchmark::DoNotOptimize(foto_preparar(*img));
}
BENCHMARK(BM_foto_preparar) TAMANHOS;

void BM_entrada_rede(benchmark::State& estado) {
    const auto img = imagem_decodificar(arquivo(std::uint32_t(estado.range(0)), std::uint32_t(estado.range(1)), int(estado.range(2))));
    for (auto _ : estado) benchmark::DoNotOptimize(entrada_rede(*img));
}
BENCHMARK(BM_entrada_rede) TAMANHOS;

void BM_jpeg_codificar(benchmark::State& estado) {
    const Imagem foto = foto_sintetica(1600, 1200);
    for (auto _ : estado) benchmark::DoNotOptimize(jpeg_codificar(foto, kQualidadeJpeg));
}
BENCHMARK(BM_jpeg_codificar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
