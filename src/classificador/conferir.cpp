/*
 * Settles a model file's state by comparing its digest with the expected one as exact text,
 * deleting the file only on a mismatch.
 */
#include "classificador/conferir.hpp"

#include <system_error>

#include "classificador/baixar.hpp"

namespace qel::classificador {

std::expected<Conferencia, std::string> modelo_conferir(const std::filesystem::path& arquivo, std::string_view sha256) {
    if (sha256.empty()) return Conferencia::sem_digest;
    const auto digest = motor_sha256_arquivo(arquivo);
    if (!digest) return std::unexpected(digest.error());
    if (*digest == sha256) return Conferencia::intacto;
    std::error_code ec;
    std::filesystem::remove(arquivo, ec);
    // remove reports no error for a file already gone, so that still counts as danificado.
    if (ec) return std::unexpected(ec.message());
    return Conferencia::danificado;
}

}  // namespace qel::classificador
