/*
 * Checks how a spoken phrase, with the labels on the page, becomes a command. A table of hand-made
 * vectors stands in for the model, so each similarity is a known number and the expected scores
 * can be worked out from it. One shared list of cases gives phrases, labels and whole expected
 * commands; it is run one case at a time and again from several threads. Other tests look at what
 * a command alone does not show: which texts reached the model, when the trace is written, how
 * words are cleaned, and the JSON form.
 */
#include "comandos/entender.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comandos/exemplos.hpp"
#include "tests/comum/tabela_embeddings.hpp"

namespace qel::comandos {
namespace {

using testes::TabelaEmbeddings;
using testes::vetor;

// Axes: 0 typing verbs, 1 clicking verbs, 2 "voltar", 3 "nova_aba"; the others stand for phrases and labels that
// resemble nothing but what a case pairs them with.
void preencher(TabelaEmbeddings& t) {
  // Vectors on the same axis score the product of their values, and those on different axes score
  // 0. A text left out of the table has no vector at all, which is different from scoring 0.
  t.por("digite", vetor({{0, 1}}));
  t.por("escreva", vetor({{0, 1}}));
  t.por("clica em", vetor({{1, 1}}));
  // This 0.92 is the score seen in the cases where "abre" opens a site without a full domain name.
  t.por("abre", vetor({{1, 0.92f}}));
  t.por("volta", vetor({{2, 1}}));
  t.por("nova aba", vetor({{3, 1}}));
  // Placed on the "voltar" axis on purpose: once the typing verb is left with nothing to type, the
  // whole phrase goes on to be matched and must come out as "voltar" with 1.
  t.por("escreva ,", vetor({{2, 1}}));
  for (const char* f : {"digite por favor", "digite por favor obrigado", "digite por favor olá mundo"})
    t.por(f, vetor({{5, 1}}));
  // Both phrases are equally close to "nova_aba", yet only the first may open a tab. The score
  // cannot tell them apart, so the words have to.
  t.por("abre uma nova guia", vetor({{3, 0.95f}}));
  t.por("abre nova york times", vetor({{3, 0.95f}}));
  for (const char* f : {"abre exemplo.com.br", "vai no site exemplo.com.br", "abre exemplo.c", "abre site.co1",
                        "abre site.côm", "exemplo.c"})
    t.por(f, vetor({{6, 1}}));
  t.por("exemplo", vetor({{6, 0.5f}}));
  t.por("enviar", vetor({{7, 1}}));
  // The first two labels would match the phrase with 1 if they were considered. Expecting "Outro"
  // at 0.8 and index 2 shows that they are skipped but still counted in the position.
  t.por("falar com a qel", vetor({{8, 1}}));
  t.por("ctrl+shift+espaço", vetor({{8, 1}}));
  t.por("outro", vetor({{8, 0.8f}}));
  t.por("abre configurações", vetor({{9, 1}}));
  t.por("configurações", vetor({{9, 1}}));
  t.por("voltar ao topo", vetor({{2, 0.6f}}));
  // Alone on its axis, so the label "Enviar" can only be found through what follows the clicking
  // verb, "enviar" on axis 7.
  t.por("clica em enviar", vetor({{10, 1}}));
}

struct Caso {
  const char* nome;
  const char* frase;
  std::vector<std::string> rotulos;
  ComandoDeVoz esperado;
};

ComandoDeVoz cmd(const char* acao, const char* texto, std::optional<std::size_t> indice, float nota,
                 std::vector<std::size_t> parecidos, const char* frase) {
  // Filled by position: this order must follow the order of the fields in ComandoDeVoz.
  return {acao, texto, indice, nota, std::move(parecidos), frase};
}

const std::vector<Caso>& casos() {
  // Built once, on the first call. Since that initialisation is thread-safe and the list is const,
  // the threads of the last test can read it together. In the final case "Enviar" and "enviar "
  // both score 1: the earlier one is chosen and the other's index, 2, goes to the near ties.
  static const std::vector<Caso> c = {
      {"vazia", "", {}, cmd("nada", "", {}, 0, {}, "")},
      {"só fechos", " ?!…. ", {"Enviar"}, cmd("nada", "", {}, 0, {}, "")},
      {"despertar e vírgula", "Qel, volta", {}, cmd("voltar", "", {}, 1, {}, "volta")},
      {"despertar sozinho fica", "Qel", {}, cmd("nada", "", {}, 0, {}, "Qel")},
      {"vírgula solta depois do despertar", "Qel , volta!", {}, cmd("voltar", "", {}, 1, {}, "volta")},
      {"fechos só no fim", "abre exemplo.com.br.", {}, cmd("abrir_site", "exemplo.com.br", {}, 1, {}, "abre exemplo.com.br")},
      {"fechos internos ficam", "a.b! c?", {}, cmd("nada", "", {}, 0, {}, "a.b! c")},
      {"sem rótulos nunca clica", "enviar", {}, cmd("nada", "", {}, 0, {}, "enviar")},
      {"rótulos ignorados contam posição", "falar com a qel", {"Falar com a Qel", "Ctrl+Shift+Espaço", "Outro"},
       cmd("clicar", "Outro", 2, 0.8f, {}, "falar com a qel")},
      {"clique ganha empate com a intenção", "volta", {"x", "Volta"}, cmd("clicar", "Volta", 1, 1, {}, "volta")},
      {"rótulo abaixo da intenção", "volta", {"Voltar ao topo"}, cmd("voltar", "", {}, 1, {}, "volta")},
      {"rótulo como a página mandou", "enviar", {" Enviar "}, cmd("clicar", " Enviar ", 0, 1, {}, "enviar")},
      {"vai no site", "vai no site exemplo.com.br", {"Exemplo"},
       cmd("abrir_site", "no site exemplo.com.br", {}, 1, {}, "vai no site exemplo.com.br")},
      {"uma letra no fim não é domínio", "abre exemplo.c", {}, cmd("abrir_site", "exemplo.c", {}, 0.92f, {}, "abre exemplo.c")},
      {"dígito no fim não é domínio", "abre site.co1", {}, cmd("abrir_site", "site.co1", {}, 0.92f, {}, "abre site.co1")},
      {"acento no fim não é domínio", "abre site.côm", {}, cmd("abrir_site", "site.côm", {}, 0.92f, {}, "abre site.côm")},
      {"abre sozinho", "abre", {}, cmd("nada", "", {}, 0, {}, "abre")},
      {"digitar que limpa em nada segue", "escreva ,", {}, cmd("voltar", "", {}, 1, {}, "escreva ,")},
      {"enchimento sem texto depois fica", "digite por favor", {}, cmd("digitar", "por favor", {}, 1, {}, "digite por favor")},
      {"enchimento tirado", "digite por favor obrigado", {}, cmd("digitar", "obrigado", {}, 1, {}, "digite por favor obrigado")},
      {"caixa e acentos mantidos", "Digite por favor Olá mundo", {},
       cmd("digitar", "Olá mundo", {}, 1, {}, "Digite por favor Olá mundo")},
      {"ponto final some antes dos prefixos", "escreva .", {}, cmd("nada", "", {}, 0, {}, "escreva")},
      {"nova guia", "abre uma nova guia", {}, cmd("nova_aba", "", {}, 0.95f, {}, "abre uma nova guia")},
      {"verbo sem aba abre o site", "abre nova york times", {},
       cmd("abrir_site", "nova york times", {}, 0.92f, {}, "abre nova york times")},
      {"abre clica primeiro", "abre configurações", {"Início", "Configurações"},
       cmd("clicar", "Configurações", 1, 1, {}, "abre configurações")},
      {"abre sem rótulo abre o site", "abre configurações", {"Início"},
       cmd("abrir_site", "configurações", {}, 0.92f, {}, "abre configurações")},
      {"alvo do prefixo de clique e quase empates", "clica em enviar", {"Enviar", "Cancelar", "enviar "},
       cmd("clicar", "Enviar", 0, 1, {2}, "clica em enviar")},
  };
  return c;
}

void comparar(const ComandoDeVoz& r, const ComandoDeVoz& e) {
  EXPECT_EQ(r.acao, e.acao);
  EXPECT_EQ(r.texto, e.texto);
  EXPECT_EQ(r.indice, e.indice);
  // The score comes from float products, so it is compared with a small tolerance, the other
  // fields exactly.
  EXPECT_FLOAT_EQ(r.nota, e.nota);
  EXPECT_EQ(r.parecidos, e.parecidos);
  EXPECT_EQ(r.frase, e.frase);
}

TEST(ComandosEntender, Casos) {
  for (const auto& c : casos()) {
    SCOPED_TRACE(c.nome);
    // A new table for each case starts with an empty cache, so no case depends on texts looked up
    // by an earlier one.
    TabelaEmbeddings t;
    preencher(t);
    comparar(comandos_entender(t.embeddings(), c.frase, c.rotulos), c.esperado);
  }
}

TEST(ComandosEntender, AtalhoDeDominioAntesDosRotulos) {
  TabelaEmbeddings t;
  preencher(t);
  bool rastreou = false;
  const std::vector<std::string> rotulos = {"Exemplo"};
  (void)comandos_entender(t.embeddings(), "vai no site exemplo.com.br", rotulos, [&](std::string_view) { rastreou = true; });
  // The label is looked for by its lower-case key. This check has to come before the second parse,
  // which does ask for it on the same table.
  EXPECT_FALSE(t.pediu("exemplo"));
  EXPECT_FALSE(rastreou);
  // A name that is not a domain does reach the labels.
  (void)comandos_entender(t.embeddings(), "abre exemplo.c", rotulos, [&](std::string_view) { rastreou = true; });
  EXPECT_TRUE(t.pediu("exemplo"));
  EXPECT_TRUE(rastreou);
}

TEST(ComandosEntender, PalavrasDeDespertar) {
  TabelaEmbeddings t;
  preencher(t);
  const auto e = t.embeddings();
  for (const char* w : {"Qel", "qel,", "Quel", "QUELL", "kel", "Kell", "keu", "queu", "qeu", "kew", "kiel", "quiel",
                        "vc", "Você", "kelo", "quéu", "Qel:"}) {
    SCOPED_TRACE(w);
    // Only the phrase is compared: it must have lost the wake word along with its punctuation,
    // whatever the case or accents.
    EXPECT_EQ(comandos_entender(e, std::string(w) + " volta", {}).frase, "volta");
  }
  // Words that only look alike, a name of seven letters or more, and a first word with nothing after it.
  for (const char* f : {"quem volta", "qual volta", "klicke volta", "clica volta", "quelque volta", "voces volta", "Kel"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(comandos_entender(e, f, {}).frase, f);
  }
}

TEST(ComandosNormalizar, Restos) {
  struct Caso {
    std::vector<std::string_view> palavras;
    std::size_t inicio;
    const char* resto;
  };
  // The start index skips the verb. Fillers are recognised despite quotes, capitals and accents,
  // as in "\"Pra", but are dropped only when text follows them: "Aí teste" gives "teste", while a
  // lone "ai" stays. Punctuation goes at the ends and stays inside, so "Hello, world." loses only
  // its full stop. A start past the last word gives an empty text.
  const Caso casos[] = {
      {{"digite", "por", "favor", "Olá", "mundo"}, 1, "Olá mundo"},
      {{"escreva", ","}, 1, ""},
      {{"digite", "\"Pra", "mim", "por", "favor", "oi!\""}, 1, "oi"},
      {{"escreva", "Aí", "teste"}, 1, "teste"},
      {{"digite", "ai"}, 1, "ai"},
      {{"digite", "please", "Hello,", "world."}, 1, "Hello, world"},
      {{"digite"}, 1, ""},
      {{"a", "b"}, 0, "a b"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resto);
    EXPECT_EQ(comandos_normalizar(c.palavras, c.inicio), c.resto);
  }
}

TEST(ComandosEntender, PalavraReduzida) {
  EXPECT_EQ(palavra_reduzida("Qel,"), "qel");
  EXPECT_EQ(palavra_reduzida("«Você!»"), "voce");
  // Digits stay, the hyphen goes and "ç" loses its cedilla. A word made only of punctuation
  // becomes empty.
  EXPECT_EQ(palavra_reduzida("Ab2-ç"), "ab2c");
  EXPECT_EQ(palavra_reduzida("..."), "");
}

TEST(ComandosEntender, Rastro) {
  TabelaEmbeddings t;
  preencher(t);
  std::vector<std::string> linhas;
  const std::vector<std::string> rotulos = {"Exemplo", "nada disso"};
  (void)comandos_entender(t.embeddings(), "abre exemplo.c", rotulos, [&](std::string_view l) { linhas.emplace_back(l); });
  ASSERT_EQ(linhas.size(), 1u);
  // The table alone gives "exemplo" 0.5 against this phrase, so the 0.7 shows that a label's score
  // is not just the product of the vectors.
  EXPECT_EQ(linhas[0], "[depurar] abre exemplo.c dig=(0, 0) cli=(1, 0.92) fixa=(\"nada\", 0) top=[(\"Exemplo\", 0.7)]\n");
  linhas.clear();
  const std::vector<std::string> tres = {"Voltar ao topo", "Volta", " volta ", "VOLTA"};
  (void)comandos_entender(t.embeddings(), "Qel volta", tres, [&](std::string_view l) { linhas.emplace_back(l); });
  ASSERT_EQ(linhas.size(), 1u);
  // Four labels go in and three are listed: "Voltar ao topo", at 0.6, drops out. Equal scores keep
  // the page's order, labels appear as the page wrote them, and the phrase has already lost its
  // wake word.
  EXPECT_EQ(linhas[0],
            "[depurar] volta dig=(0, 0) cli=(0, 0) fixa=(\"voltar\", 1) top=[(\"Volta\", 1), (\" volta \", 1), (\"VOLTA\", 1)]\n");
  // Runs that end before the labels write nothing.
  linhas.clear();
  for (const char* f : {"", "zzz", "digite oi", "abre exemplo.com.br"})
    (void)comandos_entender(t.embeddings(), f, rotulos, [&](std::string_view l) { linhas.emplace_back(l); });
  // The loop ran this phrase without a vector. Now that it has one, the run must still end as
  // typing, before the labels.
  t.por("digite oi", vetor({{5, 1}}));
  (void)comandos_entender(t.embeddings(), "digite oi", rotulos, [&](std::string_view l) { linhas.emplace_back(l); });
  EXPECT_TRUE(linhas.empty());
}

TEST(ComandoDeVozJson, OrdemDasChavesENumeros) {
  // The keys keep this order, and 0.9f is written as 0.9, without the extra digits it would show
  // as a double. A missing index becomes null.
  EXPECT_EQ(comando_de_voz_json(cmd("clicar", " Enviar ", 3, 0.9f, {1, 4}, "clica em \"enviar\"")),
            R"({"acao":"clicar","texto":" Enviar ","indice":3,"nota":0.9,"parecidos":[1,4],"frase":"clica em \"enviar\""})");
  EXPECT_EQ(comando_de_voz_json(ComandoDeVoz{}),
            R"({"acao":"nada","texto":"","indice":null,"nota":0,"parecidos":[],"frase":""})");
}

// Several parses at once on different threads share only the cache and answer as one at a time would.
TEST(ComandosEntender, ParsesSimultaneos) {
  std::vector<ComandoDeVoz> esperados;
  {
    // The reference answers come from a table of their own, so the threads below start with a cold
    // cache.
    TabelaEmbeddings t;
    preencher(t);
    for (const auto& c : casos()) esperados.push_back(comandos_entender(t.embeddings(), c.frase, c.rotulos));
  }
  TabelaEmbeddings t;
  preencher(t);
  constexpr int kThreads = 8;
  // Sized before the threads start: each one writes only to its own row, and the outer vector
  // never moves.
  std::vector<std::vector<ComandoDeVoz>> obtidos(kThreads);
  {
    // The jthreads join when this block ends, so the results are complete before they are
    // compared.
    std::vector<std::jthread> threads;
    for (int k = 0; k < kThreads; ++k) {
      threads.emplace_back([&, k] {
        const auto e = t.embeddings();
        const auto& cs = casos();
        obtidos[k].resize(cs.size());
        for (int volta = 0; volta < 5; ++volta)
          for (std::size_t j = 0; j < cs.size(); ++j) {
            // Thread 1 starts at case 7 and thread 4 at 28 % 27 = 1, so different phrases meet in
            // the cache. Storing by i keeps the answers in the order of the expected ones.
            const std::size_t i = (j + static_cast<std::size_t>(k) * 7) % cs.size();  // each thread its own order
            if (k % 2 == 1 && volta == 0) comandos_exemplos_aquecer(e);             // the warm-up meanwhile
            obtidos[k][i] = comandos_entender(e, cs[i].frase, cs[i].rotulos);
          }
      });
    }
  }
  for (int k = 0; k < kThreads; ++k) EXPECT_EQ(obtidos[k], esperados) << "thread " << k;
}

}  // namespace
}  // namespace qel::comandos
