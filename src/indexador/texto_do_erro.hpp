#pragma once
// What the person reads when the local index fails: the engine's errors carry English texts made for developers
// ("An IO error occurred: 'No space left on device (os error 28)'"), which stay in the log; the panel and the crawl's
// notice say in Portuguese what went wrong, by the error's kind and, for the system's I/O errors, by its code.
#include "fendra/src/error/fendra_error.hpp"

#include <string_view>

namespace qel::indexador {

// What went wrong, as far as the person can do something about it.
enum class MotivoDoErro {
    disco_cheio,    // no room left (or the user's quota)
    sem_permissao,  // the index folder or a file of it refused to us
    so_leitura,     // the index folder is on a file system mounted read-only
    erro_do_disco,  // the device itself failed a read or a write
    grande_demais,  // a file past the size the system allows (a FAT disk's 4 GiB, the process's file size limit)
    faltando,       // a file or folder of the index is gone
    danificado,     // the index's files do not read as an index
    incompativel,   // made by another version of the program
    ocupado,        // another process holds the index's lock
    outro,
};

[[nodiscard]] MotivoDoErro indexador_motivo_do_erro(const fendra::FendraError& erro) noexcept;

// The sentence's end for the motive, lower-case and without a full stop: it goes after "não consegui gravar no índice
// local: " and the like.
[[nodiscard]] std::string_view indexador_texto_do_motivo(MotivoDoErro motivo) noexcept;

[[nodiscard]] inline std::string_view indexador_texto_do_erro(const fendra::FendraError& erro) noexcept {
    return indexador_texto_do_motivo(indexador_motivo_do_erro(erro));
}

}  // namespace qel::indexador
