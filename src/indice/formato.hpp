#pragma once
// Reading the published web index's small structures: which slice and word-list part hold a term, what a pack
// entry addresses, where a page lies, and what one line of a page block says. Pure functions over values already
// downloaded; the layout of every file is documented beside its writer (indice/publicar.hpp). Nothing here fails
// with an error: an unusable value gives nothing.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "busca/resultado.hpp"

namespace qel::indice {

// A JSON number that is a non-negative integer (a negative number, a fraction or a string does not qualify).
[[nodiscard]] std::optional<std::uint64_t> indice_sem_sinal(const nlohmann::ordered_json& valor);
// The member `chave` of an object as such a number; nothing when it is missing or of another kind.
[[nodiscard]] std::optional<std::uint64_t> indice_sem_sinal_em(const nlohmann::ordered_json& objeto, std::string_view chave);

// Word-list parts past this are not an index anyone publishes; a manifest asking for more would start a download
// storm before anything could be found.
inline constexpr std::uint64_t kMaxPartes = 65536;

// What `manifesto.json` says, read at once; the opening looks at the pieces in its own order.
struct Manifesto {
    std::optional<std::uint64_t> partes;  // nothing: missing, not an unsigned integer, 0 or past kMaxPartes
    bool dividido = false;                // `formato` is exactly the text "dividido"
    std::string paginas = "null";         // `paginas` as compact JSON, for the log line
    // Nothing when `fatias` or `paginas_por_bloco` is missing, not an unsigned integer or 0, or, in the split layout,
    // when `bits_local` is missing, not an unsigned integer or 64 or more (no shift could use it).
    struct Contagens {
        std::uint64_t fatias = 1;
        std::uint64_t paginas_por_bloco = 1;
        std::optional<std::uint32_t> bits_local;
    };
    std::optional<Contagens> contagens;
};
[[nodiscard]] Manifesto indice_manifesto_ler(const nlohmann::ordered_json& manifesto);

// 32-bit FNV-1a over the bytes: offset basis 0x811C9DC5, prime 0x01000193.
[[nodiscard]] std::uint32_t indice_fnv1a(std::string_view bytes);

struct LugarTermo {
    std::uint64_t fatia = 0;
    std::uint64_t parte = 0;
    bool operator==(const LugarTermo&) const = default;
};
// The slice (hash mod fatias) and word-list part (slice mod partes) of a term; both counts at least 1.
[[nodiscard]] LugarTermo indice_lugar_termo(std::string_view termo, std::uint64_t fatias, std::uint64_t partes);

// The bytes one pack entry addresses: [offset, length] in "<pack>.pack", [k, offset, length] in "<pack>-<k>.pack".
struct EntradaPack {
    std::optional<std::uint64_t> k;
    std::uint64_t inicio = 0;
    std::uint64_t tamanho = 0;
    bool operator==(const EntradaPack&) const = default;
};
// The entry's unsigned-integer elements, in order, other elements skipped; two or three of them make an entry.
// Unusable besides: not an array, a length of 0 (no byte to ask for), a last byte past 2^64 - 1.
[[nodiscard]] std::optional<EntradaPack> indice_entrada_ler(const nlohmann::ordered_json& entrada);
// The file of the entry in pack `pack`: "<pack>.pack" or "<pack>-<k>.pack".
[[nodiscard]] std::string indice_arquivo_pack(std::string_view pack, const EntradaPack& entrada);
// The Range header value that asks for exactly the entry's bytes: "bytes=<first>-<last>".
[[nodiscard]] std::string indice_faixa(const EntradaPack& entrada);

// Where page n lies, before its block list is read: the page file (split layout only), the block number in it
// and the line in the block.
struct LugarPagina {
    std::optional<std::uint64_t> arquivo;
    std::uint64_t bloco = 0;
    std::uint64_t linha = 0;
    bool operator==(const LugarPagina&) const = default;
};
// `bits_local` present selects the split layout (requires bits_local < 64); paginas_por_bloco at least 1.
[[nodiscard]] LugarPagina indice_lugar_pagina(std::uint64_t pagina, std::uint64_t paginas_por_bloco,
                                              std::optional<std::uint32_t> bits_local);
// "p" followed by the page file in decimal, the pack name of that file's page blocks.
[[nodiscard]] std::string indice_pack_arquivo_paginas(std::uint64_t arquivo);

// Two located pages share a block exactly when their keys are equal: the pack, ":" and the entry as compact JSON.
[[nodiscard]] std::string indice_bloco_chave(std::string_view pack, const nlohmann::ordered_json& entrada);

// A decompressed page block as lines: ill-formed UTF-8 becomes U+FFFD, the text is cut at every LF (a CR before
// it stays), and the text after the last LF is a line too, even when empty.
[[nodiscard]] std::vector<std::string> indice_linhas_bloco(std::string_view bytes);

// The search result of one page line "url TAB titulo [TAB ...]": nothing for an empty address.
[[nodiscard]] std::optional<busca::ResultadoBusca> indice_resultado_linha(std::string_view linha);

}  // namespace qel::indice
