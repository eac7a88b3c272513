#pragma once
// The one entry of the trail commands: a process-wide cache of recent trails by folded subject, and otherwise a
// build. A live run answered from the cache gets the head and all the steps again, as two updates.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/relogio.hpp"
#include "trilha/ao_vivo.hpp"
#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

// A trail (or the lack of one) is reused for this long, counted in whole seconds.
inline constexpr std::chrono::seconds kValidadeDaTrilha{600};
// A store into a table holding more entries than this empties it first.
inline constexpr std::size_t kMaxTrilhasGuardadas = 60;

// The subject trimmed of white space at both ends, then folded: "  Pelé " and "pele" are one key.
[[nodiscard]] std::string trilha_chave_do_assunto(std::string_view assunto);

class CacheTrilhas {
public:
    // A hit holds the stored result, a trail or none; nothing on a miss or an entry kValidadeDaTrilha old or older.
    [[nodiscard]] std::optional<std::optional<Trilha>> buscar(const std::string& chave, base::Instante agora);
    void guardar(std::string chave, base::Instante agora, std::optional<Trilha> trilha);
    [[nodiscard]] std::size_t tamanho();

private:
    struct Entrada {
        base::Instante guardada;
        std::optional<Trilha> trilha;
    };
    std::mutex m_trava;  // held only to look up and to store, never while building or sending
    std::unordered_map<std::string, Entrada> m_tabela;
};

// The cache of the process.
[[nodiscard]] CacheTrilhas& trilha_cache_global();

using ConstrutorTrilha = std::function<std::optional<Trilha>(std::string_view assunto, const EmissorAoVivo& emissor)>;

// The cached or a freshly built trail; the build receives the subject as typed. Blocking.
[[nodiscard]] std::optional<Trilha> trilha_montar_trilha(std::string_view assunto, const EmissorAoVivo& emissor,
                                                         const base::Relogio& relogio, CacheTrilhas& cache,
                                                         const ConstrutorTrilha& construir);
// With the process's cache and the real builder, which asks the services of `enderecos`.
[[nodiscard]] std::optional<Trilha> trilha_montar_trilha(const base::Enderecos& enderecos, std::string_view assunto,
                                                         const EmissorAoVivo& emissor, const base::Relogio& relogio);

}  // namespace qel::trilha
