// Arbitrary bytes through the trail entity decoder. It may not fault, never grows a text (every reference is
// longer than what it decodes to), leaves no blank at either end and no two blanks in a row.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trilha/textos.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  const std::string saida = qel::trilha::trilha_decodificar_entidades(texto);
  verificar(saida.size() <= texto.size());
  verificar(saida.empty() || (saida.front() != ' ' && saida.back() != ' '));
  verificar(saida.find("  ") == std::string::npos);
  (void)qel::trilha::trilha_maiuscula_inicial(texto);
  (void)qel::trilha::trilha_tema_sensivel(texto);
  return 0;
}
