/*
 * Checks how the steps of a trail are tied to an article's sections and sentences. Each test
 * splits a small invented extract with trilha_secoes_do_artigo and hands the sections on:
 * trilha_atribuir_secoes places a step by the words of its title, trilha_frases_do_assunto
 * replaces a short summary with a sentence about the same subject and year, and
 * trilha_etapas_das_secoes builds steps from the sections themselves. The first two change the
 * steps in place and leave alone those that nothing fits.
 */
#include <gtest/gtest.h>

#include "trilha/itens.hpp"
#include "trilha/passo.hpp"

namespace qel::trilha {
namespace {

constexpr const char* kUrl = "https://pt.wikipedia.org/wiki/Fulana";

// Fields not set here keep their defaults; the checks rely on secao and fontes starting out empty.
Passo passo_com_titulo(const char* titulo, std::optional<std::int64_t> ano, std::string resumo = "") {
  Passo p;
  p.chave = std::string("Q1:x:") + titulo;
  p.titulo = titulo;
  p.ano = ano;
  p.resumo = std::move(resumo);
  return p;
}

TEST(AssuntoTrilha, AtribuirSecoesPorPalavrasDoTitulo) {
  // The introduction is section 0, so "Em" is 1, "Referências" 2, "Copa do Mundo" 3 and "Mundo" 4.
  const auto secoes = trilha_secoes_do_artigo(
      "Intro.\n== Em ==\nx\n== Referências ==\nx\n== Copa do Mundo ==\nx\n== Mundo ==\nx\n");
  std::vector<Passo> passos = {passo_com_titulo("Copa do Mundo FIFA de 1970", 1970), passo_com_titulo("Em campo", 1971), passo_com_titulo("Taça", 1972),
                               passo_com_titulo("Mundo novo", 1973)};
  passos[3].secao = 9;  // already placed: left alone
  passos[0].fontes = {{"Wikipédia", "https://outra"}};
  trilha_atribuir_secoes(passos, secoes, kUrl);
  // The title contains the words of both section 3 and section 4; the fuller heading is the one
  // chosen.
  EXPECT_EQ(passos[0].secao, 3u);
  EXPECT_EQ(passos[0].secao_nome, "Copa do Mundo");
  EXPECT_EQ(passos[0].fontes.size(), 1u);  // a Wikipedia source is there already
  EXPECT_EQ(passos[1].secao, std::nullopt);  // "Em" has no word of 3 bytes
  EXPECT_EQ(passos[2].secao, std::nullopt);
  EXPECT_TRUE(passos[2].fontes.empty());
  // "Mundo novo" would fit section 4, so a 9 that survives shows that the step was skipped.
  EXPECT_EQ(passos[3].secao, 9u);
}

TEST(AssuntoTrilha, ResumoPeloAno) {
  // The 1994 sentence in the introduction is the article's first and is not a candidate, which
  // leaves those of section 1 and the hospital sentence of section 2.
  const auto secoes = trilha_secoes_do_artigo(
      "Fulana ganhou a Copa Serena em 1994 logo na estreia.\n"
      "== Carreira ==\nEm 1995, a Copa Serena voltou a ter a Fulana entre as finalistas.\n"
      "A Copa Serena de 1994 foi vencida por Fulana com folga.\n"
      "== Saúde ==\nEm 1994 ficou internada no hospital depois da Copa Serena.\n");
  struct Caso {
    const char* nome;
    Passo passo;
    FrasesSensiveis sensiveis;
    std::string resumo;
    std::optional<std::uint32_t> secao;
  };
  // A 60-character summary is still short enough to be replaced; one of 90 is kept.
  const std::string sessenta(60, 'r');
  const std::string noventa(90, 'r');
  // For 1994 the sentence of 1995 is one year off and loses to the exact one. For 1996 no sentence
  // is exact, so the neighbouring 1995 is taken, and the sentence after it in the section is
  // joined on. With manter, the hospital sentence competes as well and wins by its "Em 1994".
  const Caso casos[] = {
      {"ano exato vence o vizinho", passo_com_titulo("Copa Serena", 1994, sessenta), FrasesSensiveis::deixar_de_fora,
       "A Copa Serena de 1994 foi vencida por Fulana com folga.", 1},
      {"sem flag a frase sensível ganha pelo em", passo_com_titulo("Copa Serena", 1994, sessenta), FrasesSensiveis::manter,
       "Em 1994 ficou internada no hospital depois da Copa Serena.", 2},
      {"vizinho quando não há exato", passo_com_titulo("Copa Serena", 1996, ""), FrasesSensiveis::deixar_de_fora,
       "Em 1995, a Copa Serena voltou a ter a Fulana entre as finalistas. A Copa Serena de 1994 foi vencida por Fulana com folga.", 1},
      {"resumo de 90 caracteres fica", passo_com_titulo("Copa Serena", 1994, noventa), FrasesSensiveis::deixar_de_fora, noventa, std::nullopt},
      {"sem ano fica", passo_com_titulo("Copa Serena", std::nullopt, ""), FrasesSensiveis::deixar_de_fora, "", std::nullopt},
      {"título que a frase não cita", passo_com_titulo("Torneio Brisa", 1994, ""), FrasesSensiveis::deixar_de_fora, "", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::vector<Passo> passos = {c.passo};
    trilha_frases_do_assunto(passos, secoes, kUrl, c.sensiveis);
    EXPECT_EQ(passos[0].resumo, c.resumo);
    EXPECT_EQ(passos[0].secao, c.secao);
    // A source is added exactly when the summary was replaced, so an untouched step does not
    // credit the article.
    EXPECT_EQ(passos[0].fontes.empty(), c.resumo == c.passo.resumo);
  }
}

TEST(AssuntoTrilha, TermoNoLugarDoTituloEIntroducao) {
  // The first sentence of the introduction is never taken; a later one is, at one point less, and gives no section.
  const auto secoes = trilha_secoes_do_artigo(
      "Fulana jogou no Atlético Marinho em 1980 como titular.\nO Atlético Marinho contratou Fulana em 1980 por dois anos.\n");
  std::vector<Passo> passos = {passo_com_titulo("Jogou em um clube", 1980)};
  // The title's own words do not occur in the sentence expected below, so the match can only come
  // from termo.
  passos[0].termo = "Atlético Marinho";
  trilha_frases_do_assunto(passos, secoes, kUrl, FrasesSensiveis::deixar_de_fora);
  EXPECT_EQ(passos[0].resumo, "O Atlético Marinho contratou Fulana em 1980 por dois anos.");
  EXPECT_EQ(passos[0].secao, std::nullopt);
}

TEST(AssuntoTrilha, JuncaoEm219E220Caracteres) {
  // Pads to n - 1 characters and then adds the full stop, for n in total. The text is ASCII, so
  // size() counts characters as well as bytes.
  const auto frase_de = [](std::size_t n) {
    std::string f = "A Copa Serena de 1994 ";  // 22 characters
    while (f.size() < n - 1) f += 'x';
    return f + ".";
  };
  // It names no year, so it can enter a summary only as the follow-on to the sentence before it.
  const std::string proxima = "Depois disso a Copa Serena acabou de vez.";
  // The limit applies to the first sentence alone: 219 characters take the next one along, 261 in
  // total, and 220 stand by themselves.
  for (const auto& [tamanho, junta] : {std::pair{219u, true}, std::pair{220u, false}}) {
    SCOPED_TRACE(tamanho);
    const std::string f = frase_de(tamanho);
    ASSERT_EQ(f.size(), tamanho);
    const auto secoes = trilha_secoes_do_artigo("Intro qualquer sem ano nenhum.\n== Copa ==\n" + f + " " + proxima + "\n");
    std::vector<Passo> passos = {passo_com_titulo("Copa Serena", 1994)};
    trilha_frases_do_assunto(passos, secoes, kUrl, FrasesSensiveis::deixar_de_fora);
    EXPECT_EQ(passos[0].resumo, junta ? f + " " + proxima : f);
  }
  // A long pair is cut at 480 characters at a word boundary, with an ellipsis.
  std::string longa = "A Copa Serena de 1994";
  while (longa.size() < 600) longa += " palavra";
  const auto secoes = trilha_secoes_do_artigo("Intro.\n== Copa ==\n" + longa + ".\n");
  std::vector<Passo> passos = {passo_com_titulo("Copa Serena", 1994)};
  trilha_frases_do_assunto(passos, secoes, kUrl, FrasesSensiveis::deixar_de_fora);
  EXPECT_TRUE(passos[0].resumo.ends_with(" palavra…") || passos[0].resumo.ends_with("palavra…"));
  // size() counts bytes, and the ellipsis takes three in UTF-8; the remaining text is ASCII.
  EXPECT_LE(passos[0].resumo.size(), 480u + 3);
}

TEST(AssuntoTrilha, Etapas) {
  const std::string texto = "Texto longo " + std::string(40, 'x');
  // Sections 1 and 2 are left out for their titles, since their text is as long as that of
  // sections that are kept, and "Curta" for its 39 characters of text. "Fase inicial", section 4,
  // is the first to become a step.
  std::string extrato = "Intro.\n== Tipos de células ==\n" + texto + "\n== Terminologia básica ==\n" + texto +
                        "\n== Curta ==\n" + std::string(39, 'y') + "\n== Fase inicial ==\nA fase inicial provavelmente dura dias. " +
                        texto + "\n";
  // These 35 and "Fase inicial" make 36 usable sections, more than the 30 steps that come out.
  for (int i = 0; i < 35; ++i) extrato += "== Passo " + std::to_string(i) + " ==\n" + texto + "\n";
  const std::vector<Passo> etapas = trilha_etapas_das_secoes(trilha_secoes_do_artigo(extrato), "Q1", kUrl);
  ASSERT_EQ(etapas.size(), 30u);
  const Passo& e = etapas[0];
  EXPECT_EQ(e.chave, "Q1:etapa:fase inicial");
  // The number counts the steps produced, while secao below keeps the section's place in the
  // article: step 1 is section 4.
  EXPECT_EQ(e.quando, "Etapa 1");
  EXPECT_EQ(e.ordem, 1.0);
  EXPECT_EQ(e.rotulo, "Etapa");
  EXPECT_EQ(e.titulo, "Fase inicial");
  // Only the first sentence is used, and its "provavelmente" is what fills duvida.
  EXPECT_EQ(e.resumo, "A fase inicial provavelmente dura dias.");
  EXPECT_EQ(e.duvida, std::string(kNotaIncerteza));
  EXPECT_EQ(e.secao, 4u);
  EXPECT_EQ(e.secao_nome, "Fase inicial");
  EXPECT_EQ(e.ano, std::nullopt);
  EXPECT_EQ(e.fontes, (std::vector<FonteTrilha>{{"Wikipédia", kUrl}}));
  EXPECT_EQ(etapas[29].quando, "Etapa 30");
  // Step 0 is "Fase inicial", so step i holds "Passo i-1", and the thirtieth, at index 29, holds
  // 28.
  EXPECT_EQ(etapas[29].titulo, "Passo 28");
  // This text has no full stop, so the whole line counts as its first sentence.
  EXPECT_EQ(etapas[1].resumo, texto);
}

}  // namespace
}  // namespace qel::trilha
