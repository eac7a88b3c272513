#include "base/arquivos_modelos.hpp"
#include "../comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/enderecos.hpp"

namespace base {
namespace {

TEST(ArquivosModelos, PadroesDoClassificador) {
  arquivos_modelos_testes::restaurar();
  const auto m = arquivo_modelo(ArquivoModelo::classificador_modelo);
  EXPECT_EQ(m.caminho, "/sentence-transformers/paraphrase-multilingual-MiniLM-L12-v2/resolve/main/onnx/model_quint8_avx2.onnx");
  EXPECT_EQ(m.tamanho, 118'453'870u);
  EXPECT_EQ(m.sha256, "");  // not known here: nothing verifies, so nothing is installed
  const auto t = arquivo_modelo(ArquivoModelo::classificador_tokenizer);
  EXPECT_EQ(t.caminho, "/sentence-transformers/paraphrase-multilingual-MiniLM-L12-v2/resolve/main/tokenizer.json");
  EXPECT_EQ(t.tamanho, 9'081'518u);
  EXPECT_EQ(arquivo_modelo_url(Enderecos(), ArquivoModelo::classificador_tokenizer),
            "https://huggingface.co/sentence-transformers/paraphrase-multilingual-MiniLM-L12-v2/resolve/main/tokenizer.json");
}

TEST(ArquivosModelos, TesteTrocaEntradasEHub) {
  arquivos_modelos_testes::definir(ArquivoModelo::classificador_modelo, {"/m.onnx", 42, "ab"});
  Enderecos enderecos;
  enderecos.definir(Endereco::hub_modelos, "http://127.0.0.1:9/");
  EXPECT_EQ(arquivo_modelo_url(enderecos, ArquivoModelo::classificador_modelo), "http://127.0.0.1:9/m.onnx");
  EXPECT_EQ(arquivo_modelo(ArquivoModelo::classificador_modelo).tamanho, 42u);
  arquivos_modelos_testes::restaurar();
  EXPECT_EQ(arquivo_modelo(ArquivoModelo::classificador_modelo), arquivo_modelo_padrao(ArquivoModelo::classificador_modelo));
}

TEST(ArquivosModelos, ArquivoDeTesteTudoOuNada) {
  const qel::testes::PastaTemporaria temporaria{"qel-modelos"};
  const std::filesystem::path pasta = temporaria.caminho();
  const auto escrever = [&](const std::string& texto) {
    std::ofstream(pasta / "m.json") << texto;
    return arquivos_modelos_testes::carregar_arquivo((pasta / "m.json").string());
  };
  struct Caso {
    const char* nome;
    const char* json;
    bool aceito;
  };
  const Caso casos[] = {
      {"válido", R"({"classificador_tokenizer": {"caminho": "/t.json", "tamanho": 7, "sha256": "aa"}})", true},
      {"chave desconhecida", R"({"voz": {"caminho": "/t", "tamanho": 7, "sha256": "aa"}})", false},
      {"caminho sem barra", R"({"classificador_tokenizer": {"caminho": "t", "tamanho": 7, "sha256": "aa"}})", false},
      {"tamanho negativo", R"({"classificador_tokenizer": {"caminho": "/t", "tamanho": -1, "sha256": "aa"}})", false},
      {"membro a mais", R"({"classificador_tokenizer": {"caminho": "/t", "tamanho": 1, "sha256": "aa", "x": 1}})", false},
      {"não é JSON", "{", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    arquivos_modelos_testes::restaurar();
    EXPECT_EQ(escrever(c.json).has_value(), c.aceito);
    EXPECT_EQ(arquivo_modelo(ArquivoModelo::classificador_tokenizer).tamanho, c.aceito ? 7u : 9'081'518u);
  }
  arquivos_modelos_testes::restaurar();
}

}  // namespace
}  // namespace base
