/*
 * Checks the table of downloadable model files: the published entries, the URL built from an entry
 * and a hub address, and the loading of replacement entries from JSON. The table is shared by the
 * whole process, so a replacement made in one test would be seen by the next. Tests therefore go
 * back to the defaults through restaurar, before reading the table or after changing it.
 */
#include "base/arquivos_modelos.hpp"
#include "../comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "base/enderecos.hpp"

namespace base {
namespace {

// The length is checked first, so the loop only has to reject characters; "AB" repeated 32 times
// has the right length and still fails, because A to F are not accepted.
bool hex_minusculo_64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Every file the application downloads, as the hub publishes it: where it lies under the hub, how many bytes it
// has, and a digest that can match (an upper-case or short digest would refuse every download as corrupt).
TEST(ArquivosModelos, TabelaPublicada) {
  // Entries replaced by another test in the same process would otherwise be compared with the
  // published values below.
  arquivos_modelos_testes::restaurar();
  struct Caso {
    ArquivoModelo a;
    const char* nome;
    const char* caminho;
    std::uint64_t tamanho;
  };
  const Caso casos[] = {
      {ArquivoModelo::classificador_modelo, "classificador_modelo",
       "/sentence-transformers/paraphrase-multilingual-MiniLM-L12-v2/resolve/main/onnx/model_quint8_avx2.onnx", 118'453'870},
      {ArquivoModelo::classificador_tokenizer, "classificador_tokenizer",
       "/sentence-transformers/paraphrase-multilingual-MiniLM-L12-v2/resolve/main/tokenizer.json", 9'081'518},
      {ArquivoModelo::motor_modelo, "motor_modelo",
       "/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/qwen2.5-1.5b-instruct-q4_k_m.gguf", 1'117'320'736},
      {ArquivoModelo::voz_modelo, "voz_modelo", "/ggml-org/parakeet-GGUF/resolve/main/ggml-parakeet-tdt-0.6b-v3-q4_k.bin",
       415'611'879},
      {ArquivoModelo::profundidade_modelo, "profundidade_modelo",
       "/onnx-community/depth-anything-v2-small/resolve/main/onnx/model_quantized.onnx", 27'258'801},
  };
  std::set<std::string> digests;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto d = arquivo_modelo(c.a);
    // With nothing replaced, the table in force and the defaults have to agree entry by entry.
    EXPECT_EQ(d, arquivo_modelo_padrao(c.a));
    EXPECT_EQ(arquivo_modelo_nome(c.a), c.nome);
    EXPECT_EQ(d.caminho, c.caminho);
    EXPECT_EQ(d.tamanho, c.tamanho);
    EXPECT_TRUE(hex_minusculo_64(d.sha256)) << d.sha256;
    digests.insert(d.sha256);
  }
  // The set drops repeats, so five entries sharing one digest between two of them would leave four
  // here.
  EXPECT_EQ(digests.size(), std::size(casos));  // no entry copied from another
  EXPECT_EQ(arquivo_modelo_url(Enderecos(), ArquivoModelo::classificador_tokenizer),
            "https://huggingface.co/sentence-transformers/paraphrase-multilingual-MiniLM-L12-v2/resolve/main/tokenizer.json");
}

TEST(ArquivosModelos, TesteTrocaEntradasEHub) {
  // The two-character digest is accepted here: definir is given the entry directly, and the test
  // reads back only its URL and size.
  arquivos_modelos_testes::definir(ArquivoModelo::classificador_modelo, {"/m.onnx", 42, "ab"});
  Enderecos enderecos;
  // The hub is given with a final slash and the path begins with one, yet the URL must hold a
  // single slash between them.
  enderecos.definir(Endereco::hub_modelos, "http://127.0.0.1:9/");
  EXPECT_EQ(arquivo_modelo_url(enderecos, ArquivoModelo::classificador_modelo), "http://127.0.0.1:9/m.onnx");
  EXPECT_EQ(arquivo_modelo(ArquivoModelo::classificador_modelo).tamanho, 42u);
  arquivos_modelos_testes::restaurar();
  EXPECT_EQ(arquivo_modelo(ArquivoModelo::classificador_modelo), arquivo_modelo_padrao(ArquivoModelo::classificador_modelo));
}

TEST(ArquivosModelos, ArquivoDeTesteTudoOuNada) {
  const qel::testes::PastaTemporaria temporaria{"qel-modelos"};
  const std::filesystem::path pasta = temporaria.caminho();
  // The stream is a temporary, so it is flushed and closed at the end of its statement, before the
  // loader opens the file. Each call truncates the same m.json.
  const auto escrever = [&](const std::string& texto) {
    std::ofstream(pasta / "m.json") << texto;
    return arquivos_modelos_testes::carregar_arquivo((pasta / "m.json").string());
  };
  struct Caso {
    const char* nome;
    const char* json;
    bool aceito;
  };
  // Only the first case is accepted. The others each break one rule: an entry name the table
  // lacks, a path without its leading slash, a negative size, an extra member, or text that does
  // not parse.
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
    // The accepted case leaves size 7 in the table; without this reset the refused cases after it
    // would read 7 instead of the default.
    arquivos_modelos_testes::restaurar();
    EXPECT_EQ(escrever(c.json).has_value(), c.aceito);
    // A refusal must also leave the entry untouched, so the size read is 7 after the accepted file
    // and the published 9'081'518 after the others.
    EXPECT_EQ(arquivo_modelo(ArquivoModelo::classificador_tokenizer).tamanho, c.aceito ? 7u : 9'081'518u);
  }
  arquivos_modelos_testes::restaurar();
}

}  // namespace
}  // namespace base
