// The article text of a trail: sections, dated steps and summaries over a 300 KB extract that gives about 60
// steps, and the merge of 150 new steps into 150, each reported as a ratio to one accent-folding pass over the
// same extract (counter `vezes_dobrar`), since folding is what these operations spend their time on.
//
// The extract: 30 sections of fictional prose (sentences drawn with a fixed seed from small word lists), each
// with one sentence opening with a year and one holding a full date, so the steps differ in key and date.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/texto.hpp"
#include "trilha/itens.hpp"
#include "trilha/marcadores.hpp"
#include "trilha/obter_json.hpp"

namespace {

using namespace qel::trilha;

constexpr std::size_t kBytesDoExtrato = 300 * 1024;
constexpr int kSecoes = 30;

// Adds whole sentences until the text has at least `bytes` bytes, so it can run over by part of a
// sentence. The lists give 6 * 6 * 7 = 252 different sentences. It advances the caller's
// generator, so successive calls continue one sequence instead of repeating the same prose.
std::string prosa(std::mt19937& g, std::size_t bytes) {
  static const std::vector<std::string> sujeitos = {"A escritora", "Marta", "A nadadora", "Ela", "O irmão", "A família"};
  static const std::vector<std::string> verbos = {"percorreu", "visitou", "descreveu", "estudou", "observou", "recordou"};
  static const std::vector<std::string> objetos = {"as margens do rio Quelúcio", "a biblioteca de Sarandi Alto",
                                                   "os arquivos do clube", "as cartas da avó", "o porto de Vila Serena",
                                                   "a velha ponte de ferro", "os mapas da serra do Aluá"};
  std::string texto;
  while (texto.size() < bytes) {
    texto += sujeitos[g() % sujeitos.size()] + " " + verbos[g() % verbos.size()] + " " + objetos[g() % objetos.size()] +
             " com calma e atenção durante a tarde. ";
  }
  return texto;
}

const std::string& extrato() {
  static const std::string texto = [] {
    static const char* meses[] = {"janeiro", "março", "maio", "julho", "setembro", "novembro"};
    std::mt19937 g(20261215);
    std::string t = "Marta Quelúcia Andrade foi uma nadadora fictícia. " + prosa(g, 2000) + "\n";
    // 307,200 / 30 = 10,240 bytes of prose a section, half before the dated sentences and half
    // after. Headings, dated sentences, the opening and the overrun of prosa() come on top, so the
    // extract is a little longer than kBytesDoExtrato.
    const std::size_t por_secao = kBytesDoExtrato / kSecoes;
    for (int s = 0; s < kSecoes; ++s) {
      t += "== Fase " + std::to_string(s) + " da carreira ==\n";
      t += prosa(g, por_secao / 2) + "\n";
      // Opening years are even and full dates fall in odd years, so no two dated sentences share a
      // year: section 0 has 1900 and 1 de janeiro de 1901, section 29 has 1958 and 2 de novembro
      // de 1959. Days stay within 1 to 28, valid in any month.
      t += "Em " + std::to_string(1900 + 2 * s) + ", a nadadora venceu a travessia do lago pela fase " + std::to_string(s) + ". ";
      t += "A atleta nadou em " + std::to_string(1 + s % 28) + " de " + meses[s % 6] + " de " + std::to_string(1901 + 2 * s) +
           " a prova mais longa da fase " + std::to_string(s) + ". ";
      t += prosa(g, por_secao / 2) + "\n";
    }
    return t;
  }();
  return texto;
}

// Takes the median of seven passes. The first call to extrato() may happen inside a timed pass and
// include building the text; the median keeps that one slow pass from shifting the unit.
double segundos_de_uma_dobra() {
  std::vector<double> tempos;
  for (int i = 0; i < 7; ++i) {
    const auto inicio = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(base::texto::busca_sem_acentos(extrato()));
    tempos.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
  }
  std::sort(tempos.begin(), tempos.end());
  return tempos[tempos.size() / 2];
}

// Times `corpo` with its own clock and divides the mean by one folding pass measured just before:
// 20 ms over 10 iterations with a 0.5 ms fold gives 4. `corpo` returns nothing here, so it must
// itself pass its result to DoNotOptimize.
template <typename Corpo>
void medir(benchmark::State& state, Corpo corpo) {
  const double dobra = segundos_de_uma_dobra();
  double total = 0;
  std::int64_t vezes = 0;
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    corpo();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    ++vezes;
  }
  state.counters["vezes_dobrar"] = total / static_cast<double>(vezes) / dobra;
}

