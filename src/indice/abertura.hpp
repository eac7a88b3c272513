#pragma once
// The downloaded index's reader state and its opening: the newest complete version folder ("v3", then "v2",
// then "v1") is chosen, its small top-level files are downloaded and kept in memory, once per process.

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/relogio.hpp"

#include "indice/leitura.hpp"

namespace base {
class Enderecos;
class Runtime;
}  // namespace base

namespace qel::indice {

struct Indice {
    std::string base;                               // the version folder's address, ending in "/"
    std::vector<nlohmann::ordered_json> palavras;   // the word-list part files, in part order
    std::optional<nlohmann::ordered_json> paginas;  // the page list; single layout only
    std::optional<std::uint32_t> bits_local;        // present exactly in the split layout
    std::uint64_t fatias = 1;
    std::uint64_t partes = 1;
    std::uint64_t paginas_por_bloco = 1;
    ClienteIndice cliente;

    // Split layout: the block lists of the page files met so far, the files whose list is being downloaded, and
    // the files whose download failed lately (when). The lock guards only these maps and is never held across a
    // request: a location of another file goes on at once, and one of a file on its way waits for that download
    // (on `blocos_cv`) instead of sending a second one.
    std::mutex blocos_trava;
    std::condition_variable blocos_cv;
    std::map<std::uint64_t, nlohmann::ordered_json> blocos;
    std::set<std::uint64_t> blocos_baixando;
    std::map<std::uint64_t, base::Instante> blocos_falhos;
    // The pack files (term slices and page blocks) whose answer failed lately, by file name, and when: not asked
    // again for a while, as a block list (indice_pack_lembrando). The lock guards only this map.
    std::mutex packs_trava;
    std::map<std::string, base::Instante> packs_falhos;
};

// The opening itself, against the published index under `base_enderecos` (the setting's value, ending in
// "indice-"): the Indice, or nothing. Every call opens again: the once-per-process rule is indice_abrir's.
[[nodiscard]] std::shared_ptr<Indice> indice_abrir_de(base::Runtime& runtime, const std::string& base_enderecos);

// The process's reader state, opened from the `indice_web` address of the first caller's table on the first call;
// concurrent first callers wait for that one opening, and its outcome, nothing too, is every later call's.
[[nodiscard]] std::shared_ptr<Indice> indice_abrir(base::Runtime& runtime, const base::Enderecos& enderecos);

namespace indice_testes {
// Back to "not opened" (when no opening is running), so a test process can open again.
void esquecer();
}  // namespace indice_testes

}  // namespace qel::indice
