/*
 * Checks, with literal inputs and no server, the pure functions that lead from a search word to a
 * result. A word's hash gives its slice and part; a JSON entry becomes a pack file name and a byte
 * range; a page number becomes a block and a line; the block's text is then cut into lines, and a
 * line into a result. The tests share no state, and each table's loop traces the case at hand so
 * that a failure names it.
 */
#include "indice/formato.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "indice/leitura.hpp"

namespace qel::indice {
namespace {

// For JSON known to parse: the result is unwrapped without a look at whether parsing worked.
base::Json J(std::string_view texto) { return base::json_ler(texto).value(); }

// The hash picks the slice a word is stored under, so these values must hold for indexes already
// published: a changed hash would look for words in the wrong slice.
TEST(IndiceFormato, Fnv1aDe32Bits) {
  struct Caso {
    std::string_view bytes;
    std::uint32_t hash;
  };
  const Caso casos[] = {
      {"", 0x811C9DC5u},                        // boundary: the offset basis
      {"a", 0xE40C292Cu},
      {"casa", 0x9F253EFDu},
      {"paulo", 0x663D60B4u},
      {"\xE6\x97\xA5\xE6\x9C\xAC", 0x9F26EE51u},  // the bytes of a CJK pair, not its characters
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(indice_fnv1a(c.bytes), c.hash);
  }
}

TEST(IndiceFormato, FatiaEParteDoTermo) {
  struct Caso {
    std::string_view termo;
    std::uint64_t fatias, partes;
    LugarTermo lugar;
  };
  // The part is taken from the slice, not from the hash again. For "paulo" the hash is 1715298484:
  // mod 1000 gives slice 484, and 484 mod 16 gives part 4. The last case needs 64-bit counts: with
  // 8589934592 slices the 32-bit hash is already the slice.
  const Caso casos[] = {
      {"casa", 1000, 16, {301, 13}},  // 2670018301 mod 1000 = 301; 301 mod 16 = 13
      {"casa", 1, 1, {0, 0}},         // boundary: one slice
      {"paulo", 1000, 16, {484, 4}},
      {"casa", 4294967296ull * 2, 7, {2670018301ull, 2670018301ull % 7}},  // more slices than hashes
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.termo);
    EXPECT_EQ(indice_lugar_termo(c.termo, c.fatias, c.partes), c.lugar);
  }
}

TEST(IndiceFormato, EntradaDePack) {
  struct Caso {
    const char* nome;
    std::string_view json;
    std::optional<EntradaPack> entrada;
  };
  // Elements that are not unsigned integers are skipped first, then the count decides: two left
  // are offset and length, three are pack number, offset and length, and another count is refused.
  // The last byte, offset + length - 1, must fit in 64 bits: 18446744073709551615 with length 1
  // just fits, with length 2 it does not.
  const Caso casos[] = {
      {"dois valores", "[4096,100]", EntradaPack{std::nullopt, 4096, 100}},
      {"tres valores", "[3,0,512]", EntradaPack{3, 0, 512}},
      {"texto pulado", R"([12,"x",40])", EntradaPack{std::nullopt, 12, 40}},
      {"negativo e fracao pulados", "[-1,12,2.5,40,null]", EntradaPack{std::nullopt, 12, 40}},
      {"quatro valores", "[1,2,3,4]", std::nullopt},
      {"um valor", "[7]", std::nullopt},
      {"vazio", "[]", std::nullopt},
      {"objeto", R"({"0":1,"1":2})", std::nullopt},
      {"numero solto", "5", std::nullopt},
      {"comprimento zero", "[10,0]", std::nullopt},  // no byte to ask for
      {"ultimo byte no limite", "[18446744073709551615,1]", EntradaPack{std::nullopt, 18446744073709551615ull, 1}},
      {"passa de 64 bits", "[18446744073709551615,2]", std::nullopt},
      {"passa de 64 bits com k", "[0,18446744073709551000,1000]", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(indice_entrada_ler(J(c.json)), c.entrada);
  }
}

// The range includes both ends, so 100 bytes from 4096 end at 4096 + 100 - 1 = 4195. Pack number 0
// still adds "-0" to the name; only an absent number gives the bare name.
TEST(IndiceFormato, ArquivoEFaixaDaEntrada) {
  EXPECT_EQ(indice_arquivo_pack("paginas", {std::nullopt, 4096, 100}), "paginas.pack");
  EXPECT_EQ(indice_faixa({std::nullopt, 4096, 100}), "bytes=4096-4195");
  EXPECT_EQ(indice_arquivo_pack("p7", {3, 0, 512}), "p7-3.pack");
  EXPECT_EQ(indice_faixa({3, 0, 512}), "bytes=0-511");
  EXPECT_EQ(indice_faixa({std::nullopt, 9, 1}), "bytes=9-9");
  EXPECT_EQ(indice_arquivo_pack("palavras-13", {0, 1, 1}), "palavras-13-0.pack");
}

TEST(IndiceFormato, LugarDaPaginaNosDoisLayouts) {
  struct Caso {
    const char* nome;
    std::uint64_t pagina, por_bloco;
    std::optional<std::uint32_t> bits;
    LugarPagina lugar;
  };
  const Caso casos[] = {
      {"unico", 130, 64, std::nullopt, {std::nullopt, 2, 2}},
      {"unico primeira", 0, 64, std::nullopt, {std::nullopt, 0, 0}},
      {"unico um por bloco", 5, 1, std::nullopt, {std::nullopt, 5, 0}},
      {"dividido", 3 * 65536 + 82, 64, 16, {3, 1, 18}},
      {"dividido arquivo 0", 63, 64, 16, {0, 0, 63}},
      {"dividido sem bits locais", 9, 64, 0, {9, 0, 0}},          // boundary: every page its own file
      {"dividido 63 bits", (1ull << 63) + 5, 4, 63, {1, 1, 1}},  // boundary: the widest shift
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(indice_lugar_pagina(c.pagina, c.por_bloco, c.bits), c.lugar);
  }
  EXPECT_EQ(indice_pack_arquivo_paginas(3), "p3");
}

// The entry is written back as compact JSON, so spacing in the source does not change the key. The
// pack name in front separates equal entries of different packs.
TEST(IndiceFormato, ChaveDoBloco) {
  EXPECT_EQ(indice_bloco_chave("paginas", J("[0, 5120]")), "paginas:[0,5120]");
  EXPECT_EQ(indice_bloco_chave("p7", J("[2,100,4096]")), "p7:[2,100,4096]");
  // The entry as stored, not as read: the skipped element keeps the two keys apart.
  EXPECT_NE(indice_bloco_chave("paginas", J(R"([0,"x",10])")), indice_bloco_chave("paginas", J("[0,10]")));
}

TEST(IndiceFormato, LinhasDoBloco) {
  struct Caso {
    const char* nome;
    std::string_view bytes;
    std::vector<std::string> linhas;
  };
  // Text with n line feeds gives n + 1 lines, empty ones included, because a page is found by its
  // line number and a dropped line would shift those after it. Each bad byte here becomes U+FFFD
  // (EF BF BD).
  const Caso casos[] = {
      {"sem LF final", "a\tA\nb\tB", {"a\tA", "b\tB"}},
      {"LF final da uma linha vazia", "a\n", {"a", ""}},
      {"CR fica", "a\r\nb", {"a\r", "b"}},
      {"vazio", "", {""}},
      {"UTF-8 invalido", "x\xFFy\n\xC3", {"x\xEF\xBF\xBDy", "\xEF\xBF\xBD"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(indice_linhas_bloco(c.bytes), c.linhas);
  }
}

TEST(IndiceFormato, ResultadoDeUmaLinha) {
  struct Caso {
    const char* nome;
    std::string_view linha;
    std::optional<busca::ResultadoBusca> resultado;
  };
  const Caso casos[] = {
      {"url e titulo", "https://www.casa.example/a\tCasa Azul",
       busca::ResultadoBusca{"https://www.casa.example/a", "Casa Azul", "", "casa.example"}},
      {"campos a mais", "https://x.example/\tX\tresumo ignorado\t9", busca::ResultadoBusca{"https://x.example/", "X", "", "x.example"}},
      {"sem TAB", "https://x.example/p", busca::ResultadoBusca{"https://x.example/p", "", "", "x.example"}},
      {"CR fica no titulo", "https://x.example/\tX\r", busca::ResultadoBusca{"https://x.example/", "X\r", "", "x.example"}},
      {"CR fica na url", "https://x.example\r", busca::ResultadoBusca{"https://x.example\r", "", "", "x.example\r"}},
      {"www repetido", "https://www.www.dup.example:8080/a\tD", busca::ResultadoBusca{"https://www.www.dup.example:8080/a", "D", "", "dup.example:8080"}},
      {"sem barra", "casa.example\tC", busca::ResultadoBusca{"casa.example", "C", "", ""}},
      {"duas partes", "a/b\tC", busca::ResultadoBusca{"a/b", "C", "", ""}},
      {"titulo vazio", "https://x.example/\t", busca::ResultadoBusca{"https://x.example/", "", "", "x.example"}},
      {"linha vazia", "", std::nullopt},
      {"url vazia", "\tTitulo", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(indice_resultado_linha(c.linha), c.resultado);
  }
}

TEST(IndiceFormato, InicioDoContentRange) {
  struct Caso {
    std::string_view valor;
    std::optional<std::uint64_t> inicio;
  };
  // The whole form "bytes first-last/total" must match, with digits or "*" as the total, although
  // only the first position is returned.
  const Caso casos[] = {
      {"bytes 4096-4195/10000", 4096},
      {"bytes 0-0/*", 0},
      {"bytes 5-4/10", std::nullopt},  // last before first
      {"bytes */10", std::nullopt},    // the unsatisfied form
      {"bytes 1-2", std::nullopt},
      {"items 1-2/3", std::nullopt},
      {"bytes -1-2/3", std::nullopt},
      {"bytes 1-2/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(indice_inicio_content_range(c.valor), c.inicio);
  }
}

TEST(IndiceFormato, NumeroSemSinal) {
  // There is no conversion between JSON types: 3.0 and "3" are refused even though their value is
  // 3. The largest 64-bit value must come through intact.
  const base::Json m = J(R"({"a":3,"b":-3,"c":3.0,"d":"3","e":null,"f":18446744073709551615})");
  EXPECT_EQ(indice_sem_sinal_em(m, "a"), 3u);
  EXPECT_EQ(indice_sem_sinal_em(m, "b"), std::nullopt);
  EXPECT_EQ(indice_sem_sinal_em(m, "c"), std::nullopt);
  EXPECT_EQ(indice_sem_sinal_em(m, "d"), std::nullopt);
  EXPECT_EQ(indice_sem_sinal_em(m, "e"), std::nullopt);
  EXPECT_EQ(indice_sem_sinal_em(m, "f"), 18446744073709551615ull);
  EXPECT_EQ(indice_sem_sinal_em(m, "ausente"), std::nullopt);
  // An array is not an object with numbered keys, so "0" finds nothing in it.
  EXPECT_EQ(indice_sem_sinal_em(J("[1]"), "0"), std::nullopt);
}

}  // namespace
}  // namespace qel::indice
