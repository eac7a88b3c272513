// The parser on the real classifier: the tiny generated encoder run by the real ONNX Runtime.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/arquivos_modelos.hpp"
#include "base/relogio.hpp"
#include "base/sha256.hpp"
#include "classificador/classificador.hpp"
#include "comandos/entender.hpp"
#include "comandos/exemplos.hpp"
#include "plataforma/falsa/falsa.hpp"
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/comum/caminhos.hpp"

namespace qel::comandos {
namespace {

namespace fs = std::filesystem;
using classificador::kArquivosClassificador;

fs::path modelo_classificador() { return ::qel::testes::caminho_do_ambiente("QEL_MODELO_CLASSIFICADOR"); }

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct ModeloMinimo : ::testing::Test {
  plataforma::falsa::PlataformaFalsa plat;
  base::RelogioFalso relogio;
  fs::path programa = fs::read_symlink("/proc/self/exe").parent_path();
  testes::PastaTemporaria temporaria{"qel-comandos"};
  std::shared_ptr<classificador::Classificador> c;

  void SetUp() override {
    plat.ajustar([this](auto& s) { s.executavel = (programa / "qel_testes").string(); });
    const fs::path dados = temporaria.caminho() / "dados";
    fs::create_directories(dados / "classificador");
    for (const auto& a : kArquivosClassificador) {
      const std::string conteudo = ler(modelo_classificador() / a.local);
      base::arquivos_modelos_testes::definir(a.configuracao,
                                             {"/" + std::string(a.local), conteudo.size(), base::sha256_hex(conteudo)});
      fs::copy_file(modelo_classificador() / a.local, dados / "classificador" / a.local);
    }
    c = classificador::classificador_novo(dados, programa, plat.sistema(), relogio);
  }
  void TearDown() override { base::arquivos_modelos_testes::restaurar(); }
};

TEST_F(ModeloMinimo, VoltaEAcheDaCache) {
  // An example phrase embeds to itself (a unit vector), so it is its own intent.
  const auto r = comandos_entender(*c, "Qel, volta.", {});
  EXPECT_EQ(r.acao, "voltar");
  EXPECT_NEAR(r.nota, 1.0f, 1e-5);
  EXPECT_EQ(r.frase, "volta");

  CacheEmbeddings cache;
  std::atomic<int> execucoes{0};
  const Embeddings e{cache, [&](std::string_view t) {
                       ++execucoes;
                       return classificador::classificador_embedding(*c, t);
                     }};
  comandos_exemplos_aquecer(e);
  EXPECT_EQ(execucoes.load(), 79);  // 80 examples, "busca" twice
  const std::vector<std::string> rotulos = {"Enviar", "Configurações", "Falar com a Qel"};
  const auto primeira = comandos_entender(e, "clica em configurações", rotulos);
  const int depois_da_primeira = execucoes.load();
  // New: the phrase, the prefix "clica" and the click target "configurações" (which is also the second label),
  // and the label "enviar". "clica em" is an example; the ignored label never runs.
  EXPECT_EQ(depois_da_primeira, 79 + 4);
  EXPECT_EQ(primeira.acao, "clicar");
  EXPECT_EQ(primeira.indice, 1u);
  const auto segunda = comandos_entender(e, "  CLICA em configurações ", rotulos);
  EXPECT_EQ(execucoes.load(), depois_da_primeira);  // all from the cache
  EXPECT_EQ(segunda.acao, primeira.acao);
  EXPECT_EQ(segunda.indice, primeira.indice);
  EXPECT_FLOAT_EQ(segunda.nota, primeira.nota);
}

TEST_F(ModeloMinimo, RastroNaSaidaDeErro) {
  ASSERT_EQ(::setenv("QEL_DEPURAR", "1", 1), 0);
  ::testing::internal::CaptureStderr();
  const std::vector<std::string> rotulos = {"Volta"};
  const auto r = comandos_entender(*c, "volta", rotulos);
  const std::string saida = ::testing::internal::GetCapturedStderr();
  ::unsetenv("QEL_DEPURAR");
  EXPECT_TRUE(r.acao == "clicar" || r.acao == "voltar") << r.acao;  // the two meet at 1 within rounding
  EXPECT_NE(saida.find("[depurar] volta dig=(0, 0) cli=(0, 0) fixa=(\"voltar\", "), std::string::npos) << saida;
  EXPECT_NE(saida.find(" top=[(\"Volta\", 1)]\n"), std::string::npos) << saida;
  ::testing::internal::CaptureStderr();
  (void)comandos_entender(*c, "volta", rotulos);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("[depurar]"), std::string::npos);
}

}  // namespace
}  // namespace qel::comandos
