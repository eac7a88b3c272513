#pragma once
// Pages entering the local index: the page key that identifies a page (and de-duplicates search hits), the
// keyword choice, the add itself, and the small file where the start-up crawl keeps its position between runs.
#include "fendra/src/error/fendra_error.hpp"
#include "lib/perfil_arquivos.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::indexador {

struct Indexador;

inline constexpr std::size_t kMaxPalavrasChave = 15;
inline constexpr std::size_t kCaracteresResumo = 200;
inline constexpr std::string_view kArquivoProgresso = perfil::kProgressoCrawl.caminho;

// The keyword choice's 43 stop words, compared as exact strings (the local search adds its own to them).
[[nodiscard]] bool palavra_vazia_indice(std::string_view palavra) noexcept;

// Case-sensitive throughout: the fragment cut, the first "://www." shortened to "://", every trailing "/" of
// the part before "?" removed, and the query's tracking parameters (utm_*, gclid, fbclid, by ASCII-lower-cased
// name) and empty parameters dropped; the "?" goes when nothing is left.
[[nodiscard]] std::string indexador_normalizar_url(std::string_view url);

// The `limite` most frequent words of at least 4 characters that are no stop word, each piece between white
// space reduced to its letters and digits and lower-cased. Words with equal counts come in no defined order.
[[nodiscard]] std::vector<std::string> indexador_palavras_chave(std::string_view texto, std::size_t limite);

// true: written and committed; false: refused (adult address, title or text; the folder at or above a non-zero
// cap). The earlier copy with the same page key is replaced. Blocks on the writer lock and the commit.
[[nodiscard]] fendra::FendraResult<bool> indexador_adicionar_pagina(Indexador& indexador, const std::filesystem::path& pasta_dados,
                                                                    std::string_view url, std::string_view titulo,
                                                                    std::string_view texto, std::string_view dominio);

// The number in <pasta_dados>/indexador-qel-progresso.txt: trimmed decimal digits with an optional "+"; anything
// else, a missing file or an overflow reads 0.
[[nodiscard]] std::uint64_t indexador_progresso_ler(const std::filesystem::path& pasta_dados);
// Writes the digits alone (no line end); a failure is only logged.
void indexador_progresso_salvar(const std::filesystem::path& pasta_dados, std::uint64_t valor);

// The write failure a crawl met, kept beside its position in <pasta_dados>/indexador-qel-falha.txt, so a later start
// still tells it: the sentence as the crawl reported it (UTF-8, at most 4,095 bytes), then line ends up to 4,096
// bytes; only line ends is no failure. Read at the index's opening, written when a page could not be written and
// blanked once one is. Reading gives none for a missing, blank or unreadable file.
[[nodiscard]] std::optional<std::string> indexador_falha_ler(const std::filesystem::path& pasta_dados);
// Makes the file, blank, when there is none: later writes then go into bytes it holds (a full disk has no room for
// new ones).
void indexador_falha_preparar(const std::filesystem::path& pasta_dados);
// The failure in memory and on disk (a write that fails is only logged); none clears both. Writes only when the
// failure changes.
void indexador_falha_definir(Indexador& indexador, const std::filesystem::path& pasta_dados, std::optional<std::string> falha);

}  // namespace qel::indexador
