/*
 * Sorts an engine error into a motive, then gives the Portuguese words for that motive. The
 * error's kind is looked at first; kinds that wrap an I/O error hand it to one shared helper,
 * which tries the system's code, then the message, then the I/O kind. Whatever matches nothing
 * ends as the motive "outro", so a caller gets a sentence for every error. Both steps keep no
 * state.
 */
#include "indexador/texto_do_erro.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace qel::indexador {

namespace {

struct CodigoDoSistema {
    int codigo;
    MotivoDoErro motivo;
};
// Scanned in order, the first match winning. A code left out of the table is not an error: the I/O
// kind then decides.
constexpr CodigoDoSistema kCodigos[] = {
    {ENOSPC, MotivoDoErro::disco_cheio},  {EDQUOT, MotivoDoErro::disco_cheio}, {EACCES, MotivoDoErro::sem_permissao},
    {EPERM, MotivoDoErro::sem_permissao}, {EROFS, MotivoDoErro::so_leitura},   {EIO, MotivoDoErro::erro_do_disco},
    {EFBIG, MotivoDoErro::grande_demais}, {ENOENT, MotivoDoErro::faltando},
};

// Accepts null, which callers pass on when the error carries no I/O cause, and answers outro for
// it. The pointer is borrowed for the call and not kept.
MotivoDoErro motivo_de_io(const fendra::IoError* io) noexcept {
    if (!io) return MotivoDoErro::outro;
    // The codes go ahead of the kind because they say more: ENOSPC gives disco_cheio here, while
    // the switch below has no case for a full disk and would answer outro.
    for (const CodigoDoSistema& c : kCodigos) {
        if (io->os_code() == c.codigo) return c.motivo;
        // Some of the engine's writes say which file failed, in a message of their own that begins with the
        // system's text and no longer carries its code ("File too large (temporary file …)").
        if (!io->os_code() && std::string_view(io->message()).starts_with(std::strerror(c.codigo))) return c.motivo;
    }
    // Reached when neither a code nor a message matched, for instance with a code the table does
    // not list.
    switch (io->kind()) {
        case fendra::IoErrorKind::PermissionDenied:
            return MotivoDoErro::sem_permissao;
        case fendra::IoErrorKind::NotFound:
            return MotivoDoErro::faltando;
        // A file shorter than its own layout says, or bytes that do not decode: the index's files are damaged.
        case fendra::IoErrorKind::InvalidData:
        case fendra::IoErrorKind::UnexpectedEof:
            return MotivoDoErro::danificado;
        default:
            return MotivoDoErro::outro;
    }
}

}  // namespace

MotivoDoErro indexador_motivo_do_erro(const fendra::FendraError& erro) noexcept {
    using Tipo = fendra::FendraError::Kind;
    switch (erro.kind()) {
        case Tipo::IoError:
            return motivo_de_io(erro.shared_io_error().get());
        case Tipo::OpenReadError: {
            const auto* e = erro.open_read_error();
            if (e->kind() == fendra::OpenReadError::Kind::FileDoesNotExist) return MotivoDoErro::faltando;
            if (e->kind() == fendra::OpenReadError::Kind::IncompatibleIndex) return MotivoDoErro::incompativel;
            // The two kinds above have a motive of their own; the rest is judged by the I/O cause,
            // and a missing cause comes out as outro.
            return motivo_de_io(e->io().get());
        }
        case Tipo::OpenWriteError: {
            const auto* e = erro.open_write_error();
            return e->kind() == fendra::OpenWriteError::Kind::IoError ? motivo_de_io(e->io().get()) : MotivoDoErro::outro;
        }
        case Tipo::OpenDirectoryError: {
            const auto* e = erro.open_directory_error();
            switch (e->kind()) {
                case fendra::OpenDirectoryError::Kind::DoesNotExist:
                    return MotivoDoErro::faltando;
                // Something that is not a folder stands at the index's path: it exists, so the
                // motive is damage and not absence.
                case fendra::OpenDirectoryError::Kind::NotADirectory:
                    return MotivoDoErro::danificado;
                default:
                    return motivo_de_io(e->io().get());
            }
        }
        case Tipo::LockFailure: {
            const auto* e = erro.lock_error();
            // A busy lock means another holder. Any other failure to take it is an I/O matter, so
            // an EACCES on the lock gives sem_permissao.
            return e->kind() == fendra::LockAcquireError::Kind::LockBusy ? MotivoDoErro::ocupado : motivo_de_io(e->io().get());
        }
        case Tipo::DataCorruption:
        case Tipo::DeserializeError:
            return MotivoDoErro::danificado;
        case Tipo::IncompatibleIndex:
            return MotivoDoErro::incompativel;
        default:
            return MotivoDoErro::outro;
    }
}

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default, which lets a compiler warn when a new motive has no sentence; outro, and a value
// outside the enumerators, reach the return at the end.
std::string_view indexador_texto_do_motivo(MotivoDoErro motivo) noexcept {
    switch (motivo) {
        case MotivoDoErro::disco_cheio:
            return "o disco está cheio; libere espaço nele";
        case MotivoDoErro::sem_permissao:
            return "a Qel não tem permissão para usar a pasta do índice";
        case MotivoDoErro::so_leitura:
            return "o disco da pasta do índice só aceita leitura";
        case MotivoDoErro::erro_do_disco:
            return "o disco falhou ao ler ou gravar";
        case MotivoDoErro::grande_demais:
            return "um arquivo do índice passou do tamanho que o sistema permite";
        case MotivoDoErro::faltando:
            return "falta um arquivo na pasta do índice";
        case MotivoDoErro::danificado:
            return "os arquivos do índice estão danificados";
        case MotivoDoErro::incompativel:
            return "o índice foi feito por outra versão da Qel";
        case MotivoDoErro::ocupado:
            return "outro programa está usando o índice";
        case MotivoDoErro::outro:
            break;
    }
    return "um erro inesperado (os detalhes ficaram no registro da Qel)";
}

}  // namespace qel::indexador
