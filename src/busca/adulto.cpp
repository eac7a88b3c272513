#include "busca/adulto.hpp"

#include <array>
#include <string>

#include "base/texto.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

constexpr std::array<std::string_view, 21> kTermosAdultos = {
    "pornhub",    "xvideos",  "xnxx",     "xhamster", "redtube", "youporn",        "spankbang",
    "chaturbate", "brazzers", "onlyfans", "xxx",      "porn",    "porno",          "pornografia",
    "hentai",     "nude",     "nudes",    "pelada",   "pelado",  "sexo explicito", "sex video",
};

}  // namespace

bool texto_e_adulto(std::string_view texto) {
    // Lower-casing comes first so that capital accented letters reach the fold as lower-case ones.
    const std::string preparado = dobrar_acentos(minusculas(texto));
    for (std::string_view termo : kTermosAdultos) {
        if (preparado.find(termo) != std::string::npos) return true;
    }
    return false;
}

}  // namespace qel::busca
