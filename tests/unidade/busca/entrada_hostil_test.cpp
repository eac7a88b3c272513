// Random bytes and random valid UTF-8 through every helper: under ASan/UBSan this catches reads past the end of
// ill-formed sequences; the checks pin the properties callers rely on whatever the input.
#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <random>
#include <string>

#include "busca/adulto.hpp"
#include "busca/calculadora.hpp"
#include "busca/classificar.hpp"
#include "busca/instantanea.hpp"
#include "busca/moedas.hpp"
#include "base/texto.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

bool utf8_valido(const std::string& s) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(b, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

std::string bytes_aleatorios(std::mt19937& g) {
  std::uniform_int_distribution<int> tamanho(0, 40);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(static_cast<std::size_t>(tamanho(g)), '\0');
  for (char& c : s) c = static_cast<char>(byte(g));
  return s;
}

std::string utf8_aleatorio(std::mt19937& g) {
  static constexpr const char* kPecas[] = {"a", "Z", " ", "?", "ç", "Ã", "İ", "Σ", "ß", "東", "😀", "\u00A0", "2", "+",
                                           "(", "%", "x", "÷", "de ", "sao ", "dolar ", "hoje", "<", ">", "&amp;", "…"};
  std::uniform_int_distribution<int> tamanho(0, 20);
  std::uniform_int_distribution<std::size_t> qual(0, std::size(kPecas) - 1);
  std::string s;
  for (int i = tamanho(g); i > 0; --i) s += kPecas[qual(g)];
  return s;
}

void verificar(const std::string& texto) {
  const bool valido = utf8_valido(texto);
  const std::string dobrado = busca_sem_acentos(texto);
  if (valido) {
    EXPECT_TRUE(utf8_valido(dobrado));
    EXPECT_TRUE(utf8_valido(busca_html_para_texto(texto)));
  }
  for (const std::string& p : busca_palavras(texto)) {
    EXPECT_FALSE(p.empty());
    for (char32_t c : busca_caracteres(p)) EXPECT_TRUE(e_alfanumerico(c));
  }
  for (std::size_t limite : {0u, 1u, 5u, 17u}) {
    const std::string t = busca_truncar(texto, limite);
    EXPECT_LE(contar_caracteres(t), limite + 1);
  }
  const float r = busca_relevancia(texto, texto);
  EXPECT_GE(r, 0.0f);
  EXPECT_LE(r, 1.0f);
  const Classificacao c = busca_classificar(texto);
  ASSERT_FALSE(c.tipos.empty());
  auto tipos = c.tipos;
  std::sort(tipos.begin(), tipos.end());
  EXPECT_EQ(std::adjacent_find(tipos.begin(), tipos.end()), tipos.end());
  (void)busca_palavras_chave(texto);
  (void)texto_e_adulto(texto);
  (void)busca_calcular(texto);
  (void)busca_eh_conversao(busca_preparar_instantanea(texto));
  (void)busca_url_com_parametros("https://x.org/", {{texto, texto}});
  (void)busca_dividir_por_caractere(texto, U'ç');
}

TEST(EntradaHostil, BytesEUtf8Aleatorios) {
  std::mt19937 g(7);
  for (int i = 0; i < 1500; ++i) {
    verificar(bytes_aleatorios(g));
    verificar(utf8_aleatorio(g));
  }
  // Truncated multi-byte sequences at the very end of the text.
  for (const char* s : {"\xC3", "a\xE2\x80", "\xF0\x9F\x98", "o que e \xC3", "\xE2\x80\xA6\xE2"}) verificar(s);
}

}  // namespace
}  // namespace qel::busca
