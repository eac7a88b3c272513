/*
 * Checks the path from a typed query to a parsed answer, first in pieces and then whole. The plain
 * tests pin the constants, prompt texts, answer parser, JSON and the joining of split UTF-8
 * characters, and need no model. The MotorTeste ones run over a fresh folder, and those that
 * expect an answer link in the tiny model. They judge a request from outside, by the prefix state
 * file on disk and the count of prefix tokens evaluated, which together tell a reused prefix from
 * a rebuilt one.
 */
#include "motor/entender.hpp"

#include <gtest/gtest.h>

#include <future>

#include "base/sha256.hpp"
#include "motor_teste.hpp"

namespace qel::motor {
namespace {

using testes::MotorTeste;
namespace fs = std::filesystem;

// The tiny model answers this line to every prompt (scripts/gerar_modelo_motor.py).
const Entendimento kEsperado{{"site"}, "Receita Federal", {"receita.fazenda.gov.br"}, "", "", 0};

// The time taken differs from run to run, so it is zeroed to match kEsperado; the argument is a
// copy and the caller's answer keeps its own.
Entendimento sem_ms(Entendimento e) {
  e.ms = 0;
  return e;
}

TEST(EntenderConstantes, ValoresPadrao) {
  EXPECT_EQ(kContexto, 2048u);
  EXPECT_EQ(kLote, 2048u);
  // As the numbers stand, 1991 + 56 = 2047, one below kContexto, so raising either limit alone
  // uses up that room.
  EXPECT_EQ(kLimitePrompt, 1991u);
  EXPECT_EQ(kCorteConsulta, 200u);
  EXPECT_EQ(kLimiteGeracao, 56);
}

TEST(EntenderThreads, PelosProcessadores) {
  struct Caso {
    unsigned logicos;
    ThreadsMotor esperado;
  };
  // The rows fit n / 2 rounded down and held to 2..8 for the first number, and n held to 2..16 for
  // the second: 5 gives 2 and 5, while 64 gives 32 cut to 8 and 64 cut to 16.
  const Caso casos[] = {
      {0, {2, 4}},   // unknown: taken as 4
      {1, {2, 2}},   // clamped up to 2
      {2, {2, 2}},
      {5, {2, 5}},
      {6, {3, 6}},   // from 6 on, half for generation
      {8, {4, 8}},
      {16, {8, 16}},
      {64, {8, 16}},  // clamped down to 16
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.logicos);
    EXPECT_EQ(motor_threads(c.logicos), c.esperado);
  }
}

TEST(TextosMotor, GramaticaComSeusBytes) {
  // The size is in bytes, so an edit that changes the grammar's length has to change this number
  // too.
  EXPECT_EQ(kGramaticaMotor.size(), 310u);
  EXPECT_TRUE(kGramaticaMotor.starts_with("\nroot ::= tipo"));
  EXPECT_TRUE(kGramaticaMotor.ends_with("[a-z0-9.-]{1,60}\n"));
  // In this raw string the \n is a backslash and an n, the grammar's own escape, unlike the real
  // line feeds in the two checks above.
  EXPECT_NE(kGramaticaMotor.find(R"("|" texto "|" texto "\n")"), std::string_view::npos);
}

TEST(TextosMotor, PrefixoEmChatML) {
  const std::string p = motor_texto_prefixo();
  EXPECT_TRUE(p.starts_with("<|im_start|>system\nVocê é o motor de entendimento de um navegador."));
  EXPECT_NE(p.find("diga quem canta.<|im_end|>\n<|im_start|>user\no que é uma maçã?<|im_end|>\n<|im_start|>assistant\n"
                   "conhecimento|maçã|||<|im_end|>\n"),
            std::string::npos);
  // The prefix ends on a closed turn, so the user turn from motor_texto_consulta can follow it
  // directly.
  EXPECT_TRUE(p.ends_with("<|im_start|>user\ncapital da austrália<|im_end|>\n<|im_start|>assistant\n"
                          "conhecimento|capital da Austrália|||<|im_end|>\n"));
  // Sixteen lines in the instructions, no line feed after the last.
  EXPECT_EQ(std::count(kPromptSistema.begin(), kPromptSistema.end(), '\n'), 15);
  EXPECT_FALSE(kPromptSistema.ends_with('\n'));
  std::size_t exemplos = 0;
  // Restarting one byte past each match finds the next turn, and stops when find returns npos.
  for (std::size_t i = p.find("<|im_start|>user\n"); i != std::string::npos; i = p.find("<|im_start|>user\n", i + 1)) ++exemplos;
  EXPECT_EQ(exemplos, 6u);
  // Every example answer is a line the answer parser accepts, domains without "www.".
  for (const auto& e : kExemplosMotor) {
    SCOPED_TRACE(e.pergunta);
    const auto r = entendimento_ler(e.resposta);
    ASSERT_TRUE(r);
    for (const auto& s : r->sites) EXPECT_FALSE(s.starts_with("www.")) << s;
  }
  // These two go by position, so reordering kExemplosMotor breaks them even if no example changes.
  EXPECT_EQ(entendimento_ler(kExemplosMotor[1].resposta)->sites, std::vector<std::string>{"receita.fazenda.gov.br"});
  EXPECT_EQ(entendimento_ler(kExemplosMotor[2].resposta)->sites, std::vector<std::string>{"objetivo.br"});
}

TEST(TextosMotor, ConsultaCortadaEm200Caracteres) {
  std::string longa;
  // "ã" is two bytes, so the first 200 characters are 400 bytes; a cut counted in bytes would keep
  // only 100 of them.
  for (int i = 0; i < 1000; ++i) longa += (i < 200 ? "ã" : "b");
  const std::string c = motor_texto_consulta(longa);
  std::string primeiros;
  for (int i = 0; i < 200; ++i) primeiros += "ã";
  EXPECT_EQ(c, "<|im_start|>user\n" + primeiros + "<|im_end|>\n<|im_start|>assistant\n");
  EXPECT_EQ(motor_texto_consulta("oi"), "<|im_start|>user\noi<|im_end|>\n<|im_start|>assistant\n");
}

TEST(EntendimentoLer, TabelaDeRespostas) {
  struct Caso {
    const char* nome;
    const char* resposta;
    std::optional<Entendimento> esperado;
  };
  const Caso casos[] = {
      {"exemplo simples", "conhecimento|maçã|||\n", Entendimento{{"conhecimento"}, "maçã", {}, "", "", 0}},
      {"dois tipos e espaços", " site , lugar |  Colégio  |objetivo.br||\n\n",
       Entendimento{{"site", "lugar"}, "Colégio", {"objetivo.br"}, "", "", 0}},
      {"domínios filtrados", "site|x|www.www.exemplo.com.br,.comeca.com,semponto||",
       Entendimento{{"site"}, "x", {"exemplo.com.br"}, "", "", 0}},
      {"domínio termina em ponto", "site|x|a.b.,c.d||", Entendimento{{"site"}, "x", {"c.d"}, "", "", 0}},
      {"pessoa e música: artista e música ficam", "pessoa,musica|x||Cantor|Canção",
       Entendimento{{"pessoa", "musica"}, "x", {}, "Cantor", "Canção", 0}},
      {"só pessoa: artista e música somem", "pessoa|x||Cantor|Canção", Entendimento{{"pessoa"}, "x", {}, "", "", 0}},
      {"tipo vazio descartado", ",|x|||", Entendimento{{}, "x", {}, "", "", 0}},
      {"quatro campos (cortada)", "site|Receita Federal|receita.fazenda", std::nullopt},
      {"seis campos", "site|a|b|c|d|e", std::nullopt},
      {"vazia", "", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(entendimento_ler(c.resposta), c.esperado);
  }
}

TEST(EntendimentoJson, ChavesNaOrdem) {
  const Entendimento e{{"musica"}, "Garota", {"a.b"}, "Varandel", "Garota de Ipanema", 42};
  // Compared as text, because comparing parsed objects would not show a change in key order.
  EXPECT_EQ(base::json_texto(entendimento_json(e)),
            R"({"tipos":["musica"],"assunto":"Garota","sites":["a.b"],"artista":"Varandel","musica":"Garota de Ipanema","ms":42})");
}

TEST(Utf8Parcial, JuntaCaracteresPartidos) {
  struct Caso {
    const char* nome;
    std::vector<std::string> pecas;
    // What can be read while a character may still be waiting for its remaining bytes.
    std::string antes_de_terminar;
    std::string final;
  };
  // E2 82 opens a three-byte character, so it is held back until terminar turns both bytes into
  // one U+FFFD (EF BF BD). FF can start no character and is replaced at once. The literals are
  // split before "b" because it is a hex digit and would join the escape.
  const Caso casos[] = {
      {"ascii", {"ab", "c"}, "abc", "abc"},
      {"ç em dois tokens", {"a\xC3", "\xA7" "b"}, "a\xC3\xA7" "b", "a\xC3\xA7" "b"},
      {"emoji em quatro", {"\xF0", "\x9F", "\x98", "\x80"}, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"fica pendente", {"x\xE2\x82"}, "x", "x\xEF\xBF\xBD"},
      {"byte solto", {"\xFF" "a"}, "\xEF\xBF\xBD" "a", "\xEF\xBF\xBD" "a"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Utf8Parcial u;
    for (const auto& p : c.pecas) u.adicionar(p);
    EXPECT_EQ(u.texto(), c.antes_de_terminar);
    u.terminar();
    EXPECT_EQ(u.texto(), c.final);
  }
}

TEST_F(MotorTeste, CaminhoDoPrefixo) {
  // The digest covers the prompt text followed by the model's path, so a change in either leads to
  // another file.
  const std::string esperado = base::sha256_hex(motor_texto_prefixo() + m->caminho_modelo.string());
  EXPECT_EQ(motor_caminho_prefixo(*m), m->pasta / ("prefixo-" + esperado + ".estado"));
  EXPECT_NE(motor_caminho_prefixo(*m, motor_texto_prefixo() + " "), motor_caminho_prefixo(*m));
}

TEST_F(MotorTeste, SemModeloNaoHaResposta) {
  EXPECT_EQ(motor_entender(*m, "site da receita"), std::nullopt);
  EXPECT_FALSE(fs::exists(motor_caminho_prefixo(*m)));
}

TEST_F(MotorTeste, ModeloCorrompidoNaoHaResposta) {
  // The file exists this time, so the refusal has to come from trying to load it.
  testes::escrever_arquivo(m->caminho_modelo, std::string(4096, 'x'));
  EXPECT_EQ(motor_entender(*m, "site da receita"), std::nullopt);
}

TEST_F(MotorTeste, RespondeALinhaConhecidaEGuardaOPrefixo) {
  instalar_modelo();
  const auto caminho = motor_caminho_prefixo(*m);
  // The counter belongs to no one Motor, so only differences from this reading mean anything.
  const auto antes = motor_testes::tokens_prefixo_avaliados();
  auto r = motor_entender(*m, "site da receita");
  ASSERT_TRUE(r);
  EXPECT_EQ(sem_ms(*r), kEsperado);
  ASSERT_TRUE(fs::exists(caminho));
  const auto avaliados = motor_testes::tokens_prefixo_avaliados() - antes;
  EXPECT_GT(avaliados, 500u);  // the whole prefix, once
  const auto gravado = fs::last_write_time(caminho);

  // The next request reads the prefix from the file.
  auto r2 = motor_entender(*m, "outra coisa");
  ASSERT_TRUE(r2);
  EXPECT_EQ(sem_ms(*r2), kEsperado);
  // An unchanged total means no prefix token was evaluated again; the unchanged write time below
  // means the file was not rewritten either.
  EXPECT_EQ(motor_testes::tokens_prefixo_avaliados() - antes, avaliados);
  EXPECT_EQ(fs::last_write_time(caminho), gravado);

  // Deleted: rebuilt and written again.
  fs::remove(caminho);
  ASSERT_TRUE(motor_entender(*m, "site da receita"));
  EXPECT_EQ(motor_testes::tokens_prefixo_avaliados() - antes, 2 * avaliados);
  EXPECT_TRUE(fs::exists(caminho));

  // A changed prompt names a new file and leaves the old one.
  const std::string outro = motor_texto_prefixo() + "<|im_start|>user\nmais um<|im_end|>\n";
  ASSERT_TRUE(motor_entender_com_prefixo(*m, "site da receita", outro));
  EXPECT_TRUE(fs::exists(motor_caminho_prefixo(*m, outro)));
  EXPECT_TRUE(fs::exists(caminho));
}

TEST_F(MotorTeste, PrefixoDeOutrosTokensEhRefeito) {
  instalar_modelo();
  // A state file whose tokens are another prompt's, under this prompt's name.
  const std::string outro = "<|im_start|>system\noutro<|im_end|>\n";
  ASSERT_TRUE(motor_entender_com_prefixo(*m, "x", outro));
  // The name now matches this prompt but the saved tokens do not, so only a comparison of the
  // tokens can tell. Trusting the name would answer on top of the other prompt.
  fs::rename(motor_caminho_prefixo(*m, outro), motor_caminho_prefixo(*m));
  const auto antes = motor_testes::tokens_prefixo_avaliados();
  ASSERT_TRUE(motor_entender(*m, "x"));
  EXPECT_GT(motor_testes::tokens_prefixo_avaliados(), antes);
  // A file that is not a state file at all.
  testes::escrever_arquivo(motor_caminho_prefixo(*m), "lixo");
  const auto antes2 = motor_testes::tokens_prefixo_avaliados();
  auto r = motor_entender(*m, "x");
  ASSERT_TRUE(r);
  EXPECT_EQ(sem_ms(*r), kEsperado);
  EXPECT_GT(motor_testes::tokens_prefixo_avaliados(), antes2);
}

TEST_F(MotorTeste, ConsultaLongaUsaOs200Primeiros) {
  instalar_modelo();
  // Each of these characters takes more than one token: 1000 of them would pass the prompt limit.
  std::string longa;
  for (int i = 0; i < 1000; ++i) longa += "\xF0\x9F\xA6\x9C";  // a parrot
  EXPECT_TRUE(motor_entender(*m, longa));
  // The same query without the cut is refused ("prompt grande demais").
  const std::string inteira = motor_texto_prefixo() + "<|im_start|>user\n" + longa + "<|im_end|>\n";
  EXPECT_EQ(motor_entender_com_prefixo(*m, "x", inteira), std::nullopt);
}

TEST_F(MotorTeste, DuasConsultasSimultaneasRespondemAmbas) {
  instalar_modelo();
  // launch::async gives each request its own thread; the default policy could defer them to get()
  // and run them one after the other. No prefix file exists yet, so both start without one.
  auto a = std::async(std::launch::async, [&] { return motor_entender(*m, "site da receita"); });
  auto b = std::async(std::launch::async, [&] { return motor_entender(*m, "garota de ipanema"); });
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_TRUE(ra);
  ASSERT_TRUE(rb);
  EXPECT_EQ(sem_ms(*ra), kEsperado);
  EXPECT_EQ(sem_ms(*rb), kEsperado);
}

TEST_F(MotorTeste, PreparoDoPrefixo) {
  motor_preparar_prefixo(*m);  // no model: nothing
  EXPECT_FALSE(fs::exists(motor_caminho_prefixo(*m)));
  instalar_modelo();
  motor_preparar_prefixo(*m);
  EXPECT_TRUE(fs::exists(motor_caminho_prefixo(*m)));
  // Taken after the first preparation, so any evaluation by the second call would show.
  const auto antes = motor_testes::tokens_prefixo_avaliados();
  motor_preparar_prefixo(*m);  // the file is there: no request
  EXPECT_EQ(motor_testes::tokens_prefixo_avaliados(), antes);
}

}  // namespace
}  // namespace qel::motor