void BM_Dobrar(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(base::texto::busca_sem_acentos(extrato()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * extrato().size()));
}
BENCHMARK(BM_Dobrar)->Unit(benchmark::kMillisecond);

void BM_SecoesEPassosDatados(benchmark::State& state) {
  // Lives outside the lambda so that the count from the last pass can be reported once the timing
  // is over.
  std::size_t passos = 0;
  medir(state, [&] {
    const auto secoes = trilha_secoes_do_artigo(extrato());
    const auto itens = trilha_itens_da_busca(secoes, "Q1", "https://pt.wikipedia.org/wiki/Marta");
    passos = itens.size();
    benchmark::DoNotOptimize(itens);
  });
  state.counters["passos"] = static_cast<double>(passos);
}
BENCHMARK(BM_SecoesEPassosDatados)->Unit(benchmark::kMillisecond);

void BM_Resumos(benchmark::State& state) {
  // Sections and steps are prepared before medir(), so finding them is not part of this figure.
  const auto secoes = trilha_secoes_do_artigo(extrato());
  std::vector<Passo> base = trilha_itens_da_busca(secoes, "Q1", "https://pt.wikipedia.org/wiki/Marta");
  for (Passo& p : base) p.resumo.clear();  // every step asks for a summary
  medir(state, [&] {
    // Each pass starts from a fresh copy with empty summaries; otherwise later passes would find
    // the work of the first already done. The copy is inside the timed part.
    std::vector<Passo> passos = base;
    trilha_atribuir_secoes(passos, secoes, "https://pt.wikipedia.org/wiki/Marta");
    trilha_frases_do_assunto(passos, secoes, "https://pt.wikipedia.org/wiki/Marta", FrasesSensiveis::deixar_de_fora);
    benchmark::DoNotOptimize(passos);
  });
}
BENCHMARK(BM_Resumos)->Unit(benchmark::kMillisecond);

void BM_Marcadores150Em150(benchmark::State& state) {
  const auto passo = [](int i, const char* marca) {
    Passo p;
    p.chave = "Q1:" + std::string(marca) + ":" + std::to_string(i);
    // `ordem` grows by 0.37 a step and `ano` is its whole part, so neighbouring steps often share
    // a year: steps 0, 1 and 2 all fall in 1900, step 3 in 1901.
    p.ordem = 1900.0 + i * 0.37;
    p.ano = 1900 + static_cast<std::int64_t>(i * 0.37);
    // `ano` has to be set before this line, which reads it, as do the summary's lines below.
    p.quando = "1 jan. " + std::to_string(*p.ano);
    p.titulo = "A nadadora venceu a travessia número " + std::to_string(i) + " do lago Tiraporã";
    p.resumo = "Em " + std::to_string(*p.ano) + " a atleta nadou a prova mais longa da fase " + std::to_string(i) + ".";
    p.termo = i % 3 == 0 ? "Clube Remo Azul " + std::to_string(i) : "";
    p.secao_nome = "Fase " + std::to_string(i % 30) + " da carreira";
    return p;
  };
  std::vector<Passo> trilha, novos;
  // The trail takes the even numbers and the new steps the odd ones, so the two lists interleave
  // in order (1900, 1900.37, 1900.74) and share no key, title or section name.
  for (int i = 0; i < 150; ++i) trilha.push_back(passo(2 * i, "data"));
  for (int i = 0; i < 150; ++i) novos.push_back(passo(2 * i + 1, "parte"));
  medir(state, [&] {
    // The merge works on a copy, so each pass again puts 150 steps into 150 and not into an
    // already merged trail.
    std::vector<Passo> t = trilha;
    trilha_marcadores(t, novos);
    benchmark::DoNotOptimize(t);
  });
}
BENCHMARK(BM_Marcadores150Em150)->Unit(benchmark::kMillisecond);

