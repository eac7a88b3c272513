/*
 * Checks gzip compression and the reading of a first member, against fixed bytes and by round
 * trips. The reader gives either the member's whole content or nothing: a cut, damaged or
 * oversized member never yields partial data.
 */
#include "indice/gzip.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qel::indice {
namespace {

// "casa azul\n" as one gzip member (best compression, no name, time 0): header 1f 8b 08 00 00000000 02 03, the
// deflate data, then CRC-32 fd ef 87 41 and length 0a 00 00 00, little-endian.
const std::string kMembro(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\x4e\x2c\x4e\x54\x48\xac\x2a\xcd\xe1\x02\x00"
    "\xfd\xef\x87\x41\x0a\x00\x00\x00",
    30);

// The second check pins the compressed bytes themselves, so another compression level or header
// field fails here even if the data still decodes.
TEST(IndiceGzip, BytesDeOuro) {
  EXPECT_EQ(gzip_primeiro_membro(kMembro), "casa azul\n");
  EXPECT_EQ(gzip_comprimir("casa azul\n"), kMembro);
}

// Reading stops at the first member's trailer; what follows is ignored, be it another member or
// junk.
TEST(IndiceGzip, SoOPrimeiroMembro) {
  EXPECT_EQ(gzip_primeiro_membro(kMembro + gzip_comprimir("outro")), "casa azul\n");
  EXPECT_EQ(gzip_primeiro_membro(kMembro + "lixo depois"), "casa azul\n");
}

TEST(IndiceGzip, TodoPrefixoCortadoFalha) {
  for (std::size_t n = 0; n < kMembro.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(gzip_primeiro_membro(kMembro.substr(0, n)), std::nullopt);
  }
}

TEST(IndiceGzip, CorrompidoFalha) {
  struct Caso {
    const char* nome;
    std::size_t byte;
  };
  // In these 30 bytes the header is 0-9, the deflate data 10-21, the CRC 22-25 and the length
  // 26-29, so one flipped bit lands in each area.
  const Caso casos[] = {{"magico", 0}, {"metodo", 2}, {"dados", 12}, {"crc", 23}, {"tamanho", 26}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string b = kMembro;
    b[c.byte] = static_cast<char>(b[c.byte] ^ 0x01);
    EXPECT_EQ(gzip_primeiro_membro(b), std::nullopt);
  }
  // A zlib stream (not gzip) and raw text.
  EXPECT_EQ(gzip_primeiro_membro(std::string("\x78\x9c\x4b\x04\x00\x00\x62\x00\x62", 9)), std::nullopt);
  EXPECT_EQ(gzip_primeiro_membro("casa azul"), std::nullopt);
}

TEST(IndiceGzip, BombaPassaDoTetoEDaNada) {
  // One MiB of zeros shrinks to under 4 KiB, so the cap has to apply to the output, not to the
  // input's size.
  const std::string zeros(1u << 20, '\0');
  const std::string membro = gzip_comprimir(zeros);
  ASSERT_LT(membro.size(), 4096u);
  EXPECT_EQ(gzip_primeiro_membro(membro, zeros.size()), zeros);  // boundary: exactly the cap
  EXPECT_EQ(gzip_primeiro_membro(membro, zeros.size() - 1), std::nullopt);
}

TEST(IndiceGzip, IdaEVoltaEmVariosTamanhos) {
  // The fixed seed repeats the same data on each run. About one byte in seven is arbitrary and the
  // rest are a, b or c; the sizes include empty input and both sides of 65536.
  std::mt19937 gerador(7);
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                              std::size_t{65537}, std::size_t{300000}}) {
    SCOPED_TRACE(n);
    std::string dados(n, '\0');
    for (char& c : dados) c = static_cast<char>(gerador() % 7 == 0 ? gerador() : 'a' + gerador() % 3);
    EXPECT_EQ(gzip_primeiro_membro(gzip_comprimir(dados)), dados);
  }
}

}  // namespace
}  // namespace qel::indice
