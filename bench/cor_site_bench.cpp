// The preview reduction and the site-colour sampling on captures of 1280 × 720 and 1920 × 1080, whole (decode,
// work, encode) and the pixel work alone, beside ImageMagick's -sample to the same width (a process per run:
// decode, sample, encode, plus the process start).
#include "cor_site/cor_site.hpp"
#include "cor_site/png.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "comum/processo_bench.hpp"

namespace {

using namespace qel::cor_site;

// A page-like capture: flat areas, a bar, and text-like noise, so it compresses as screenshots do.
const std::string& captura(std::uint32_t w, std::uint32_t h) {
    // Each size is built once and kept for the whole process, so the benchmarks share one PNG per
    // size. References into a std::map survive later insertions, which keeps the returned one
    // valid when another size is added.
    static std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> feitas;
    // Indexing inserts an empty string the first time a size is asked for, and that emptiness
    // marks it as not built yet.
    auto& png = feitas[{w, h}];
    if (png.empty()) {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        // A fixed seed gives the same pixels, and so the same PNG input, in every run.
        std::uint32_t s = 1;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                auto* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
                // Unsigned arithmetic wraps, so the generator steps modulo 2^32. It advances on
                // every pixel, text or not.
                s = s * 1103515245 + 12345;
                // Text falls in alternate bands of 18 rows: y = 108 to 125 gives y / 18 = 6 and
                // may hold it, 126 to 143 gives 7 and stays blank. Within a band about one pixel
                // in four is dark, when bits 16 and 17 are both zero; the lowest bits of such a
                // generator repeat too soon to use.
                const bool texto = y > 100 && (y / 18) % 2 == 0 && x > 80 && x < w - 80 && ((s >> 16) & 3) == 0;
                const std::uint8_t v = y < 56 ? 40 : texto ? 30 : 245;
                // The bar comes out as (40, 60, 100); elsewhere the three channels are equal, so
                // the rest is grey.
                p[0] = v, p[1] = static_cast<std::uint8_t>(v + (y < 56 ? 20 : 0)), p[2] = static_cast<std::uint8_t>(v + (y < 56 ? 60 : 0));
            }
        png = *png_codificar_rgb(w, h, rgb);
    }
    return png;
}

void BM_aba_foto_reduzir(benchmark::State& estado) {
    // Fetched before the loop, so building the capture is not timed.
    const auto& png = captura(static_cast<std::uint32_t>(estado.range(0)), static_cast<std::uint32_t>(estado.range(1)));
    for (auto _ : estado) benchmark::DoNotOptimize(aba_foto_reduzir(png, kLarguraPrevia));
}
BENCHMARK(BM_aba_foto_reduzir)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_reduzir_pixels(benchmark::State& estado) {
    // Decoded once outside the loop, which leaves only the pixel work in the figure.
    const auto img = png_decodificar(captura(static_cast<std::uint32_t>(estado.range(0)), static_cast<std::uint32_t>(estado.range(1))));
    const auto [d, f] = previa_tamanho(img->largura, img->altura, kLarguraPrevia);
    for (auto _ : estado) benchmark::DoNotOptimize(reduzir_pixels(*img, d, f));
}
BENCHMARK(BM_reduzir_pixels)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void BM_png_decodificar(benchmark::State& estado) {
    const auto& png = captura(static_cast<std::uint32_t>(estado.range(0)), static_cast<std::uint32_t>(estado.range(1)));
    for (auto _ : estado) benchmark::DoNotOptimize(png_decodificar(png));
}
BENCHMARK(BM_png_decodificar)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_cor_site_calcular(benchmark::State& estado) {
    const auto& png = captura(static_cast<std::uint32_t>(estado.range(0)), static_cast<std::uint32_t>(estado.range(1)));
    for (auto _ : estado) benchmark::DoNotOptimize(cor_site_calcular(png));
}
BENCHMARK(BM_cor_site_calcular)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_cor_site_amostras(benchmark::State& estado) {
    const auto img = png_decodificar(captura(static_cast<std::uint32_t>(estado.range(0)), static_cast<std::uint32_t>(estado.range(1))));
    for (auto _ : estado) {
        // One sampling pass yields both sets, and the medians are taken from samples made in the
        // same iteration.
        auto b = cor_site_amostrar(*img);
        benchmark::DoNotOptimize(cor_site_mediana(b.topo));
        benchmark::DoNotOptimize(cor_site_mediana(b.lado));
    }
}
BENCHMARK(BM_cor_site_amostras)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// ImageMagick 6's own binary (not whatever `convert` the PATH finds first).
constexpr const char* kImageMagick = "/usr/bin/convert-im6.q16";

void BM_imagemagick_sample(benchmark::State& estado) {
    if (::access(kImageMagick, X_OK) != 0) {
        estado.SkipWithError("sem ImageMagick 6");
        return;
    }
    std::string m = (std::filesystem::temp_directory_path() / "qel-bench-cor-XXXXXX").string();
    const std::filesystem::path pasta = ::mkdtemp(m.data());
    const auto entrada = pasta / "captura.png";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first run reads it.
    std::ofstream(entrada, std::ios::binary) << captura(static_cast<std::uint32_t>(estado.range(0)), static_cast<std::uint32_t>(estado.range(1)));
    // The png24: prefix fixes the output as 8-bit RGB; otherwise ImageMagick may pick a palette or
    // grey format from the content.
    const std::string saida = "png24:" + (pasta / "previa.png").string();
    for (auto _ : estado) {
        // With only a width given, the height follows the aspect ratio.
        if (!qel::bench::rodar_programa({kImageMagick, entrada.string(), "-sample", "360x", saida})) {
            estado.SkipWithError("posix_spawn");
            break;
        }
    }
    std::filesystem::remove_all(pasta);
}
// The work happens in a child process, whose CPU time this process's clock does not count, so wall
// time is used.
BENCHMARK(BM_imagemagick_sample)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
