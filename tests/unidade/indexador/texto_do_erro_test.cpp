// What the person reads of the local index's failures: each kind of engine error, and each system error under it,
// to its Portuguese text; the engine's English never reaches the sentence.
#include "indexador/texto_do_erro.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace qel::indexador {
namespace {

using fendra::FendraError;
using fendra::IoError;
using fendra::IoErrorKind;

// The expected sentences are written out here instead of being taken from the code under test, so
// a change of wording there fails the test.
const std::string kCheio = "o disco está cheio; libere espaço nele";
const std::string kPermissao = "a Qel não tem permissão para usar a pasta do índice";
const std::string kSoLeitura = "o disco da pasta do índice só aceita leitura";
const std::string kDisco = "o disco falhou ao ler ou gravar";
const std::string kGrande = "um arquivo do índice passou do tamanho que o sistema permite";
// Expected for a missing file and for a missing index folder alike, whether the system or the
// engine reports it.
const std::string kFaltando = "falta um arquivo na pasta do índice";
// Also expected when the index folder turns out to be a file: something is there, but it is not an
// index.
const std::string kDanificado = "os arquivos do índice estão danificados";
const std::string kIncompativel = "o índice foi feito por outra versão da Qel";
// Expected only when the lock is busy. A lock that fails because of a system error gets the text
// of that error, such as the read-only one.
const std::string kOcupado = "outro programa está usando o índice";
// The fallback, which also takes in system errors without a sentence of their own, such as EINTR.
const std::string kOutro = "um erro inesperado (os detalhes ficaram no registro da Qel)";

TEST(IndexadorTextoDoErro, CadaTipoDeErroTemOSeuTexto) {
    struct Caso {
        const char* nome;
        // The cases are written with the engine's narrower error types, which convert to
        // FendraError here. That lets one system error be tested bare and wrapped: ENOSPC must
        // give the same sentence alone and inside an OpenWriteError, and EROFS must be found two
        // levels down, inside a lock error within a lock failure.
        FendraError erro;
        std::string texto;
    };
    // Where an error has lost its code, the system's text has to open the message to be
    // recognised: strerror(ENOSPC) followed by the file name gives the full-disk sentence, but the
    // same text after "x: " gives the fallback. The cases build these messages with strerror
    // because its wording depends on the system.
    const std::vector<Caso> casos = {
        // The system's I/O errors by their code, wherever the engine carries them.
        {"disk full on a write", IoError::from_errno(ENOSPC), kCheio},
        {"quota exceeded", IoError::from_errno(EDQUOT), kCheio},
        {"disk full opening a new file", fendra::OpenWriteError::io_error(IoError::from_errno(ENOSPC), "a.idx"), kCheio},
        {"permission refused", IoError::from_errno(EACCES), kPermissao},
        {"operation not permitted", IoError::from_errno(EPERM), kPermissao},
        {"permission refused reading a file", fendra::OpenReadError::io_error(IoError::from_errno(EACCES), "meta.json"),
         kPermissao},
        {"permission refused on the folder", fendra::OpenDirectoryError::io_error(IoError::from_errno(EACCES), "/d"), kPermissao},
        {"read-only file system", IoError::from_errno(EROFS), kSoLeitura},
        {"read-only, taking the lock",
         FendraError::lock_failure(fendra::LockAcquireError::io_error(IoError::from_errno(EROFS)), std::nullopt), kSoLeitura},
        {"device error", IoError::from_errno(EIO), kDisco},
        {"file past the size limit", IoError::from_errno(EFBIG), kGrande},
        // A write that names its file keeps the system's text and not its code.
        {"disk full writing a named file",
         IoError(IoErrorKind::Other, std::string(std::strerror(ENOSPC)) + " (temporary file \"/d/.tmp1\")"), kCheio},
        {"size limit writing a named file",
         IoError(IoErrorKind::Other, std::string(std::strerror(EFBIG)) + " (temporary file \"/d/.tmp1\")"), kGrande},
        {"an engine message that only mentions the system's text",
         IoError(IoErrorKind::Other, std::string("x: ") + std::strerror(ENOSPC)), kOutro},
        {"file gone under the engine", IoError::from_errno(ENOENT), kFaltando},
        {"file the index lists is missing", fendra::OpenReadError::file_does_not_exist("meta.json"), kFaltando},
        {"index folder missing", fendra::OpenDirectoryError::does_not_exist("/d/indexador-qel"), kFaltando},
        // The engine's own kinds.
        {"damaged footer", FendraError::data_corruption_in_file("meta.json", "Bad footer."), kDanificado},
        {"damaged, no file named", FendraError::data_corruption("checksum"), kDanificado},
        {"stored value unreadable", fendra::DeserializeError::custom("bad value"), kDanificado},
        {"a file shorter than its layout", IoError::fill_whole_buffer(), kDanificado},
        {"bytes that do not decode", IoError::invalid_data("Reach end of buffer while reading VInt"), kDanificado},
        {"index folder is a file", fendra::OpenDirectoryError::not_a_directory("/d/indexador-qel"), kDanificado},
        {"another version's index", fendra::IncompatibilityReason::version_mismatch(7, 9, 0, 30), kIncompativel},
        {"lock held by another process", FendraError::lock_failure(fendra::LockAcquireError::lock_busy(), std::nullopt),
         kOcupado},
        // Anything else: said as unexpected, the details in the log.
        {"system error of our own", FendraError::system_error("não consegui criar a pasta do índice: x"), kOutro},
        {"interrupted system call", IoError::from_errno(EINTR), kOutro},
        {"engine bug", FendraError::internal_error("x"), kOutro},
        {"file already there", fendra::OpenWriteError::file_already_exists("a.idx"), kOutro},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The sentence does not tell which error was behind it, so a failure also prints the
        // engine's own description of the error.
        EXPECT_EQ(indexador_texto_do_erro(c.erro), c.texto) << c.erro.debug();
    }
}

}  // namespace
}  // namespace qel::indexador
