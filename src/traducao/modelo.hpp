#pragma once
// The translation model files the shell page asks for: the models' host sends no cross-origin permission, so the
// back end fetches each file once into <data folder>/traducao/<lower-case sha256>.bin and serves its bytes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "classificador/baixar.hpp"

namespace base {
class Enderecos;
}

namespace qel::traducao {

inline constexpr std::uint64_t kTamanhoMaximoModelo = 300'000'000;
inline constexpr std::string_view kPastaModelos = "traducao";
inline constexpr std::string_view kErroEndereco = "endereço de modelo não permitido";
inline constexpr std::string_view kErroDados = "modelo com dados inválidos";

// The model host's origin in `enderecos` followed by "/": every model address must begin with it.
[[nodiscard]] std::string endereco_modelos_permitido(const base::Enderecos& enderecos);

// Blocking (download, disk): call it on the blocking pool. The file's bytes, or the error text: the two above for
// a refused request (nothing written then), the system's for the folder or the read, the downloader's otherwise.
// A stored file of the expected size is served as it is, without hashing it again. Calls for one digest run one
// at a time, so two pages asking for the same file at once download it once.
[[nodiscard]] std::expected<std::string, std::string> traducao_modelo(const std::filesystem::path& pasta_dados,
                                                                      const base::Enderecos& enderecos,
                                                                      const std::string& url, std::string_view sha256,
                                                                      std::uint64_t tamanho,
                                                                      const classificador::OpcoesDownload& opcoes);

// How many calls are at this moment working on (or waiting for) the digest's file; for tests of the one-at-a-time
// rule.
[[nodiscard]] long traducao_modelo_em_curso(std::string_view sha256);

}  // namespace qel::traducao
