#pragma once
// Writing a whole file so that a crash at any moment leaves either the old content or the new one: the bytes go
// to "<name>.tmp" beside it, which is synced before it is renamed over the target, and the folder is synced after.
#include <filesystem>
#include <string_view>

namespace base {

// False when the temporary file could not be written (the target is then untouched) or the rename failed.
[[nodiscard]] bool arquivo_gravar_atomico(const std::filesystem::path& destino, std::string_view bytes);

}  // namespace base
