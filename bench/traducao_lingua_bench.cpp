// detectar_lingua on page samples of 3,000 characters (the size the tab sends), beside CLD2 called directly on
// the same text with the same flags: the declared-language rules and the code mapping must cost little next
// to the detection itself (target: at most 1.2 times CLD2 alone). It runs on the main thread, so a sample must
// also cost far less than a frame (16 ms).
#include "traducao/detector.hpp"
#include "traducao/lingua.hpp"

#include <benchmark/benchmark.h>
#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <climits>
#include <string>

namespace {

using namespace qel::traducao;

// The first `caracteres` code points of the paragraph repeated, as the tab cuts its sample.
std::string amostra(std::string_view paragrafo, std::size_t caracteres) {
    std::string s;
    std::size_t n = 0;
    while (n < caracteres) {
        for (std::size_t i = 0; i < paragrafo.size() && n < caracteres; ++n) {
            std::size_t fim = i + 1;
            while (fim < paragrafo.size() && (static_cast<unsigned char>(paragrafo[fim]) & 0xC0) == 0x80) ++fim;
            s.append(paragrafo.substr(i, fim - i));
            i = fim;
        }
    }
    return s;
}

constexpr std::string_view kPortugues =
    "A prefeitura anunciou nesta segunda-feira um novo plano para as linhas de ônibus da cidade, com mais "
    "horários à noite e integração gratuita com o metrô durante os fins de semana. ";
constexpr std::string_view kIngles =
    "The city council announced on Monday a new plan for the bus lines, with more night services and free "
    "transfers to the subway during weekends, starting next month. ";
constexpr std::string_view kChines = "市政府星期一宣布了一項新的公車路線計畫，增加夜間班次，週末期間轉乘地鐵免費，下個月開始實施。";

const std::string& texto(int qual) {
    static const std::string textos[] = {amostra(kPortugues, 3000), amostra(kIngles, 3000), amostra(kChines, 3000)};
    return textos[qual];
}
constexpr const char* kDeclarada[] = {"pt-BR", "en", "zh-TW"};

void BM_detectar_lingua(benchmark::State& state) {
    const auto detector = detector_cld2();
    const std::string& t = texto(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(detectar_lingua(*detector, kDeclarada[state.range(0)], t));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

// The same call the detector makes, alone.
void BM_cld2_direto(benchmark::State& state) {
    const std::string& t = texto(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CLD2::CLDHints dicas{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
        CLD2::Language linguas[3];
        int percentuais[3] = {0, 0, 0};
        double notas[3];
        int bytes_texto = 0;
        bool confiavel = false;
        int prefixo_valido = 0;
        const CLD2::Language l = CLD2::ExtDetectLanguageSummaryCheckUTF8(
            t.data(), static_cast<int>(t.size()), true, &dicas, 0, linguas, percentuais, notas, nullptr, &bytes_texto,
            &confiavel, &prefixo_valido);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(percentuais[0]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

}  // namespace

// 0: Portuguese, 1: English, 2: Traditional Chinese.
BENCHMARK(BM_detectar_lingua)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_cld2_direto)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
