#pragma once
// The settings of the application's own pages that the shell cannot lose (the theme, the user's site shortcuts, the
// sign-in token) live in the web engine's store of the pages, which the engine may start anew (lib/armazenamento_
// paginas.hpp). The pages keep a copy of each in a profile file of the application's own, ajustes-paginas.json, and
// put back from it, at start, the ones their store no longer has.
//
// The file: one JSON object, its keys among kChaves, each value the text the page stored (the token is as private
// as in the engine's store: the profile is the user's alone, its files 0600). Written whole, through a temporary
// file and a rename, at each change.
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

inline constexpr std::string_view kChavesAjustesPaginas[] = {"qel_tema", "qel_atalhos", "qel_token"};
// A value the page keeps: the shortcuts list is the largest, a few KiB; past this it is no setting of ours.
inline constexpr std::size_t kMaxValorAjuste = 1u << 20;

class AjustesPaginas {
public:
    explicit AjustesPaginas(std::filesystem::path pasta_dados) : m_pasta(std::move(pasta_dados)) {}
    // What the file holds (an unreadable file is set aside and told, lib/perfil_ler.hpp, and counts as empty).
    [[nodiscard]] std::map<std::string, std::string> ler();
    // Keeps `valor` under `chave`, or drops the key when none. Errors: a key that is not one of kChaves, a value
    // past kMaxValorAjuste, the file that could not be written.
    [[nodiscard]] std::expected<void, std::string> guardar(std::string_view chave, std::optional<std::string> valor);

private:
    std::mutex m_trava;
    std::filesystem::path m_pasta;
};

}  // namespace qel
