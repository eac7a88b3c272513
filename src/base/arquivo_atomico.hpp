#pragma once
// Writing a whole file so that a crash at any moment leaves either the old content or the new one: the bytes go
// to "<name>.tmp" beside it, which is synced before it is renamed over the target, and the folder is synced after.
// The files written so are the profile's: the new one is 0600 (base/arquivo_privado.hpp), whatever the old one was.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// False when the temporary file could not be written (the target is then untouched) or the rename failed.
[[nodiscard]] bool arquivo_gravar_atomico(const std::filesystem::path& destino, std::string_view bytes);
// The same, with the system's text for the step that failed ("Permission denied", "No space left on device").
[[nodiscard]] std::expected<void, std::string> arquivo_gravar_atomico_ou_erro(const std::filesystem::path& destino,
                                                                              std::string_view bytes);

}  // namespace base
