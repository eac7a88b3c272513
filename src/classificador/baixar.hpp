#pragma once
// The one routine through which model files (other than the language model's) come from the web: the body of one
// GET is streamed into a temporary file beside the destination, its byte count and SHA-256 are checked, and only
// then is it renamed into place. A destination therefore either does not exist or is complete and verified.
// No retries, no resumption, no progress: callers that want retries loop around it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/enderecos.hpp"
#include "base/relogio.hpp"

namespace qel::classificador {

// Longest wait for the next piece of the answer before the download is given up.
inline constexpr std::chrono::seconds kLimiteParado{60};
// Connecting may take this long; the transfer itself has no total limit.
inline constexpr std::chrono::seconds kTempoConexaoDownload{20};
// The digest reads the file back in blocks of this size.
inline constexpr std::size_t kBlocoSha256 = 1u << 20;

inline constexpr std::string_view kErroParado = "rede parada há 60 s";
inline constexpr std::string_view kErroCorrompido = "arquivo corrompido";

// The destination with its extension replaced by "parcial" (".parcial" appended when the name has no dot):
// modelo.onnx → modelo.parcial, tokenizer.json → tokenizer.parcial, modelo → modelo.parcial.
[[nodiscard]] std::filesystem::path caminho_parcial(const std::filesystem::path& destino);

struct OpcoesDownload {
    base::Relogio* relogio = nullptr;  // measures the wait limit (required)
    base::Duracao limite_parado = kLimiteParado;
    std::string agente_usuario;  // the site user agent of the caller's address table (opcoes_com_agente)
};

// `opcoes` with the site user agent of `enderecos`.
[[nodiscard]] inline OpcoesDownload opcoes_com_agente(OpcoesDownload opcoes, const base::Enderecos& enderecos) {
    opcoes.agente_usuario = base::agente_usuario_site(enderecos);
    return opcoes;
}

// Blocking (network, disk and the digest): call it on the blocking pool. `sha256` is compared as a text, so an
// upper-case digest never matches. Success, or the error text of what failed (see baixar.cpp for the table).
[[nodiscard]] std::expected<void, std::string> modelo_baixar(const std::string& url, const std::filesystem::path& destino,
                                                             std::string_view sha256, std::uint64_t tamanho,
                                                             const OpcoesDownload& opcoes);

// 64 lowercase hexadecimal characters of the file's SHA-256, read in 1 MiB blocks, or the read error's text.
// Blocking.
[[nodiscard]] std::expected<std::string, std::string> motor_sha256_arquivo(const std::filesystem::path& caminho);

}  // namespace qel::classificador
