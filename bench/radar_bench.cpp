// The news radar's hot paths:
//  - reading a news sitemap (3,000 entries, about 1.6 MB) with the radar's substring scanners, next to libxml2's
//    streaming reader pulling the same three fields out of the same text (MB/s, higher is better);
//  - answering `fonte_noticias` over 20,000 stored headlines, next to one accent-folding pass over their titles
//    (the least any match must do).
#include "base/texto.hpp"
#include "radar/noticias.hpp"
#include "radar/radar.hpp"
#include "radar/sitemap.hpp"

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <random>
#include <string>

namespace {

using namespace qel::radar;

// Two pairs of benchmarks each set a radar operation beside a yardstick working on the same data.
// sitemap() and radar_cheio() build that data once, from fixed seeds, and keep it in statics, so
// both halves of a pair read identical input and its construction stays out of the timed loops. A
// fixed current time goes into the radar calls in place of the clock, which keeps the age of every
// item the same in each run.
constexpr std::int64_t kAgora = 1797336000;  // 2026-12-15T12:00:00Z

const char* const kPalavras[] = {"eleição", "governo", "chuva", "São", "Paulo", "economia", "inflação", "futebol", "copa",
                                 "saúde", "vacina", "ministro", "estado", "cidade", "polícia", "trânsito", "escola", "ciência"};

// Joins 5 to 10 words, repeats allowed. The generator is taken by reference so that each call
// moves it on and the next title differs.
std::string titulo(std::mt19937& g) {
  std::string t;
  const int n = 5 + static_cast<int>(g() % 6);
  for (int i = 0; i < n; ++i) {
    if (i) t += ' ';
    t += kPalavras[g() % std::size(kPalavras)];
  }
  return t;
}

const std::string& sitemap() {
  static const std::string texto = [] {
    std::mt19937 g(7);
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" "
                    "xmlns:news=\"http://www.google.com/schemas/sitemap-news/0.9\">\n";
    for (int i = 0; i < 3000; ++i) {
      s += "<url><loc>https://www.jornal.com.br/noticia/" + std::to_string(i) + "/" + std::to_string(g()) +
           "</loc><news:news><news:publication><news:name>Jornal</news:name><news:language>pt</news:language>"
           "</news:publication><news:publication_date>2026-12-1" + std::to_string(3 + i % 3) +
           "T10:00:00-03:00</news:publication_date><news:title>" + titulo(g) + "</news:title></news:news></url>\n";
    }
    return s + "</urlset>\n";
  }();
  return texto;
}

void BM_RadarSitemapItens(benchmark::State& state) {
  const std::string& s = sitemap();
  for (auto _ : state) {
    auto itens = radar_sitemap_itens(s, "www.jornal.com.br", kAgora);
    benchmark::DoNotOptimize(itens.data());
  }
  // Bytes per iteration times iterations lets the library report a rate that compares directly
  // with the libxml2 benchmark, which uses the same formula.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_RadarSitemapItens);

void BM_Libxml2LeitorDoMesmoSitemap(benchmark::State& state) {
  const std::string& s = sitemap();
  for (auto _ : state) {
    std::size_t campos = 0;
    // A streaming reader goes through its input once, so every iteration needs a new one, and its
    // setup and release count in the time. XML_PARSE_NONET keeps the parser from fetching anything
    // over the network.
    xmlTextReaderPtr r = xmlReaderForMemory(s.data(), static_cast<int>(s.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    while (xmlTextReaderRead(r) == 1) {
      // Elements are also reported when they close; keeping only the opening nodes avoids reading
      // a field twice.
      if (xmlTextReaderNodeType(r) != XML_READER_TYPE_ELEMENT) continue;
      const auto* nome = reinterpret_cast<const char*>(xmlTextReaderConstName(r));
      const std::string_view n(nome);
      // The name includes its prefix, so the publication's own "news:name" isn't taken for a
      // field. Three fields in each of 3,000 entries make 9,000 per pass.
      if (n == "loc" || n == "news:title" || n == "news:publication_date") {
        // This returns a newly allocated copy of the element's text, which the caller must release
        // with xmlFree.
        xmlChar* texto = xmlTextReaderReadString(r);
        campos += texto != nullptr;
        xmlFree(texto);
      }
    }
    xmlFreeTextReader(r);
    benchmark::DoNotOptimize(campos);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_Libxml2LeitorDoMesmoSitemap);

Radar& radar_cheio() {
  static Radar x;
  // The static flag makes the filling run once. The library calls a benchmark function several
  // times, and without the flag each call would append another 20,000 headlines.
  static const bool cheio = [] {
    std::mt19937 g(11);
    // Headlines rotate over 300 hosts, so i = 305 belongs to s5.com.br, and are up to 250,000
    // seconds old, a little under three days.
    for (int i = 0; i < 20000; ++i)
      x.noticias.push_back({titulo(g), "https://s" + std::to_string(i % 300) + ".com.br/" + std::to_string(i), "s" + std::to_string(i % 300) + ".com.br",
                            kAgora - static_cast<std::int64_t>(g() % 250'000)});
    return true;
  }();
  (void)cheio;
  return x;
}

void BM_FonteNoticias20Mil(benchmark::State& state) {
  Radar& r = radar_cheio();
  for (auto _ : state) {
    // The query has accents and short linking words, while the titles are built from kPalavras,
    // which holds "eleição", "estado", "São" and "Paulo", so many headlines share words with it.
    auto v = radar_noticias_buscar(r, "eleição no estado de São Paulo", kAgora, 6);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_FonteNoticias20Mil);

void BM_DobrarOsTitulos20Mil(benchmark::State& state) {
  Radar& r = radar_cheio();
  for (auto _ : state) {
    std::size_t n = 0;
    // Adding up the folded sizes gives the loop a result to keep, so the folding can't be dropped
    // as unused work.
    for (const auto& x : r.noticias) n += base::texto::busca_sem_acentos(x.titulo).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_DobrarOsTitulos20Mil);

}  // namespace

BENCHMARK_MAIN();
