#pragma once
// The bridge's two file operations on a registered file: reading it whole, and replacing it whole through a
// temporary file beside it. Blocking: run on the blocking pool.

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace qel::office {

// The end of the temporary name a save writes first, beside the file: the whole file name, a random part and
// this ("relatorio.docx" → "relatorio.docx.3f9a0c1b2d4e.qel-salvando").
inline constexpr std::string_view kExtensaoSalvando = "qel-salvando";

// {nome, base64} of the whole file; the error is the system's description of the failure.
[[nodiscard]] std::expected<base::Json, std::string> office_ler_arquivo(const std::filesystem::path& canonico);

// Decodes `base64` (standard alphabet, padding required; empty is an empty file), writes it to a temporary
// name of this save's own (synced), renames it over the file and syncs the folder: the file is either the old one
// or the new one, never half-written, whatever other saves run at the same time. After a failed write or rename
// the file is untouched and the temporary file is removed. `trava` serialises saves of this one file.
// {ok: true}, or the decoder's or the system's text.
[[nodiscard]] std::expected<base::Json, std::string> office_gravar_arquivo(const std::filesystem::path& canonico,
                                                                           std::string_view base64, std::mutex& trava);

}  // namespace qel::office
