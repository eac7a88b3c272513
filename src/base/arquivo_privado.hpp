#pragma once
// The profile (the data folder and everything in it) is the user's alone: its folders are made 0700 and its files
// 0600 by their own modes, not by the process's umask. The process keeps the user's own umask, which the files made
// for the user follow (downloads and their folder, office saves) and the programs started from Qel inherit.
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace base {

inline constexpr unsigned kModoPastaPrivada = 0700;
inline constexpr unsigned kModoArquivoPrivado = 0600;

// Makes `pasta` and the parents it lacks, each new one 0700 whatever the umask (an existing folder keeps its mode).
// An error when a component cannot be made or is not a folder.
[[nodiscard]] std::error_code pasta_privada_criar(const std::filesystem::path& pasta);

// open(2) of a profile file, a new one made 0600, that never waits: a FIFO under the name would hold the caller until
// a reader came (for good, on the main thread), and a device would take the bytes somewhere else, so only a regular
// file is opened (O_NONBLOCK, then fstat; the descriptor is blocking again when handed out). Never through a link
// (O_NOFOLLOW): the application makes no link in its profile, and one put there would have it write another file.
// -1 with errno set otherwise: the system's (ELOOP for a link), or EINVAL for what is not a regular file.
[[nodiscard]] int descritor_privado_abrir(const std::filesystem::path& caminho, int bandeiras);

// fopen for a profile file ("wb", "ab", "rb+" and the like), a new file made 0600 (a umask only takes bits away, and
// none a user sets takes the owner's), opened as descritor_privado_abrir does. Null, with errno set, on failure.
[[nodiscard]] std::FILE* arquivo_privado_abrir(const std::filesystem::path& caminho, const char* modo);

}  // namespace base
