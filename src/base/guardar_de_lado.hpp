#pragma once
// A settings file that cannot be read is kept aside for the user before the first save replaces it, under the
// first free name of `nome`, `nome.1`, `nome.2`…: a copy kept at an earlier start is never overwritten.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace base {

// Moves `arquivo` into `pasta` under the first free numbered form of `nome`, taking the name and moving the file in
// one step (never over an existing file). Answers the name taken, or the last error.
[[nodiscard]] std::expected<std::string, std::error_code> guardar_de_lado(const std::filesystem::path& arquivo,
                                                                          const std::filesystem::path& pasta,
                                                                          std::string_view nome);

}  // namespace base
