#include "base/enderecos.hpp"
#include "../comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace base {
namespace {

struct Enderecos : ::testing::Test {
  qel::testes::PastaTemporaria temporaria{"qel-enderecos"};
  std::filesystem::path pasta = temporaria.caminho();
  void TearDown() override { enderecos_testes::restaurar(); }
  std::string arquivo(const std::string& conteudo) {
    const auto p = pasta / "enderecos.json";
    std::ofstream(p) << conteudo;
    return p.string();
  }
};

TEST_F(Enderecos, PadroesDeProducaoSaoHttps) {
  for (int i = 0; i <= static_cast<int>(Endereco::ia_grok); ++i) {
    const auto e = static_cast<Endereco>(i);
    SCOPED_TRACE(std::string(endereco_nome(e)));
    EXPECT_EQ(endereco(e), endereco_padrao(e));
    if (e != Endereco::registro_dominios_br) {
      EXPECT_TRUE(endereco(e).starts_with("https://"));
    }
    EXPECT_FALSE(endereco(e).ends_with("/"));
  }
}

TEST_F(Enderecos, DefinirERestaurar) {
  enderecos_testes::definir(Endereco::cambio, "http://127.0.0.1:9/");
  EXPECT_EQ(endereco(Endereco::cambio), "http://127.0.0.1:9");
  EXPECT_EQ(endereco(Endereco::previsao), endereco_padrao(Endereco::previsao));
  enderecos_testes::restaurar();
  EXPECT_EQ(endereco(Endereco::cambio), endereco_padrao(Endereco::cambio));
}

TEST_F(Enderecos, ArquivoDeTeste) {
  ASSERT_TRUE(enderecos_testes::carregar_arquivo(arquivo(R"({"cambio":"http://127.0.0.1:1","previsao":"http://127.0.0.1:2"})")));
  EXPECT_EQ(endereco(Endereco::cambio), "http://127.0.0.1:1");
  EXPECT_EQ(endereco(Endereco::previsao), "http://127.0.0.1:2");
}

TEST_F(Enderecos, EstrelaCobreOQueOArquivoNaoNomeia) {
  ASSERT_TRUE(enderecos_testes::carregar_arquivo(arquivo(R"({"*":"http://127.0.0.1:9/","cambio":"http://127.0.0.1:1"})")));
  EXPECT_EQ(endereco(Endereco::cambio), "http://127.0.0.1:1");
  EXPECT_EQ(endereco(Endereco::lista_bloqueio), "http://127.0.0.1:9");
  EXPECT_EQ(endereco(Endereco::registro_traducao), "http://127.0.0.1:9");
  EXPECT_EQ(endereco(Endereco::registro_dominios_br), endereco_padrao(Endereco::registro_dominios_br));
}

TEST_F(Enderecos, ArquivoComFalhaNaoMudaNada) {
  struct Caso {
    const char* nome;
    const char* conteudo;
  };
  const Caso casos[] = {
      {"chave desconhecida", R"({"cambio":"http://127.0.0.1:1","cambioo":"http://127.0.0.1:2"})"},
      {"valor nao http", R"({"cambio":"file:///tmp/x"})"},
      {"valor nao texto", R"({"cambio":1})"},
      {"json quebrado", R"({"cambio":)"},
      {"nao e objeto", R"(["cambio"])"},
      {"estrela nao http", R"({"cambio":"http://127.0.0.1:1","*":"ftp://127.0.0.1"})"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_FALSE(enderecos_testes::carregar_arquivo(arquivo(c.conteudo)));
    EXPECT_EQ(endereco(Endereco::cambio), endereco_padrao(Endereco::cambio));
  }
  EXPECT_FALSE(enderecos_testes::carregar_arquivo((pasta / "nao-existe.json").string()));
}

}  // namespace
}  // namespace base
