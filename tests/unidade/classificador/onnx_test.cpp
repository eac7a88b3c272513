#include "classificador/onnx.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "plataforma/falsa/falsa.hpp"

// The runtime keeps a few bytes of its own for the life of the process, allocated where we cannot free them; the
// leak checker leaves what the runtime library itself allocated alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libonnxruntime.so.1\n"; }

namespace qel::classificador {
namespace {

namespace fs = std::filesystem;

// The build puts the real runtime in onnx/ and the old stand-in in onnx-antigo/, beside this test program.
struct Onnx : ::testing::Test {
  plataforma::falsa::PlataformaFalsa plat;
  fs::path pasta_programa = fs::read_symlink("/proc/self/exe").parent_path();

  void SetUp() override {
    plat.ajustar([this](auto& s) { s.executavel = (pasta_programa / "qel_testes").string(); });
  }
};

TEST(VersaoOnnx, MaiorEMenor) {
  struct Caso {
    const char* versao;
    bool aceita;
  };
  const Caso casos[] = {
      {"1.30.0", true},  {"1.17.0", true},  {"1.17", true},   {"1.16.0", false}, {"1.16.99", false},
      {"2.0.0", true},   // a new major is newer whatever its minor
      {"1.100.1", true}, {"0.99.0", false}, {"", false},      {"1", false},      {"1.x", false},
      {"um.dois", false}, {"1.17rc", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.versao);
    EXPECT_EQ(versao_onnx_aceita(c.versao), c.aceita);
  }
}

TEST_F(Onnx, CarregaORuntimeReal) {
  auto r = onnx_carregar(plat.sistema(), pasta_programa / "onnx");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ((*r)->versao(), "1.30.0");
  auto env = (*r)->ambiente();
  ASSERT_TRUE(env.has_value()) << env.error();
  EXPECT_EQ((*r)->ambiente().value(), *env);  // one environment
}

TEST_F(Onnx, RecusaVersaoAntiga) {
  auto r = onnx_carregar(plat.sistema(), pasta_programa / "onnx-antigo");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("1.16.0"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("antigo demais"), std::string::npos) << r.error();
}

// What the person may read names the missing file in Portuguese; the loader's English, with the build's paths, is
// only in the log.
TEST_F(Onnx, PastaFaltandoDizOQueFalta) {
  auto r = onnx_carregar(plat.sistema(), pasta_programa / "sem-onnx");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "não consegui abrir libonnxruntime.so.1: o arquivo não está na pasta da Qel");
}

TEST_F(Onnx, SoCaminhosAbsolutosAoLadoDoPrograma) {
  struct Caso {
    const char* nome;
    fs::path caminho;
    const char* erro;
  };
  const Caso casos[] = {
      {"relativo", "onnx/libonnxruntime.so.1", "biblioteca sem caminho absoluto"},
      {"nome puro", "libonnxruntime.so.1", "biblioteca sem caminho absoluto"},
      {"fora da pasta", "/usr/lib/x86_64-linux-gnu/libz.so.1", "biblioteca fora da pasta do programa"},
      {"escapando com ..", pasta_programa / "onnx" / ".." / ".." / "libz.so.1", "biblioteca fora da pasta do programa"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto r = plat.sistema().biblioteca_carregar(c.caminho);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with(c.erro)) << r.error();
  }
  plat.ajustar([](auto& s) { s.executavel.reset(); });
  EXPECT_FALSE(plat.sistema().biblioteca_carregar(pasta_programa / "onnx" / "libonnxruntime.so.1").has_value());
}

TEST_F(Onnx, ResultadoGuardadoParaSempre) {
  // A failed start-up stays failed, even when the right folder is given later; so does a success.
  InicioOnnx falho;
  const auto primeiro = falho.iniciar(plat.sistema(), pasta_programa / "onnx-antigo");
  ASSERT_FALSE(primeiro.has_value());
  const auto depois = falho.iniciar(plat.sistema(), pasta_programa / "onnx");
  ASSERT_FALSE(depois.has_value());
  EXPECT_EQ(depois.error(), primeiro.error());

  InicioOnnx certo;
  std::vector<std::thread> threads;
  std::vector<const RuntimeOnnx*> vistos(4, nullptr);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      auto r = certo.iniciar(plat.sistema(), pasta_programa / "onnx");
      if (r) vistos[i] = *r;
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_NE(vistos[0], nullptr);
  for (auto* v : vistos) EXPECT_EQ(v, vistos[0]);
  EXPECT_EQ(certo.iniciar(plat.sistema(), pasta_programa / "sem-onnx").value(), vistos[0]);
}

}  // namespace
}  // namespace qel::classificador
