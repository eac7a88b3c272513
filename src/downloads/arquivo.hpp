#pragma once
// The text of downloads.json and of one record as events and listings carry it (arquivo.cpp).
#include "downloads/download.hpp"
#include "lib/perfil_arquivos.hpp"
#include "lib/perfil_ler.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::downloads {

// The file's row of the data folder's table: its name, the cap of what is read, and where an unreadable
// downloads.json is kept before the first save replaces it.
inline constexpr const perfil::Arquivo& kPerfil = perfil::kDownloads;
inline constexpr std::string_view kArquivo = kPerfil.caminho;
inline constexpr std::string_view kArquivoIlegivel = kPerfil.ilegivel;

// One record as a compact JSON object, its fifteen keys in field order.
[[nodiscard]] std::string registro_escrever(const Download& d);
// The list as downloads.json holds it: one compact JSON array of records, in list order.
[[nodiscard]] std::string arquivo_escrever(const std::vector<Download>& lista);
// The list a file's text holds; nothing when the text is not one array of valid records.
[[nodiscard]] std::optional<std::vector<Download>> arquivo_ler(std::string_view texto);
// Every record of a damaged file that reads on its own (a record of the wrong shape, a file cut short or with
// bytes after its end), with what was left out; nothing when the text is no array at all.
struct ListaLida {
    std::vector<Download> lista;
    Aproveitamento aproveitamento;
};
[[nodiscard]] std::optional<ListaLida> arquivo_aproveitar(std::string_view texto);

}  // namespace qel::downloads
