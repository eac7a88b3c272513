#pragma once
// The history file historico.json: its text form (arquivo.cpp) and how a save reaches the disk (gravar.cpp).
#include "historico/item.hpp"
#include "lib/perfil_arquivos.hpp"
#include "lib/perfil_ler.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::historico {

// The file's row of the data folder's table: its name, the cap of what is read, and where loading puts a
// historico.json it cannot read before any save could replace it (historico.json.ilegivel; when that name is taken
// by an earlier one, historico.json.ilegivel.1, .2 and so on).
inline constexpr const perfil::Arquivo& kPerfil = perfil::kHistorico;
inline constexpr std::string_view kArquivo = kPerfil.caminho;
inline constexpr std::string_view kArquivoTemporario = "historico.json.tmp";
inline constexpr std::string_view kArquivoIlegivel = kPerfil.ilegivel;

// The list in the file's compact form, oldest first.
[[nodiscard]] std::string arquivo_escrever(const std::vector<Item>& itens);
// The list a file's text holds, or nothing when the text is not exactly one array of items.
[[nodiscard]] std::optional<std::vector<Item>> arquivo_ler(std::string_view texto);
// Every item of a damaged file that reads on its own (an item of the wrong shape, a file cut short or with bytes
// after its end), with what was left out; nothing when the text is no array at all.
struct ListaLida {
    std::vector<Item> itens;
    Aproveitamento aproveitamento;
};
[[nodiscard]] std::optional<ListaLida> arquivo_aproveitar(std::string_view texto);

// Writes `bytes` to historico.json.tmp in `pasta`, syncs it, renames it over historico.json and syncs the folder.
// False (and logged) when the temporary file could not be written or renamed: historico.json then still holds the
// previous save, and the temporary file is gone. A failed folder sync is not reported: the rename is done, only its
// durability is in doubt.
bool arquivo_gravar(const std::filesystem::path& pasta, std::string_view bytes);

}  // namespace qel::historico
