#pragma once
// Reading a file of the data folder (a row of perfil_arquivos.hpp): whole, never more than the row's cap, never
// waiting on a FIFO or a device (fendra-common/src/regular_file.hpp), and never throwing. What cannot be read, or
// what its reader refuses, is set aside under the row's kept-aside name before anything writes the file again, and
// a log line says so: no unreadable file is ever overwritten or dropped without a word.
#include "lib/perfil_arquivos.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qel {

enum class LidoDoPerfil {
    ausente,  // nothing under the name (or the folder on the way is missing)
    usado,    // read and taken by `usar`
    guardado, // unreadable or refused: set aside (or, when even that failed, left where it was)
};

// The row's file in `pasta`, the folder that holds it (the data folder, or the module's own folder inside it for a
// row such as "radar/noticias.json"). `usar` receives the whole content and answers whether it was a file of its
// kind. `modulo` names the log's module ("historico").
[[nodiscard]] LidoDoPerfil perfil_carregar(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo,
                                           std::string_view modulo, const std::function<bool(std::string)>& usar) noexcept;

// Sets the row's file in `pasta` aside as perfil_carregar does with an unreadable one, saying why in the log line.
// Answers the name it took, or empty when it could not be moved.
std::string perfil_guardar_de_lado(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo,
                                   std::string_view modulo, std::string_view motivo) noexcept;

}  // namespace qel
