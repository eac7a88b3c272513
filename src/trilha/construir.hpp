#pragma once
// Building one trail from a subject typed by the user: the subject's Portuguese Wikipedia article, its Wikidata
// item and claims decide the kind of trail (a person's life, a history, the discoveries of a class of objects,
// the stages of a process); the other trail modules give the steps; the result is finished, cut, ordered, given
// photos and sources. Live updates go to the emitter while it runs. Blocking: call it from an async command body
// or the blocking pool.

#include <optional>
#include <string_view>

#include "trilha/ao_vivo.hpp"
#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

inline constexpr std::uint64_t kTempoPropriedadesMs = 5000;
inline constexpr std::uint64_t kTempoExtratoMs = 8000;
inline constexpr std::uint64_t kTempoEntidadeMs = 6000;
inline constexpr std::uint64_t kTempoSubcategoriasMs = 5000;

// Nothing when no trail can be made (an adult subject, no suitable article, fewer than three steps); never fails
// otherwise.
[[nodiscard]] std::optional<Trilha> trilha_construir(const base::Enderecos& enderecos, std::string_view assunto,
                                                     const EmissorAoVivo& emissor);

}  // namespace qel::trilha