// Service answers as the client receives them: a 5 MB document of Portuguese texts sent in windows-1252, and a
// 600-row SPARQL answer in UTF-8; each is decoded and parsed as the trail client does, and compared (counter
// `vezes_utf8`) with parsing the same document already in UTF-8.
std::string documento_utf8() {
  std::mt19937 g(7);
  std::string texto = "{\"itens\":[";
  // The shift binds before the comparison, so rows are added until the text reaches 5 * 2^20
  // bytes. The prose goes in unescaped, which holds while the word lists have no quotes,
  // backslashes or control characters.
  for (int i = 0; texto.size() < 5u << 20; ++i) {
    if (i) texto += ',';
    texto += "{\"id\":\"Q" + std::to_string(1000 + i) + "\",\"rotulo\":\"" + prosa(g, 120) + "\",\"n\":" + std::to_string(i) + "}";
  }
  return texto + "]}";
}

// Only for text made of ASCII and U+00C0 to U+00FF. Those letters are 0xC3 plus a second byte in
// UTF-8, and that byte plus 0x40 is their windows-1252 code: "ã" is C3 A3 and becomes E3. Other
// multi-byte characters would be copied byte by byte and come out wrong.
std::string para_windows_1252(const std::string& utf8) {
  std::string saida;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b == 0xC3 && i + 1 < utf8.size()) {
      saida += static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40);  // U+00C0..U+00FF
    } else {
      saida += static_cast<char>(b);
    }
  }
  return saida;
}

std::string resposta_sparql() {
  std::string texto = "{\"head\":{\"vars\":[\"x\",\"xLabel\",\"d\",\"prec\"]},\"results\":{\"bindings\":[";
  // Identifiers and labels differ in every row, while the years run from 1800 to 1999 and then
  // repeat, so each year appears three times.
  for (int i = 0; i < 600; ++i) {
    if (i) texto += ',';
    texto += "{\"x\":{\"type\":\"uri\",\"value\":\"http://www.wikidata.org/entity/Q" + std::to_string(5000 + i) +
             "\"},\"xLabel\":{\"xml:lang\":\"pt\",\"type\":\"literal\",\"value\":\"Cometa Lume " + std::to_string(i) +
             "\"},\"d\":{\"datatype\":\"http://www.w3.org/2001/XMLSchema#dateTime\",\"type\":\"literal\",\"value\":\"+" +
             std::to_string(1800 + i % 200) + "-01-01T00:00:00Z\"},\"prec\":{\"type\":\"literal\",\"value\":\"9\"}}";
  }
  return texto + "]}}";
}

// The ratio sets the mean time of `decodificar` against the median of five plain parses of `utf8`.
// Both timed parts also include destroying the parsed result, a temporary that ends with its
// statement.
template <typename Decodificar>
void comparar_com_utf8(benchmark::State& state, const std::string& utf8, Decodificar decodificar) {
  std::vector<double> tempos;
  for (int i = 0; i < 5; ++i) {
    const auto inicio = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(base::json_ler(utf8, kMaxNiveisJson));
    tempos.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
  }
  std::sort(tempos.begin(), tempos.end());
  double total = 0;
  std::int64_t vezes = 0;
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(decodificar());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    ++vezes;
  }
  state.counters["vezes_utf8"] = total / static_cast<double>(vezes) / tempos[tempos.size() / 2];
}

void BM_CorpoWindows1252De5MB(benchmark::State& state) {
  // Static, so the documents are built once even if the library calls the function again to settle
  // the iteration count.
  static const std::string utf8 = documento_utf8();
  static const std::string corpo = para_windows_1252(utf8);
  comparar_com_utf8(state, utf8, [&] { return trilha_ler_corpo_json(corpo, "application/json; charset=windows-1252"); });
  // Counts the bytes of the windows-1252 body, which is shorter than the UTF-8 document because
  // each accented letter takes one byte instead of two.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpo.size()));
}
BENCHMARK(BM_CorpoWindows1252De5MB)->Unit(benchmark::kMillisecond);

void BM_Sparql600Linhas(benchmark::State& state) {
  static const std::string corpo = resposta_sparql();
  // The body is already UTF-8 and serves as its own baseline, so the ratio shows what
  // trilha_ler_corpo_json costs beyond a plain parse.
  comparar_com_utf8(state, corpo, [&] { return trilha_ler_corpo_json(corpo, "application/sparql-results+json"); });
}
BENCHMARK(BM_Sparql600Linhas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
