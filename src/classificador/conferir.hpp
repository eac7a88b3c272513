#pragma once
// A model file that does not load is checked against its expected SHA-256. Presence is judged by size alone (so
// start-up hashes nothing), and the bytes of a file of the right size can still be wrong: a disk error, a copy
// from elsewhere, a write cut and padded. Without this check such a file would be trusted for good and the model
// would fail on every use. A file whose digest differs is deleted, so the model's download fetches it whole.
//
// Used by every model loader after a load that the file itself failed (not the runtime library's own load).
// Blocking (reads the whole file): call it on the blocking pool.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qel::classificador {

enum class Conferencia {
    intacto,     // the digest is the expected one: the load failed for another reason
    danificado,  // the digest differs: the file was deleted
    sem_digest,  // no expected digest is known: nothing can be judged, the file is left alone
};

// `sha256` is the 64-character lowercase digest of the model's setting. A file that cannot be read, or a damaged
// file that cannot be deleted, is the system's error text.
[[nodiscard]] std::expected<Conferencia, std::string> modelo_conferir(const std::filesystem::path& arquivo, std::string_view sha256);

}  // namespace qel::classificador
