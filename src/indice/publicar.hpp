#pragma once
// Writer of a published web index: every file of one version folder, from a list of pages. The reader
// (indice/formato.cpp, indice/leitura.cpp) reads what this writes; the fixture tool, the tests and the bench use
// it to make small indexes.
//
// Files of one version folder (names are exact; numbers in names are decimal without leading zeros):
//   manifesto.json          {"partes": P, "formato": "unico"|"dividido", "paginas": N, "fatias": F,
//                            "paginas_por_bloco": B[, "bits_local": L]}  (bits_local in the split layout only)
//   palavras-<i>.idx.json   word-list part i, i < P: {"<slice>": entry, ...} for the slices s with s mod P = i
//   palavras-<i>[-<k>].pack the slices' members, one gzip member per slice
//   paginas.idx.json        single layout: [entry of block 0, entry of block 1, ...]
//   paginas[-<k>].pack      single layout: the page blocks' members
//   p<f>.idx.json           split layout: the block list of page file f, as paginas.idx.json
//   p<f>[-<k>].pack         split layout: page file f's block members
//
// An entry is a JSON array of unsigned integers: [offset, length] addresses bytes offset..offset+length-1 of
// "<pack>.pack"; [k, offset, length] the same bytes of "<pack>-<k>.pack". Each addressed range is one complete gzip
// stream (RFC 1952) of one member.
//   slice member  JSON object: term -> [page, ...], best page first; terms are query words in normal form and a
//                 term's slice is FNV-1a-32(term bytes) mod F
//   block member  UTF-8 text, one line per page of the block in page order, lines joined by LF (no LF after the
//                 last): the page address, TAB, the title (TAB and LF in them become blanks)
//
// Page numbers: in the single layout the corpus position; in the split layout (f << L) | local, f the page file
// (position div paginas_por_arquivo) and local the position inside it. A page lies in block local div B, line local
// mod B. Packs are cut every `membros_por_pack` members: with 0 every pack is one file and entries have two values,
// otherwise pack k holds members k*M .. k*M+M-1 and entries have three.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qel::indice {

struct PaginaCorpus {
    std::string url;
    std::string titulo;
    std::string texto;  // words the page is found by, besides its title
};

enum class LayoutPaginas { unico, dividido };

struct OpcoesPublicacao {
    LayoutPaginas layout = LayoutPaginas::unico;
    std::uint64_t fatias = 64;
    std::uint64_t partes = 4;
    std::uint64_t paginas_por_bloco = 4;
    std::uint32_t bits_local = 8;            // split layout
    std::uint64_t paginas_por_arquivo = 16;  // split layout; at most 2^bits_local
    std::uint64_t membros_por_pack = 0;      // 0: one pack file per pack name
};

// File name -> bytes of one version folder.
using ArquivosIndice = std::map<std::string, std::string>;

// The corpus's index; an error text for options the reader could not use.
[[nodiscard]] std::expected<ArquivosIndice, std::string> indice_publicar(const std::vector<PaginaCorpus>& corpus,
                                                                         const OpcoesPublicacao& opcoes);

// The corpus of a TSV text: one page a line, "url TAB titulo TAB texto" (the text may be missing); empty lines skipped.
[[nodiscard]] std::expected<std::vector<PaginaCorpus>, std::string> indice_corpus_tsv(std::string_view texto);

}  // namespace qel::indice
