#pragma once
// The texts a record is made of: the safe file name from what a server suggests, a free destination in the
// download folder, the `site` of a download, and the reason a download stopped.
#include "plataforma/downloads.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qel::downloads {

// The name a record shows when its path has none.
inline constexpr std::string_view kNomePadrao = "arquivo";
// The longest file name most Linux file systems take, in bytes.
inline constexpr std::size_t kNomeMaximoSistema = 255;
// The longest name a download gets: its name while it runs, the engine's suffix added, must fit the file system too.
inline constexpr std::size_t kNomeMaximo = kNomeMaximoSistema - plataforma::kSufixoDownloadEmCurso;
// How many " (n)" suffixes are tried before a destination is given up.
inline constexpr int kTentativasNome = 1000;

// A server's suggested name reduced to a plain base name that stays inside the folder it is joined to: path
// separators and control characters become "_", runs of dots shrink to one, leading dots and blanks and trailing
// blanks go, invalid UTF-8 becomes "_", at most kNomeMaximo bytes (the extension kept, cut on a character
// boundary). Empty: kNomePadrao.
[[nodiscard]] std::string nome_seguro(std::string_view sugerido);

// "<base> (n)<ext>" for the n-th other choice of a name (n from 1); the extension is the text from the last
// dot that is not the first character.
[[nodiscard]] std::string nome_com_numero(std::string_view nome, int n);

// Creates an empty file for the download in `pasta` (made when missing) under `nome`, or the first numbered
// name that is free, without following a link and without the executable bit, so two downloads never get one
// name and nothing is overwritten. Answers the file's path, or what failed.
[[nodiscard]] std::expected<std::filesystem::path, std::string> destino_reservar(const std::filesystem::path& pasta,
                                                                                 std::string_view nome);

// The file name a record shows: the path's last component, or kNomePadrao.
[[nodiscard]] std::string nome_do_caminho(std::string_view caminho);

// The site a download came from: the host part (third "/"-piece) of the page's address, or of the download's
// address when the page's is empty, without leading "www." labels; port and user name stay. Empty when the
// address has fewer than three pieces.
[[nodiscard]] std::string site_de(std::string_view pagina, std::string_view url);

// The text of the reason an interrupted download stopped; "O download parou" for a reason outside the table.
[[nodiscard]] std::string_view motivo_texto(plataforma::MotivoParada motivo);

}  // namespace qel::downloads
