#pragma once
// The model files the application downloads, in one table: where each lies under the model hub's address
// (base::Endereco::hub_modelos), its size in bytes and its expected SHA-256 (64 lowercase hexadecimal
// characters). The digests are settings supplied with the models; an empty digest (only a test's entry can have
// one) means none is known, and then nothing can be verified, so nothing is fetched.
//
// Tests replace entries (tiny files on a fake hub), with arquivos_modelos_testes::definir or a JSON file named by
// the variable QEL_TESTE_MODELOS, a test switch like QEL_TESTE_ENDERECOS: an object whose keys are the names below
// and whose values are objects with "caminho" (text starting with "/"), "tamanho" (unsigned integer) and "sha256"
// (text). A file that does not read or holds anything else is ignored as a whole, with one log line.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace base {

enum class ArquivoModelo {
    classificador_modelo,     // the sentence classifier's network (modelo.onnx)
    classificador_tokenizer,  // its tokenizer.json
    motor_modelo,             // the local language model's GGUF file
    voz_modelo,               // the speech model
    profundidade_modelo,      // the depth model's network (depth-anything-v2-small-int8.onnx)
};

struct DadosArquivoModelo {
    std::string caminho;  // path under the hub's address, starting with "/"
    std::uint64_t tamanho = 0;
    std::string sha256;
    friend bool operator==(const DadosArquivoModelo&, const DadosArquivoModelo&) = default;
};

[[nodiscard]] DadosArquivoModelo arquivo_modelo(ArquivoModelo a);
[[nodiscard]] DadosArquivoModelo arquivo_modelo_padrao(ArquivoModelo a);
[[nodiscard]] std::string_view arquivo_modelo_nome(ArquivoModelo a);
class Enderecos;
// The hub's address in `enderecos` followed by the file's path.
[[nodiscard]] std::string arquivo_modelo_url(const Enderecos& enderecos, ArquivoModelo a);

namespace arquivos_modelos_testes {

void definir(ArquivoModelo a, DadosArquivoModelo dados);
[[nodiscard]] std::expected<void, std::string> carregar_arquivo(const std::string& caminho);
void restaurar();

}  // namespace arquivos_modelos_testes

}  // namespace base
