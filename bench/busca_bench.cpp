// The search text core: query classification per query (it runs on the main thread, so it must stay far below
// a frame), and the text helpers' throughput in MB/s on Portuguese prose.
//
// The corpus is made from the system's Brazilian word list: sentences of 4 to 18 words drawn with a fixed seed,
// the first word capitalised, a comma now and then and a full stop at the end, about 4 MB in all. For the HTML
// helper the same sentences are wrapped in paragraph and emphasis tags with a few entities.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "busca/adulto.hpp"
#include "busca/classificar.hpp"
#include "base/texto.hpp"

namespace {

const std::vector<std::string>& palavras_do_dicionario() {
  static const std::vector<std::string> palavras = [] {
    std::vector<std::string> v;
    std::ifstream arquivo("/usr/share/dict/brazilian");
    for (std::string linha; std::getline(arquivo, linha);) {
      if (!linha.empty()) v.push_back(linha);
    }
    return v;
  }();
  return palavras;
}

std::string prosa(std::size_t bytes, bool html) {
  const auto& palavras = palavras_do_dicionario();
  std::string texto;
  if (palavras.empty()) return texto;
  std::mt19937 gerador(20250314);
  std::uniform_int_distribution<std::size_t> qual(0, palavras.size() - 1);
  std::uniform_int_distribution<int> tamanho(4, 18);
  std::uniform_int_distribution<int> virgula(0, 9);
  while (texto.size() < bytes) {
    if (html) texto += "<p>";
    const int n = tamanho(gerador);
    for (int i = 0; i < n; ++i) {
      std::string p = palavras[qual(gerador)];
      if (i == 0 && !p.empty() && p[0] >= 'a' && p[0] <= 'z') p[0] = static_cast<char>(p[0] - 'a' + 'A');
      if (html && i == 2) p = "<b>" + p + "</b>&nbsp;&amp;";
      texto += p;
      if (i + 1 < n) texto += virgula(gerador) == 0 ? ", " : " ";
    }
    texto += ". ";
    if (html) texto += "</p>\n";
  }
  return texto;
}

const std::string& corpus() {
  static const std::string c = prosa(4u << 20, false);
  return c;
}

const std::string& corpus_html() {
  static const std::string c = prosa(4u << 20, true);
  return c;
}

template <typename F>
void vazao(benchmark::State& state, const std::string& texto, F&& fn) {
  if (texto.empty()) {
    state.SkipWithError("sem /usr/share/dict/brazilian");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(fn(texto));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(texto.size()));
}

void BM_sem_acentos(benchmark::State& s) { vazao(s, corpus(), [](const std::string& t) { return base::texto::busca_sem_acentos(t); }); }
void BM_dobrar_acentos(benchmark::State& s) { vazao(s, corpus(), [](const std::string& t) { return base::texto::dobrar_acentos(t); }); }
// Callers split titles, summaries and queries, not megabytes at once: one call per sentence of the corpus, so the
// figure is not the allocator paging in a vector of half a million words.
void BM_palavras(benchmark::State& s) {
  static const std::vector<std::string> frases = [] {
    std::vector<std::string> v;
    for (std::string_view f : base::texto::busca_dividir_por_caractere(corpus(), U'.')) v.emplace_back(f);
    return v;
  }();
  vazao(s, corpus(), [](const std::string&) {
    std::size_t n = 0;
    for (const std::string& f : frases) n += base::texto::busca_palavras(f).size();
    return n;
  });
}
void BM_separar_por_espacos(benchmark::State& s) {
  vazao(s, corpus(), [](const std::string& t) { return base::texto::busca_separar_por_espacos(t); });
}
void BM_contar_caracteres(benchmark::State& s) { vazao(s, corpus(), [](const std::string& t) { return base::texto::contar_caracteres(t); }); }
void BM_html_para_texto(benchmark::State& s) {
  vazao(s, corpus_html(), [](const std::string& t) { return base::texto::busca_html_para_texto(t); });
}
void BM_adulto(benchmark::State& s) { vazao(s, corpus(), [](const std::string& t) { return qel::busca::texto_e_adulto(t); }); }
void BM_relevancia(benchmark::State& s) {
  vazao(s, corpus(), [](const std::string& t) { return base::texto::busca_relevancia("historia das cidades paulistas", t); });
}
void BM_contem_frase(benchmark::State& s) {
  static constexpr std::string_view kFrases[] = {"perto de mim", "horario de funcionamento", "zzz"};
  vazao(s, corpus(), [](const std::string& t) { return base::texto::busca_contem_frase(t, kFrases); });
}

BENCHMARK(BM_sem_acentos);
BENCHMARK(BM_dobrar_acentos);
BENCHMARK(BM_palavras);
BENCHMARK(BM_separar_por_espacos);
BENCHMARK(BM_contar_caracteres);
BENCHMARK(BM_html_para_texto);
BENCHMARK(BM_adulto);
BENCHMARK(BM_relevancia);
BENCHMARK(BM_contem_frase);

// One query per iteration, from the classification's own kinds of query.
const std::vector<std::string> kConsultas = {
    "O que é a fotossíntese?",
    "pizzaria perto de mim",
    "últimas notícias da eleição em São Paulo",
    "letra da música garota de ipanema",
    "preço do iphone 15",
    "que horas são em Tóquio",
    "100 euros em reais",
    "2+2",
    "eu gosto muito de bolo de chocolate",
    "como funciona a internet",
};

void BM_busca_classificar(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qel::busca::busca_classificar(kConsultas[i]));
    i = (i + 1) % kConsultas.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_busca_classificar);

void BM_busca_classificar_longa(benchmark::State& state) {
  // A pasted paragraph in the search box: the worst case the main thread may see.
  const std::string longa = prosa(2000, false);
  for (auto _ : state) benchmark::DoNotOptimize(qel::busca::busca_classificar(longa));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_busca_classificar_longa);

}  // namespace

BENCHMARK_MAIN();
