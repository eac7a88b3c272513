// How a save of the history reaches the disk so that a crash at any moment leaves historico.json whole: the bytes
// go to historico.json.tmp, which is synced before it is renamed over the target, and the folder is synced after,
// so the new name is on disk too. A crash before the rename leaves the previous save; after it, this one. A save
// that fails removes its temporary file, so a nearly full disk does not keep a second copy's worth of it.
#include "historico/arquivo.hpp"

#include "base/arquivo_atomico.hpp"
#include "base/log.hpp"

namespace qel::historico {

static_assert(kArquivoTemporario.substr(0, kArquivo.size()) == kArquivo && kArquivoTemporario.substr(kArquivo.size()) == ".tmp",
              "the atomic writer puts the bytes in <target>.tmp");

bool arquivo_gravar(const std::filesystem::path& pasta, std::string_view bytes) {
    const auto destino = pasta / kArquivo;
    if (auto r = base::arquivo_gravar_atomico_ou_erro(destino, bytes); !r) {
        base::log("historico", "não consegui gravar {}: {}", destino.string(), r.error());
        return false;
    }
    return true;
}

}  // namespace qel::historico
